#include "Platform/Thread.h"

#include <cerrno>
#include <chrono>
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

Thread::~Thread() {
    if (!m_thread.joinable()) {
        return;
    }
    // A thread cannot join itself; it goes on alone and ends by itself.
    if (m_thread.get_id() == std::this_thread::get_id()) {
        m_thread.detach();
        return;
    }
    m_thread.join();
}

bool Thread::Start(std::function<void()> body) noexcept {
    if (m_thread.joinable() || !body) {
        return false;
    }
    try {
        auto completion = std::make_shared<Completion>();
        m_thread = std::thread([completion, fn = std::move(body)]() {
            fn();
            std::lock_guard<std::mutex> lock(completion->mutex);
            completion->done = true;
            completion->finished.notify_all();
        });
        m_completion = std::move(completion);
        return true;
    } catch (...) {
        return false;
    }
}

bool Thread::HasFinished() const noexcept {
    if (!m_completion) {
        return true;
    }
    std::lock_guard<std::mutex> lock(m_completion->mutex);
    return m_completion->done;
}

bool Thread::WaitFor(int timeoutMs) {
    if (!m_thread.joinable()) {
        return true;
    }
    if (timeoutMs >= 0) {
        std::unique_lock<std::mutex> lock(m_completion->mutex);
        if (!m_completion->finished.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                             [this] { return m_completion->done; })) {
            return false;
        }
    }
    Join();
    return true;
}

void Thread::Join() {
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id()) {
        m_thread.join();
    }
}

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
