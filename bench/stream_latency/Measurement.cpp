/*
 * Measures stream latency on Linux and summarises the measurements. A Recording holds preallocated
 * arrays of latency, position and index, sized from CyclesFor, and Summarise reduces its filled
 * part to nearest-rank percentiles and a count of missed halves. The thread helpers read and set
 * scheduling policy, priority, nice value and CPU affinity. Per-thread counters come from the
 * /proc task files: one read before a recording and one after feed CountersBetween, and the
 * differences can be summed with operator+=.
 */
#include "StreamLatency.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

namespace streamlatency {

std::int64_t MonotonicNs() noexcept {
    // The clock of the device's signal time stamps.
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // For example, tv_sec 2 and tv_nsec 5 give 2000000005.
    return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

Recording::Recording(std::size_t capacity) : m_latency(capacity), m_position(capacity), m_index(capacity) {}

std::size_t CyclesFor(double seconds, std::int32_t bufferSize) {
    // Room for the requested seconds plus the warm-up plus one spare second, in cycles of
    // bufferSize frames. For example, a 12 s total at 48000 Hz with 256 frames gives 2250 cycles.
    const double cycles = (seconds + kWarmUpSeconds + 1.0) * kSampleRate / bufferSize;
    // A tenth more plus a fixed 1024 for cycles that come faster than nominal, so 2250 becomes
    // 2475 + 1024 = 3499.
    return static_cast<std::size_t>(cycles * 1.1) + 1024;
}

std::vector<std::int64_t> Recording::Latencies() const {
    // Only the first m_count entries are filled; the arrays themselves keep their full capacity.
    return std::vector<std::int64_t>(m_latency.begin(), m_latency.begin() + static_cast<std::ptrdiff_t>(m_count));
}

// Takes the vector by value and sorts its own copy. An empty input gives the cycle and missed
// counts and leaves the default latency figures.
Recording::Summary SummariseLatencies(std::vector<std::int64_t> sorted, std::uint64_t missed) {
    Recording::Summary summary;
    summary.cycles = sorted.size();
    summary.missed = missed;
    if (sorted.empty())
        return summary;
    std::sort(sorted.begin(), sorted.end());
    const std::size_t count = sorted.size();
    // Nearest rank.
    const auto at = [&](double fraction) {
        // For example, with count 1000 and fraction 0.99 the rank is 990, index 989; with count 10
        // and fraction 0.999 the rank is ceil(9.99) = 10, the last element.
        const auto rank = static_cast<std::size_t>(std::ceil(fraction * static_cast<double>(count)));
        // The clamp keeps the index within 0..count-1 whatever the rounding gives. Nanoseconds are
        // divided by 1000 to give µs.
        return static_cast<double>(sorted[std::clamp<std::size_t>(rank, 1, count) - 1]) / 1000.0;
    };
    summary.p50Us = at(0.50);
    summary.p99Us = at(0.99);
    summary.p999Us = at(0.999);
    summary.maxUs = static_cast<double>(sorted.back()) / 1000.0;
    double sum = 0;
    for (const std::int64_t latency : sorted)
        sum += static_cast<double>(latency);
    summary.meanUs = sum / static_cast<double>(count) / 1000.0;
    return summary;
}

Recording::Summary Recording::Summarise(std::int32_t bufferSize) const {
    // Latency figures come from the recorded latencies; missed halves are then counted from
    // consecutive positions and indices.
    Summary summary = SummariseLatencies(Latencies(), 0);
    for (std::size_t i = 1; i < m_count; ++i) {
        const std::int64_t step = m_position[i] - m_position[i - 1];
        // A position step of more than one buffer means whole buffers were passed over. For
        // example, with bufferSize 256 a step of 768 gives 768/256 - 1 = 2 skipped, and a step of
        // exactly 256 gives 0.
        const std::int64_t skipped = step > bufferSize ? step / bufferSize - 1 : 0;
        const std::int64_t repeated = m_index[i] == m_index[i - 1] ? 1 : 0;
        // A skipped half also repeats the index: count it once.
        summary.missed += static_cast<std::uint64_t>(std::max(skipped, repeated));
    }
    return summary;
}

pid_t CurrentTid() noexcept {
    return gettid();
}

bool PinThread(pid_t tid, int cpu) noexcept {
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(cpu, &set);
    // Restricts the thread to exactly the one given CPU.
    return sched_setaffinity(tid, sizeof set, &set) == 0;
}

ThreadReport ReadThreadReport(pid_t tid) noexcept {
    ThreadReport report;
    // A tid of 0 means the calling thread.
    report.tid = tid == 0 ? gettid() : tid;
    const int policy = sched_getscheduler(report.tid);
    // If the policy cannot be read, the report keeps its defaults, which Describe reports when
    // policy is negative.
    if (policy < 0)
        return report;
    // The real-time class is taken with reset-on-fork.
    report.policy = policy & ~SCHED_RESET_ON_FORK;
    sched_param param{};
    if (sched_getparam(report.tid, &param) == 0)
        report.priority = param.sched_priority;
    // getpriority can return -1 as a real nice value, so errno is cleared first and checked
    // afterwards to tell a failure apart.
    errno = 0;
    const int nice = getpriority(PRIO_PROCESS, static_cast<id_t>(report.tid));
    report.nice = errno == 0 ? nice : 0;
    cpu_set_t set;
    CPU_ZERO(&set);
    // A CPU is reported only when the mask holds exactly one CPU, that is, when the thread is
    // pinned; otherwise cpu keeps its default.
    if (sched_getaffinity(report.tid, sizeof set, &set) == 0 && CPU_COUNT(&set) == 1) {
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
            if (CPU_ISSET(cpu, &set)) {
                report.cpu = cpu;
                break;
            }
        }
    }
    return report;
}

namespace {

// Reads the whole file in 1 KiB chunks. A file that cannot be opened gives an empty string. The
// "e" mode flag of glibc opens the file close-on-exec.
std::string ReadSmallFile(const std::string& path) {
    std::string text;
    if (std::FILE* file = std::fopen(path.c_str(), "re")) {
        char chunk[1024];
        std::size_t n = 0;
        while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0)
            text.append(chunk, n);
        std::fclose(file);
    }
    return text;
}

// "name   :   value" lines of /proc/.../sched.
bool SchedValue(const std::string& text, const char* name, std::uint64_t& value) {
    // Searches for a newline followed by the name, so the name must start a line; callers put a
    // newline before the text so the first line can match too.
    const std::size_t at = text.find(std::string("\n") + name);
    if (at == std::string::npos)
        return false;
    const std::size_t colon = text.find(':', at);
    if (colon == std::string::npos)
        return false;
    // strtoull skips the spaces after the colon and stops at the end of the digits.
    value = std::strtoull(text.c_str() + colon + 1, nullptr, 10);
    return true;
}

} // namespace

