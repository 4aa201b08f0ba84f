#include "Platform/KernelEvent.h"

#include <windows.h>
#include <winternl.h>

#include <cstring>

namespace Oryx::Platform {

namespace {

// Whether the handle names an event (and not some other object the driver
// would then set or close by mistake).
bool IsEvent(HANDLE handle) noexcept {
    // The type's name follows the record in the same buffer.
    alignas(8) unsigned char buffer[sizeof(PUBLIC_OBJECT_TYPE_INFORMATION) + 128] = {};
    ULONG length = 0;
    if (NtQueryObject(handle, ObjectTypeInformation, buffer, sizeof buffer, &length) < 0)
        return false;
    const auto* info = reinterpret_cast<const PUBLIC_OBJECT_TYPE_INFORMATION*>(buffer);
    constexpr wchar_t kEvent[] = L"Event";
    return info->TypeName.Buffer != nullptr && info->TypeName.Length == sizeof kEvent - sizeof(wchar_t) &&
           std::memcmp(info->TypeName.Buffer, kEvent, info->TypeName.Length) == 0;
}

} // namespace

KernelEvent KernelEvent::Duplicate(std::uintptr_t handle) noexcept {
    KernelEvent event;
    HANDLE source = reinterpret_cast<HANDLE>(handle);
    if (source == nullptr || source == INVALID_HANDLE_VALUE)
        return event;
    HANDLE copy = nullptr;
    // Our own reference with the right to set the event and nothing more.
    if (!DuplicateHandle(GetCurrentProcess(), source, GetCurrentProcess(), &copy, EVENT_MODIFY_STATE | SYNCHRONIZE,
                         FALSE, 0))
        return event;
    if (!IsEvent(copy)) {
        CloseHandle(copy);
        return event;
    }
    event.m_handle = reinterpret_cast<std::intptr_t>(copy);
    return event;
}

void KernelEvent::Signal() const noexcept {
    if (m_handle != kNone)
        SetEvent(reinterpret_cast<HANDLE>(m_handle));
}

void KernelEvent::Reset() noexcept {
    if (m_handle != kNone)
        CloseHandle(reinterpret_cast<HANDLE>(m_handle));
    m_handle = kNone;
}

} // namespace Oryx::Platform
