#include "Platform/DeviceClock.h"

#include "Platform/Clock.h"

#include <windows.h>

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

namespace Oryx::Platform {

DeadlineSleeper::DeadlineSleeper() noexcept {
    HANDLE timer = CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, TIMER_ALL_ACCESS);
    if (timer == nullptr) {
        // Systems before the high-resolution timer: an ordinary one, with
        // the system's timer period at 1 ms while this sleeper lives.
        BeginTimerPeriod(1);
        m_periodRaised = true;
        timer = CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS);
    }
    m_timer = reinterpret_cast<std::intptr_t>(timer);
}

DeadlineSleeper::~DeadlineSleeper() {
    if (m_timer != 0)
        CloseHandle(reinterpret_cast<HANDLE>(m_timer));
    if (m_periodRaised)
        EndTimerPeriod(1);
}

void DeadlineSleeper::SleepUntil(std::int64_t deadlineNs) noexcept {
    const std::int64_t left = deadlineNs - GetMonotonicNs();
    if (left <= 0)
        return;
    if (m_timer == 0) {
        Sleep(static_cast<DWORD>((left + 999'999) / 1'000'000));
        return;
    }
    // A relative due time in 100 ns units (negative), measured on the same
    // counter as the deadline.
    LARGE_INTEGER due{};
    due.QuadPart = -static_cast<LONGLONG>((left + 99) / 100);
    HANDLE timer = reinterpret_cast<HANDLE>(m_timer);
    if (!SetWaitableTimer(timer, &due, 0, nullptr, nullptr, FALSE)) {
        Sleep(static_cast<DWORD>((left + 999'999) / 1'000'000));
        return;
    }
    WaitForSingleObject(timer, INFINITE);
}

bool SetCurrentThreadDevicePriority() noexcept {
    return SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL) != 0;
}

} // namespace Oryx::Platform