ThreadCounters& ThreadCounters::operator+=(const ThreadCounters& other) noexcept {
    // The sum counts as read if either part was read, and the cycles add up like the other
    // counters.
    ok = ok || other.ok;
    execUs += other.execUs;
    runDelayUs += other.runDelayUs;
    voluntary += other.voluntary;
    involuntary += other.involuntary;
    migrations += other.migrations;
    minorFaults += other.minorFaults;
    majorFaults += other.majorFaults;
    cycles += other.cycles;
    return *this;
}

ThreadCounters ReadThreadCounters(pid_t tid) noexcept {
    // Any failure to read or parse returns early with ok still false, and some fields may already
    // be filled.
    ThreadCounters counters;
    try {
        const std::string dir = "/proc/self/task/" + std::to_string(tid) + "/";
        // schedstat: CPU time (ns), time runnable on a run queue (ns), slices.
        const std::string schedstat = ReadSmallFile(dir + "schedstat");
        unsigned long long exec = 0, delay = 0;
        if (std::sscanf(schedstat.c_str(), "%llu %llu", &exec, &delay) != 2)
            return counters;
        counters.execUs = static_cast<double>(exec) / 1000.0;
        counters.runDelayUs = static_cast<double>(delay) / 1000.0;
        const std::string sched = "\n" + ReadSmallFile(dir + "sched");
        if (!SchedValue(sched, "se.nr_migrations", counters.migrations) ||
            !SchedValue(sched, "nr_voluntary_switches", counters.voluntary) ||
            !SchedValue(sched, "nr_involuntary_switches", counters.involuntary))
            return counters;
        // stat: the fields after the name in parentheses; minflt is the 10th
        // field of the line, majflt the 12th.
        const std::string stat = ReadSmallFile(dir + "stat");
        // The last ')' is used because the thread name inside the parentheses may itself contain
        // ')' or spaces.
        const std::size_t close = stat.rfind(')');
        if (close == std::string::npos)
            return counters;
        unsigned long long minflt = 0, majflt = 0;
        // After the name come the state, five integers and the flags, then minflt, cminflt and
        // majflt; the children's minor faults are skipped.
        if (std::sscanf(stat.c_str() + close + 1, " %*c %*d %*d %*d %*d %*d %*u %llu %*u %llu", &minflt,
                        &majflt) != 2)
            return counters;
        counters.minorFaults = minflt;
        counters.majorFaults = majflt;
        counters.ok = true;
    } catch (...) {
        counters.ok = false;
    }
    return counters;
}

