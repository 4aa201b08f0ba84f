/*
 * Wraps a Linux eventfd as an auto-reset event. Set adds one to the kernel counter, and a
 * successful wait reads the counter back to zero, so one waiter takes each signal. WaitAny polls
 * up to kMaxWaitEvents descriptors against one monotonic deadline. It retries interrupted polls
 * and signals taken by other waiters, and reports the index of the first event it consumes. Wait
 * and TryWait are single-event forms of the same consume step. Descriptors are non-blocking and
 * close-on-exec, and kNoHandle marks a closed or moved-from event.
 */
#include "Platform/Event.h"

#include "Platform/Clock.h"

#include <cerrno>
#include <cstdint>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace Oryx::Platform {

namespace {

// Milliseconds left until deadlineNs for poll(); -1 without a deadline.
int RemainingMs(std::int64_t deadlineNs) {
    if (deadlineNs < 0) {
        return -1;
    }
    const std::int64_t left = deadlineNs - GetMonotonicNs();
    if (left <= 0) {
        return 0;
    }
    // Rounds up so that poll does not wake before the deadline: 1.5 ms left gives (1,500,000 +
    // 999,999) / 1,000,000 = 2 ms. A very large remainder is capped at INT_MAX.
    const std::int64_t ms = (left + 999999) / 1000000;
    return ms > 0x7fffffff ? 0x7fffffff : static_cast<int>(ms);
}

std::int64_t DeadlineNs(int timeoutMs) {
    return timeoutMs < 0 ? -1 : GetMonotonicNs() + static_cast<std::int64_t>(timeoutMs) * 1000000;
}

// Reads the counter back to zero: true when it was signalled.
bool Consume(int fd) {
    std::uint64_t count = 0;
    for (;;) {
        // An eventfd read returns the whole 8-byte counter and zeroes it. On an empty non-blocking
        // counter the read fails with EAGAIN, which ends as false.
        const ssize_t n = read(fd, &count, sizeof count);
        if (n == static_cast<ssize_t>(sizeof count)) {
            return true;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        return false;
    }
}

} // namespace

// If eventfd fails, m_handle is left negative; Set, Reset, TryWait and Close then treat the event
// as closed.
Event::Event(bool initiallySignalled) noexcept
    : m_handle(eventfd(initiallySignalled ? 1 : 0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

Event::~Event() {
    Close();
}

Event::Event(Event&& other) noexcept : m_handle(other.m_handle) {
    other.m_handle = kNoHandle;
}

Event& Event::operator=(Event&& other) noexcept {
    if (this != &other) {
        Close();
        m_handle = other.m_handle;
        other.m_handle = kNoHandle;
    }
    return *this;
}

void Event::Close() noexcept {
    if (m_handle >= 0) {
        close(static_cast<int>(m_handle));
        m_handle = kNoHandle;
    }
}

bool Event::Set() noexcept {
    if (m_handle < 0) {
        return false;
    }
    const std::uint64_t one = 1;
    for (;;) {
        const ssize_t n = write(static_cast<int>(m_handle), &one, sizeof one);
        if (n == static_cast<ssize_t>(sizeof one)) {
            return true;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // A full counter is signalled already.
        return n < 0 && errno == EAGAIN;
    }
}

bool Event::Reset() noexcept {
    if (m_handle < 0) {
        return false;
    }
    // Reset reports success even when nothing was signalled; only a valid handle is required.
    Consume(static_cast<int>(m_handle));
    return true;
}

bool Event::TryWait() noexcept {
    return m_handle >= 0 && Consume(static_cast<int>(m_handle));
}

WaitStatus Event::Wait(int timeoutMs) noexcept {
    Event* self = this;
    const int r = WaitAny(&self, 1, timeoutMs);
    // Maps WaitAny's results: index 0 means signalled, kWaitTimeout means timeout, and anything
    // else means failure.
    return r == 0 ? WaitStatus::Signalled : r == kWaitTimeout ? WaitStatus::Timeout : WaitStatus::Failed;
}

int WaitAny(Event* const* events, std::size_t count, int timeoutMs) noexcept {
    if (events == nullptr || count == 0 || count > kMaxWaitEvents) {
        return kWaitFailed;
    }
    pollfd fds[kMaxWaitEvents];
    for (std::size_t i = 0; i < count; ++i) {
        if (events[i] == nullptr || !events[i]->IsValid()) {
            return kWaitFailed;
        }
        fds[i] = pollfd{static_cast<int>(events[i]->NativeHandle()), POLLIN, 0};
    }
    // The deadline is fixed once, so each retry after an interruption or a lost signal waits only
    // for the remaining time instead of starting over.
    const std::int64_t deadline = DeadlineNs(timeoutMs);
    for (;;) {
        const int ready = poll(fds, static_cast<nfds_t>(count), RemainingMs(deadline));
        if (ready < 0) {
            if (errno == EINTR) {
                continue;
            }
            return kWaitFailed;
        }
        for (std::size_t i = 0; i < count && ready > 0; ++i) {
            if ((fds[i].revents & (POLLERR | POLLNVAL)) != 0) {
                return kWaitFailed;
            }
            // Another waiter may have taken the signal between poll and read.
            if ((fds[i].revents & POLLIN) != 0 && Consume(fds[i].fd)) {
                return static_cast<int>(i);
            }
        }
        // A poll that wakes with nothing ready before the deadline, or whose signals were taken by
        // other waiters, loops again with the shorter remaining time.
        if (ready == 0 && RemainingMs(deadline) == 0) {
            return kWaitTimeout;
        }
    }
}

} // namespace Oryx::Platform
