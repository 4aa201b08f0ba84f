// The machine's limit: the least the driver's path needs, with nothing of
// the driver in it. A device thread keeps the simulated device's schedule
// and signals two eventfds alternately; a waiter at the stream thread's
// priority polls both and reads the one that woke it.
#include "StreamLatency.h"

#include "Platform/Thread.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <optional>
#include <poll.h>
#include <sys/eventfd.h>
#include <thread>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace streamlatency {

namespace {

constexpr std::int64_t kNsPerSecond = 1'000'000'000;
// Signal time stamps kept for the waiter; the device is never this many
// cycles ahead of it (a stall restarts the schedule instead of catching up).
constexpr std::size_t kStampRing = 1024;

void Signal(int fd) noexcept {
    const std::uint64_t one = 1;
    while (write(fd, &one, sizeof one) < 0 && errno == EINTR) {
    }
}

bool Consume(int fd) noexcept {
    std::uint64_t count = 0;
    for (;;) {
        const ssize_t n = read(fd, &count, sizeof count);
        if (n == static_cast<ssize_t>(sizeof count))
            return true;
        if (n < 0 && errno == EINTR)
            continue;
        return false;
    }
}

void SleepUntil(std::int64_t deadline) noexcept {
    timespec ts{};
    ts.tv_sec = static_cast<time_t>(deadline / kNsPerSecond);
    ts.tv_nsec = static_cast<long>(deadline % kNsPerSecond);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
    }
}

class EventFd {
public:
    EventFd() noexcept : m_fd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
    ~EventFd() {
        if (m_fd >= 0)
            close(m_fd);
    }
    EventFd(const EventFd&) = delete;
    EventFd& operator=(const EventFd&) = delete;
    int Get() const noexcept { return m_fd; }

private:
    int m_fd;
};

// The halves of kStreamChannels channels each way, laid out as the driver's
// buffers are: one allocation per channel and direction, two halves each.
class WorkBuffers {
public:
    explicit WorkBuffers(std::int32_t bufferSize) : m_size(static_cast<std::size_t>(bufferSize)) {
        for (auto& channel : m_inputs)
            channel.assign(2 * m_size, 0);
        for (auto& channel : m_outputs)
            channel.assign(2 * m_size, 0);
    }
    // The device's side of half `half`: writes the inputs, reads the outputs.
    std::int64_t DeviceMoves(int half, std::int64_t first) noexcept {
        std::int64_t peak = 0;
        for (std::uint32_t c = 0; c < kStreamChannels; ++c) {
            std::int32_t* in = m_inputs[c].data() + static_cast<std::size_t>(half) * m_size;
            const std::int32_t* out = m_outputs[c].data() + static_cast<std::size_t>(half) * m_size;
            for (std::size_t i = 0; i < m_size; ++i) {
                in[i] = static_cast<std::int32_t>(first + static_cast<std::int64_t>(i));
                peak = std::max<std::int64_t>(peak, out[i]);
            }
        }
        return peak;
    }
    // The host's side: reads the inputs of the half, writes its outputs.
    // Out of line, for the count under callgrind.
    __attribute__((noinline)) std::int64_t HostMoves(int half) noexcept {
        std::int64_t sum = 0;
        for (std::uint32_t c = 0; c < kStreamChannels; ++c) {
            const std::int32_t* in = m_inputs[c].data() + static_cast<std::size_t>(half) * m_size;
            std::int32_t* out = m_outputs[c].data() + static_cast<std::size_t>(half) * m_size;
            for (std::size_t i = 0; i < m_size; ++i) {
                sum += in[i];
                out[i] = static_cast<std::int32_t>(sum);
            }
        }
        return sum;
    }

private:
    std::size_t m_size;
    std::vector<std::int32_t> m_inputs[kStreamChannels];
    std::vector<std::int32_t> m_outputs[kStreamChannels];
};

// About the instructions of the driver's cycle: a chain of multiply-adds
// the compiler may neither drop nor fold (four instructions a round).
__attribute__((noinline)) std::uint64_t BareCycleWork(std::uint64_t seed) noexcept {
    std::uint64_t x = seed;
    for (int i = 0; i < kBareWorkRounds; ++i) {
        x = x * 6364136223846793005ULL + 1442695040888963407ULL;
        asm volatile("" : "+r"(x));
    }
    return x;
}

} // namespace