ThreadCounters CountersBetween(const ThreadCounters& before, const ThreadCounters& after,
                               std::uint64_t cycles) noexcept {
    ThreadCounters d;
    // If either reading failed, the default counters come back with ok false.
    if (!before.ok || !after.ok)
        return d;
    d.ok = true;
    d.execUs = after.execUs - before.execUs;
    d.runDelayUs = after.runDelayUs - before.runDelayUs;
    d.voluntary = after.voluntary - before.voluntary;
    d.involuntary = after.involuntary - before.involuntary;
    d.migrations = after.migrations - before.migrations;
    d.minorFaults = after.minorFaults - before.minorFaults;
    d.majorFaults = after.majorFaults - before.majorFaults;
    // cycles is the caller's count for this interval, not a difference, so per-cycle figures can
    // divide by it.
    d.cycles = cycles;
    return d;
}

const char* PolicyName(int policy) noexcept {
    switch (policy) {
    case SCHED_FIFO:
        return "SCHED_FIFO";
    case SCHED_RR:
        return "SCHED_RR";
    case SCHED_OTHER:
        return "SCHED_OTHER";
    case SCHED_BATCH:
        return "SCHED_BATCH";
    case SCHED_IDLE:
        return "SCHED_IDLE";
    default:
        return "unknown";
    }
}

std::string ThreadReport::Describe() const {
    if (policy < 0)
        return "not found";
    std::string text = PolicyName(policy);
    // Real-time policies show their priority; the others show their nice value.
    text += policy == SCHED_FIFO || policy == SCHED_RR ? " " + std::to_string(priority)
                                                       : " nice " + std::to_string(nice);
    text += cpu >= 0 ? ", CPU " + std::to_string(cpu) : ", not pinned";
    return text;
}

pid_t FindThreadByName(const std::string& name) {
    std::error_code error;
    // The error_code overload keeps a missing directory from throwing; the loop then runs zero
    // times.
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task", error)) {
        std::ifstream comm(entry.path() / "comm");
        std::string line;
        if (std::getline(comm, line) && line == name)
            return static_cast<pid_t>(std::stol(entry.path().filename().string()));
    }
    // 0 means no task has that comm name.
    return 0;
}

std::vector<int> AllowedCpus() {
    std::vector<int> cpus;
    cpu_set_t set;
    CPU_ZERO(&set);
    // Reads the calling thread's mask; on failure the list stays empty.
    if (sched_getaffinity(0, sizeof set, &set) != 0)
        return cpus;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &set))
            cpus.push_back(cpu);
    }
    return cpus;
}

void SetDeviceScheduling() noexcept {
    sched_param param{};
    param.sched_priority = 85;
    // Sets the calling thread to SCHED_FIFO priority 85; if the call fails, the thread keeps its
    // current scheduling.
    pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
}

} // namespace streamlatency
