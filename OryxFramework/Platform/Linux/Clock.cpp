/*
 * Reads CLOCK_MONOTONIC as nanoseconds. The millisecond tick count keeps the low 32 bits of that
 * value, so it wraps about every 49.7 days. The performance counter is the same nanosecond value,
 * at a fixed frequency of 10^9 per second.
 */
#include "Platform/Clock.h"

#include <time.h>

namespace Oryx::Platform {

std::int64_t GetMonotonicNs() noexcept {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

std::uint32_t GetTickCountMs() noexcept {
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(GetMonotonicNs() / 1000000));
}

std::int64_t GetPerformanceCounter() noexcept {
    return GetMonotonicNs();
}

std::int64_t GetPerformanceFrequency() noexcept {
    return 1000000000;
}

} // namespace Oryx::Platform
