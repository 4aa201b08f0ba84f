#pragma once
// Monotonic clocks: a millisecond tick, a high-resolution counter with its
// frequency, and nanoseconds. None of them jumps when the wall clock is set.
#include <cstdint>

namespace Oryx::Platform {

// Milliseconds since an arbitrary start; wraps around after about 49.7 days.
std::uint32_t GetTickCountMs() noexcept;

// High-resolution counter; GetPerformanceFrequency() counts per second.
std::int64_t GetPerformanceCounter() noexcept;
std::int64_t GetPerformanceFrequency() noexcept;

// Nanoseconds since an arbitrary start.
std::int64_t GetMonotonicNs() noexcept;

// The system timer resolution a real-time user asks for while it runs.
// Linux timers are fine-grained already, so these only mark the span; on
// Windows they are timeBeginPeriod and timeEndPeriod (calls pair up).
#if defined(_WIN32)
void BeginTimerPeriod(std::uint32_t milliseconds) noexcept;
void EndTimerPeriod(std::uint32_t milliseconds) noexcept;
#else
inline void BeginTimerPeriod(std::uint32_t /*milliseconds*/) noexcept {}
inline void EndTimerPeriod(std::uint32_t /*milliseconds*/) noexcept {}
#endif

} // namespace Oryx::Platform
