#include "Platform/Clock.h"

#include <windows.h>
#include <mmsystem.h>

namespace Oryx::Platform {

namespace {

std::int64_t Frequency() noexcept {
    // Fixed at boot; read once.
    static const std::int64_t frequency = [] {
        LARGE_INTEGER f{};
        QueryPerformanceFrequency(&f);
        return f.QuadPart > 0 ? static_cast<std::int64_t>(f.QuadPart) : 1;
    }();
    return frequency;
}

} // namespace

std::int64_t GetPerformanceCounter() noexcept {
    LARGE_INTEGER counter{};
    QueryPerformanceCounter(&counter);
    return counter.QuadPart;
}

std::int64_t GetPerformanceFrequency() noexcept {
    return Frequency();
}

std::int64_t GetMonotonicNs() noexcept {
    const std::int64_t counter = GetPerformanceCounter();
    const std::int64_t frequency = Frequency();
    // Whole seconds and the rest apart, so the product cannot overflow.
    const std::int64_t seconds = counter / frequency;
    const std::int64_t rest = counter % frequency;
    return seconds * 1000000000 + rest * 1000000000 / frequency;
}

std::uint32_t GetTickCountMs() noexcept {
    // From the performance counter: GetTickCount moves in steps of the
    // system timer (about 16 ms).
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(GetMonotonicNs() / 1000000));
}

void BeginTimerPeriod(std::uint32_t milliseconds) noexcept {
    timeBeginPeriod(milliseconds);
}

void EndTimerPeriod(std::uint32_t milliseconds) noexcept {
    timeEndPeriod(milliseconds);
}

} // namespace Oryx::Platform
