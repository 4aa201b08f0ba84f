#include "Platform/Thread.h"

#include <string>
#include <windows.h>

namespace Oryx::Platform {

ThreadPriorityClass SetCurrentThreadRealTime() noexcept {
    // Time-critical is the top of the process's class: 31 in the real-time
    // class, 15 in the others. The stream threads ask avrt.dll first; this
    // is the fallback without it.
    if (SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL) == 0)
        return ThreadPriorityClass::Normal;
    return GetPriorityClass(GetCurrentProcess()) == REALTIME_PRIORITY_CLASS ? ThreadPriorityClass::RealTime
                                                                            : ThreadPriorityClass::HighestNormal;
}

void SetCurrentThreadName(std::string_view name) noexcept {
    // SetThreadDescription exists from Windows 10 1607 on: looked up, not linked.
    using SetDescription = HRESULT(WINAPI*)(HANDLE, PCWSTR);
    static const auto setDescription = [] {
        HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
        return kernel != nullptr ? reinterpret_cast<SetDescription>(
                                       reinterpret_cast<void*>(GetProcAddress(kernel, "SetThreadDescription")))
                                 : nullptr;
    }();
    if (setDescription == nullptr)
        return;
    try {
        const int length = MultiByteToWideChar(CP_UTF8, 0, name.data(), static_cast<int>(name.size()), nullptr, 0);
        std::wstring wide(static_cast<std::size_t>(length > 0 ? length : 0), L'\0');
        if (length > 0)
            MultiByteToWideChar(CP_UTF8, 0, name.data(), static_cast<int>(name.size()), wide.data(), length);
        setDescription(GetCurrentThread(), wide.c_str());
    } catch (...) {
    }
}

void SleepMs(std::uint32_t milliseconds) noexcept {
    Sleep(milliseconds);
}

void YieldThread() noexcept {
    SwitchToThread();
}

} // namespace Oryx::Platform
