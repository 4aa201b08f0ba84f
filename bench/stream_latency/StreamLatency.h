#pragma once
// Signal-to-wake latency of the streaming path: what a bare pair of threads
// on this machine achieves (the limit) and what the driver's stream thread
// achieves against the simulated Kestrel, measured the same way.
#include <sys/types.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace streamlatency {

inline constexpr std::int32_t kSampleRate = 48000;
// Cycles before the recording starts: thread start, pinning, first faults.
inline constexpr double kWarmUpSeconds = 0.25;

std::int64_t MonotonicNs() noexcept;

// Where the two threads of one case run.
struct Placement {
    const char* name;
    int deviceCpu;
    int waiterCpu;
};

// One entry per cycle, written by the waiting thread only; the arrays are
// sized before the threads start, so recording allocates nothing.
class Recording {
public:
    explicit Recording(std::size_t capacity);
    // The signal's latency, the position seen at the wake and the buffer
    // index the wake stood for. Drops what does not fit.
    void Add(std::int64_t latencyNs, std::int64_t position, std::int32_t index) noexcept {
        if (m_count < m_latency.size()) {
            m_latency[m_count] = latencyNs;
            m_position[m_count] = position;
            m_index[m_count] = static_cast<std::int8_t>(index);
            ++m_count;
        } else {
            ++m_dropped;
        }
    }
    std::size_t Count() const noexcept { return m_count; }
    std::size_t Dropped() const noexcept { return m_dropped; }

    // Statistics once the threads have ended.
    struct Summary {
        std::size_t cycles = 0;
        double p50Us = 0, p99Us = 0, p999Us = 0, maxUs = 0;
        double meanUs = 0;
        // Halves the waiter did not see: position steps beyond one buffer,
        // or the same buffer index twice in a row.
        std::uint64_t missed = 0;
    };
    Summary Summarise(std::int32_t bufferSize) const;
    // The recorded latencies (ns), for statistics over several recordings.
    std::vector<std::int64_t> Latencies() const;

private:
    std::vector<std::int64_t> m_latency;
    std::vector<std::int64_t> m_position;
    std::vector<std::int8_t> m_index;
    std::size_t m_count = 0;
    std::size_t m_dropped = 0;
};

// Percentiles of latencies (ns) pooled from several recordings, with the
// missed halves they counted between them.
Recording::Summary SummariseLatencies(std::vector<std::int64_t> latencies, std::uint64_t missed);

// Capacity for a run of `seconds` at `bufferSize`, with a margin.
std::size_t CyclesFor(double seconds, std::int32_t bufferSize);

// Scheduling of one thread as read back from the system.
struct ThreadReport {
    pid_t tid = 0;
    int policy = -1;              // SCHED_*; -1 when unknown (thread not found)
    int priority = 0;             // real-time priority
    int nice = 0;                 // normal class
    int cpu = -1;                 // the one CPU it is pinned to; -1 when not pinned to one
    std::string Describe() const; // "SCHED_FIFO 80, CPU 1"
};
// What the system counted for one thread (/proc/self/task/TID): its CPU
// time, the time it stood runnable on a run queue before it ran (the guest
// scheduler's share of a wake-up's latency; an interrupt that reaches the
// CPU late is not in it), its switches, migrations and page faults. Read
// before and after a recording; the difference is what the recording cost.
struct ThreadCounters {
    bool ok = false;
    double execUs = 0;     // CPU time
    double runDelayUs = 0; // runnable, waiting for its CPU
    std::uint64_t voluntary = 0, involuntary = 0, migrations = 0;
    std::uint64_t minorFaults = 0, majorFaults = 0;
    std::uint64_t cycles = 0; // buffer switches between the two readings (set by the caller)

    ThreadCounters& operator+=(const ThreadCounters& other) noexcept;
};
ThreadCounters ReadThreadCounters(pid_t tid) noexcept;
// after - before, with cycles; not ok when either reading failed.
ThreadCounters CountersBetween(const ThreadCounters& before, const ThreadCounters& after,
                               std::uint64_t cycles) noexcept;

// "SCHED_FIFO", "SCHED_OTHER", ...; "unknown" for -1.
const char* PolicyName(int policy) noexcept;

// Pins the calling thread (tid 0) or another thread to one CPU.
bool PinThread(pid_t tid, int cpu) noexcept;
ThreadReport ReadThreadReport(pid_t tid) noexcept;
pid_t CurrentTid() noexcept;
// The first thread of this process with that name; 0 when there is none.
pid_t FindThreadByName(const std::string& name);
// The CPUs this process may run on, in order.
std::vector<int> AllowedCpus();

// Raises the calling thread as the simulated device's clock thread does:
// SCHED_FIFO 85 when permitted, else unchanged.
void SetDeviceScheduling() noexcept;

struct SideResult {
    bool ok = false;
    std::string error;
    Recording::Summary summary;
    std::size_t dropped = 0;
    ThreadReport device;
    ThreadReport waiter;
    std::uint64_t resetRequests = 0; // driver only
    ThreadCounters deviceCounters;   // the signalling thread over the recording
    ThreadCounters waiterCounters;   // the waiting thread over the recording
    std::vector<std::int64_t> latencies; // every recorded latency (ns)
};

// Channels of the simulated Kestrel's stream, each way.
inline constexpr std::uint32_t kStreamChannels = 8;

// (a) A bare device thread signalling two eventfds on the device's schedule
// and a bare waiter polling both. With `work`, the driver's cost is added
// without the driver: the device thread writes the input halves and reads
// the output halves of kStreamChannels channels each way, as the simulated
// device's clock does, and the waiter, before it takes its time, reads that
// input half, writes the output half and runs about as many instructions as
// the driver's cycle (BareCycleWork).
SideResult RunBare(std::int32_t bufferSize, const Placement& placement, double seconds, bool work = false);
// Rounds of the waiter's work per cycle besides the buffers: 1,000
// instructions, four a round (bench/run_stream_latency.sh counts them).
inline constexpr int kBareWorkRounds = 250;

// The simulated Kestrel installed in a private registry and runtime folder,
// removed again when this goes.
class SimulatedInstall {
public:
    SimulatedInstall();
    ~SimulatedInstall();
    SimulatedInstall(const SimulatedInstall&) = delete;
    SimulatedInstall& operator=(const SimulatedInstall&) = delete;

    // False, with Error() saying why, when the setup failed.
    bool Ok() const noexcept { return m_error.empty(); }
    const std::string& Error() const noexcept { return m_error; }
    // The plugged Kestrel's device path.
    const std::string& DevicePath() const noexcept { return m_devicePath; }

private:
    struct Impl;
    Impl* m_impl = nullptr;
    std::string m_error;
    std::string m_devicePath;
};

// (b) The driver streaming for `seconds` with every channel, device timing
// on; latency from the device's signal time to the host callback's entry.
SideResult RunDriver(std::int32_t bufferSize, const Placement& placement, double seconds);

// (d) The simulated Kestrel streaming without the driver: its clock thread
// and a waiter on its events that reads its position, for telling the
// device's share of a difference from the driver's.
SideResult RunDevice(std::int32_t bufferSize, const Placement& placement, double seconds,
                     const std::string& devicePath);

// (c) The driver streaming for `cycles` buffer switches with a host callback
// that only counts, for an instruction count under callgrind. Returns the
// number of buffer switches the host saw (0 on failure, error set).
std::uint64_t RunDriverCycles(std::int32_t bufferSize, std::uint64_t cycles, std::string& error);

} // namespace streamlatency
