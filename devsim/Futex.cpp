#include "devsim/Futex.h"

#include <algorithm>
#include <climits>
#include <ctime>
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace devsim::detail {

namespace {

// The futex operations without FUTEX_PRIVATE_FLAG: the word lives in a shared
// mapping and its waiters are in other processes.
long Futex(const std::atomic<std::uint32_t>& word, int op, std::uint32_t value, const timespec* timeout) {
    auto* address = const_cast<std::uint32_t*>(reinterpret_cast<const std::uint32_t*>(&word));
    return syscall(SYS_futex, address, op, value, timeout, nullptr, 0);
}

} // namespace

void FutexWait(const std::atomic<std::uint32_t>& word, std::uint32_t expected,
               std::chrono::nanoseconds timeout) noexcept {
    if (timeout.count() <= 0)
        return;
    // Long waits are cut to an hour: callers look again anyway, and time_t
    // may be 32 bits wide.
    timeout = std::min<std::chrono::nanoseconds>(timeout, std::chrono::hours(1));
    timespec relative{};
    relative.tv_sec = static_cast<time_t>(timeout.count() / 1000000000);
    relative.tv_nsec = static_cast<long>(timeout.count() % 1000000000);
    // EAGAIN (the word changed), EINTR and ETIMEDOUT all mean: look again.
    Futex(word, FUTEX_WAIT, expected, &relative);
}

void FutexWakeAll(const std::atomic<std::uint32_t>& word) noexcept {
    Futex(word, FUTEX_WAKE, INT_MAX, nullptr);
}

} // namespace devsim::detail
