/*
 * Sleeps until an absolute deadline on the monotonic clock, and moves the calling thread to
 * real-time FIFO scheduling at a fixed priority. Because the sleep is absolute, a deadline that
 * has already passed returns at once.
 */
#include "Platform/DeviceClock.h"

#include <pthread.h>
#include <sched.h>
#include <time.h>

namespace Oryx::Platform {

namespace {

// Above the driver's stream thread (80).
constexpr int kDevicePriority = 85;
constexpr std::int64_t kNsPerSecond = 1'000'000'000;

} // namespace

DeadlineSleeper::DeadlineSleeper() noexcept = default;
DeadlineSleeper::~DeadlineSleeper() = default;

void DeadlineSleeper::SleepUntil(std::int64_t deadlineNs) noexcept {
    // The same clock as GetMonotonicNs.
    timespec ts{};
    ts.tv_sec = static_cast<time_t>(deadlineNs / kNsPerSecond);
    // The deadline is split into seconds and a remainder: 2,500,000,000 ns becomes tv_sec 2 and
    // tv_nsec 500,000,000.
    ts.tv_nsec = static_cast<long>(deadlineNs % kNsPerSecond);
    clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr);
}

bool SetCurrentThreadDevicePriority() noexcept {
    sched_param param{};
    param.sched_priority = kDevicePriority;
    // Returns false when the scheduling change is refused, for example when the process lacks the
    // privilege that real-time scheduling needs.
    return pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) == 0;
}

} // namespace Oryx::Platform