SideResult RunBare(std::int32_t bufferSize, const Placement& placement, double seconds, bool work) {
    SideResult result;
    EventFd events[2];
    if (events[0].Get() < 0 || events[1].Get() < 0) {
        result.error = "cannot create eventfds";
        return result;
    }
    const int fds[2] = {events[0].Get(), events[1].Get()};
    const std::int64_t size = bufferSize;
    const std::int64_t periodNs = size * kNsPerSecond / kSampleRate;
    const auto warmUp = static_cast<std::int64_t>(std::ceil(kWarmUpSeconds * kSampleRate / bufferSize));
    const std::int64_t total = warmUp + static_cast<std::int64_t>(seconds * kSampleRate / bufferSize);

    Recording recording(CyclesFor(seconds, bufferSize));
    std::array<std::atomic<std::int64_t>, kStampRing> stamps{};
    std::atomic<std::int64_t> sequence{-1};
    std::atomic<bool> stop{false};
    std::atomic<bool> waiterReady{false};
    std::atomic<pid_t> waiterTid{0};
    std::atomic<pid_t> deviceTid{0};
    // Each thread's counters as it ends, read by itself before it goes.
    ThreadCounters waiterEnd;
    ThreadCounters deviceEnd;
    // Shared with the device thread like the driver's buffers with the
    // clock: ordered by the eventfds (write and read of the counter).
    std::optional<WorkBuffers> buffers;
    if (work)
        buffers.emplace(bufferSize);
    std::atomic<std::uint64_t> workSink{0};

    std::thread waiter([&, work] {
        PinThread(0, placement.waiterCpu);
        Oryx::Platform::SetCurrentThreadRealTime();
        result.waiter = ReadThreadReport(0);
        waiterTid.store(result.waiter.tid, std::memory_order_relaxed);
        waiterReady.store(true, std::memory_order_release);
        std::uint64_t sink = 0;
        pollfd polled[2] = {{fds[0], POLLIN, 0}, {fds[1], POLLIN, 0}};
        int expected = 1;
        for (;;) {
            const int ready = poll(polled, 2, -1);
            const std::int64_t woke = MonotonicNs();
            if (ready < 0 && errno == EINTR)
                continue;
            if (ready < 0 || stop.load(std::memory_order_acquire))
                break;
            // The expected event first, as the driver takes the halves in
            // order when both are signalled.
            int signalled = -1;
            for (const int i : {expected, 1 - expected}) {
                if (signalled < 0 && (polled[i].revents & POLLIN) != 0 && Consume(fds[i]))
                    signalled = i;
            }
            if (signalled >= 0)
                expected = 1 - signalled;
            const std::int64_t k = sequence.load(std::memory_order_acquire);
            std::int64_t entered = woke;
            if (work && signalled >= 0) {
                // Event 1 stands for half 0, as the device signals it.
                sink += static_cast<std::uint64_t>(buffers->HostMoves(1 - signalled));
                sink = BareCycleWork(sink);
                entered = MonotonicNs();
            }
            if (signalled < 0 || k < warmUp)
                continue;
            const std::int64_t stamp =
                stamps[static_cast<std::size_t>(k) % kStampRing].load(std::memory_order_relaxed);
            recording.Add(entered - stamp, k * size, signalled);
        }
        workSink.fetch_add(sink, std::memory_order_relaxed);
        waiterEnd = ReadThreadCounters(CurrentTid());
    });

    std::thread device([&] {
        PinThread(0, placement.deviceCpu);
        SetDeviceScheduling();
        result.device = ReadThreadReport(0);
        deviceTid.store(result.device.tid, std::memory_order_relaxed);
        // Sleeps, not yields: on a shared CPU the waiter has the lower priority.
        while (!waiterReady.load(std::memory_order_acquire))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // The simulated device's schedule: samples counted from a base time,
        // restarted from now after a stall of more than two periods.
        std::int64_t base = MonotonicNs();
        std::int64_t samplesSinceBase = 0;
        std::uint64_t deviceSink = 0;
        for (std::int64_t k = 0; k < total; ++k) {
            samplesSinceBase += size;
            const std::int64_t deadline = base + samplesSinceBase * kNsPerSecond / kSampleRate;
            SleepUntil(deadline);
            const std::int64_t now = MonotonicNs();
            if (now - deadline > 2 * periodNs) {
                base = now;
                samplesSinceBase = 0;
            }
            if (work)
                deviceSink += static_cast<std::uint64_t>(buffers->DeviceMoves(static_cast<int>(k & 1), k * size));
            stamps[static_cast<std::size_t>(k) % kStampRing].store(MonotonicNs(), std::memory_order_relaxed);
            sequence.store(k, std::memory_order_release);
            // The first signal is event 1, as the device's.
            Signal(fds[1 - (k & 1)]);
        }
        deviceEnd = ReadThreadCounters(CurrentTid());
        workSink.fetch_add(deviceSink, std::memory_order_relaxed);
        stop.store(true, std::memory_order_release);
        Signal(fds[0]);
        Signal(fds[1]);
    });

    // The counters at the end of the warm-up, read from here.
    ThreadCounters waiterStart;
    ThreadCounters deviceStart;
    std::int64_t startCycle = 0;
    while (!stop.load(std::memory_order_acquire)) {
        const std::int64_t k = sequence.load(std::memory_order_acquire);
        if (k >= warmUp) {
            waiterStart = ReadThreadCounters(waiterTid.load(std::memory_order_relaxed));
            deviceStart = ReadThreadCounters(deviceTid.load(std::memory_order_relaxed));
            startCycle = k;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    device.join();
    waiter.join();
    const auto cycles = static_cast<std::uint64_t>(std::max<std::int64_t>(0, total - startCycle));
    result.waiterCounters = CountersBetween(waiterStart, waiterEnd, cycles);
    result.deviceCounters = CountersBetween(deviceStart, deviceEnd, cycles);
    result.summary = recording.Summarise(bufferSize);
    result.latencies = recording.Latencies();
    result.dropped = recording.Dropped();
    result.ok = true;
    return result;
}

} // namespace streamlatency
