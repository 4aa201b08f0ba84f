#include "StreamLatency.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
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
    return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

Recording::Recording(std::size_t capacity) : m_latency(capacity), m_position(capacity), m_index(capacity) {}

std::size_t CyclesFor(double seconds, std::int32_t bufferSize) {
    const double cycles = (seconds + kWarmUpSeconds + 1.0) * kSampleRate / bufferSize;
    return static_cast<std::size_t>(cycles * 1.1) + 1024;
}

std::vector<std::int64_t> Recording::Latencies() const {
    return std::vector<std::int64_t>(m_latency.begin(), m_latency.begin() + static_cast<std::ptrdiff_t>(m_count));
}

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
        const auto rank = static_cast<std::size_t>(std::ceil(fraction * static_cast<double>(count)));
        return static_cast<double>(sorted[std::clamp<std::size_t>(rank, 1, count) - 1]) / 1000.0;
    };
    summary.p50Us = at(0.50);
    summary.p99Us = at(0.99);
    summary.p999Us = at(0.999);
    summary.maxUs = static_cast<double>(sorted.back()) / 1000.0;
    return summary;
}

Recording::Summary Recording::Summarise(std::int32_t bufferSize) const {
    Summary summary = SummariseLatencies(Latencies(), 0);
    for (std::size_t i = 1; i < m_count; ++i) {
        const std::int64_t step = m_position[i] - m_position[i - 1];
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
    return sched_setaffinity(tid, sizeof set, &set) == 0;
}

ThreadReport ReadThreadReport(pid_t tid) noexcept {
    ThreadReport report;
    report.tid = tid == 0 ? gettid() : tid;
    const int policy = sched_getscheduler(report.tid);
    if (policy < 0)
        return report;
    // The real-time class is taken with reset-on-fork.
    report.policy = policy & ~SCHED_RESET_ON_FORK;
    sched_param param{};
    if (sched_getparam(report.tid, &param) == 0)
        report.priority = param.sched_priority;
    errno = 0;
    const int nice = getpriority(PRIO_PROCESS, static_cast<id_t>(report.tid));
    report.nice = errno == 0 ? nice : 0;
    cpu_set_t set;
    CPU_ZERO(&set);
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
    text += policy == SCHED_FIFO || policy == SCHED_RR ? " " + std::to_string(priority)
                                                       : " nice " + std::to_string(nice);
    text += cpu >= 0 ? ", CPU " + std::to_string(cpu) : ", not pinned";
    return text;
}

pid_t FindThreadByName(const std::string& name) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task", error)) {
        std::ifstream comm(entry.path() / "comm");
        std::string line;
        if (std::getline(comm, line) && line == name)
            return static_cast<pid_t>(std::stol(entry.path().filename().string()));
    }
    return 0;
}

std::vector<int> AllowedCpus() {
    std::vector<int> cpus;
    cpu_set_t set;
    CPU_ZERO(&set);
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
    pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
}

} // namespace streamlatency
