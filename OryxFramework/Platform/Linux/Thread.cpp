#include "Platform/Thread.h"

#include <cerrno>
#include <pthread.h>
#include <sched.h>
#include <string>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

namespace Oryx::Platform {

namespace {

// FIFO level for audio threads: above ordinary real-time work, below the
// kernel's own per-CPU threads at the top of the range.
constexpr int kRealTimePriority = 80;

bool TrySchedFifo(int priority) {
    sched_param param{};
    param.sched_priority = priority;
    // pid 0 is the calling thread; children do not inherit the class.
    return sched_setscheduler(0, SCHED_FIFO | SCHED_RESET_ON_FORK, &param) == 0;
}

} // namespace

ThreadPriorityClass SetCurrentThreadRealTime() noexcept {
    const int top = sched_get_priority_max(SCHED_FIFO);
    int priority = top < kRealTimePriority ? top : kRealTimePriority;
    if (TrySchedFifo(priority)) {
        return ThreadPriorityClass::RealTime;
    }
    // Without the capability, the real-time limit may still allow a level.
    rlimit rtLimit{};
    if (getrlimit(RLIMIT_RTPRIO, &rtLimit) == 0 && rtLimit.rlim_cur > 0) {
        if (rtLimit.rlim_cur < static_cast<rlim_t>(priority)) {
            priority = static_cast<int>(rtLimit.rlim_cur);
        }
        if (TrySchedFifo(priority)) {
            return ThreadPriorityClass::RealTime;
        }
    }
    // Normal class: the lowest nice value allowed. On Linux the nice value
    // of a thread id applies to that thread alone.
    const id_t tid = static_cast<id_t>(gettid());
    errno = 0;
    const int current = getpriority(PRIO_PROCESS, tid);
    if (current == -1 && errno != 0) {
        return ThreadPriorityClass::Normal;
    }
    if (current <= -20) {
        return ThreadPriorityClass::HighestNormal;
    }
    // The kernel decides what is allowed: try from the top down.
    for (int nice = -20; nice < current; ++nice) {
        if (setpriority(PRIO_PROCESS, tid, nice) == 0) {
            return ThreadPriorityClass::HighestNormal;
        }
    }
    return ThreadPriorityClass::Normal;
}

void SetCurrentThreadName(std::string_view name) noexcept {
    // The kernel keeps 15 bytes and the terminating zero.
    char buffer[16] = {};
    const std::size_t length = name.size() < 15 ? name.size() : 15;
    name.copy(buffer, length);
    pthread_setname_np(pthread_self(), buffer);
}

void SleepMs(std::uint32_t milliseconds) noexcept {
    timespec ts{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000L};
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

void YieldThread() noexcept {
    sched_yield();
}

} // namespace Oryx::Platform
