#pragma once
// What a simulated device's clock thread needs of the system: sleeping until
// an absolute time of the monotonic clock (GetMonotonicNs) with the finest
// resolution the system gives, and a priority above the driver's stream
// threads (the device runs first, as DMA does).
//
// Linux: clock_nanosleep on CLOCK_MONOTONIC with an absolute time; SCHED_FIFO
// 85 when permitted. Windows: a high-resolution waitable timer (or, where
// there is none, a timer with the system's timer period at 1 ms while the
// DeadlineSleeper lives); time-critical thread priority.
//
// A DeadlineSleeper belongs to the thread that made it.
#include <cstdint>

namespace Oryx::Platform {

class DeadlineSleeper {
public:
    DeadlineSleeper() noexcept;
    ~DeadlineSleeper();
    DeadlineSleeper(const DeadlineSleeper&) = delete;
    DeadlineSleeper& operator=(const DeadlineSleeper&) = delete;

    // Sleeps until GetMonotonicNs() >= deadlineNs or shortly after; may
    // return early (on a signal), so callers look at the clock again.
    void SleepUntil(std::int64_t deadlineNs) noexcept;

private:
    // The timer and whether the timer period was raised (Windows only).
    [[maybe_unused]] std::intptr_t m_timer = 0;
    [[maybe_unused]] bool m_periodRaised = false;
};

// Raises the calling thread above the stream threads when permitted; it
// keeps its priority otherwise. True when raised.
bool SetCurrentThreadDevicePriority() noexcept;

} // namespace Oryx::Platform
