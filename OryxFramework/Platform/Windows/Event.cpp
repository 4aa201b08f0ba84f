/*
 * Wraps a Windows auto-reset event in a move-only owner whose m_handle holds the handle, with
 * kNoHandle marking an empty or moved-from object, so every call on an empty one fails instead of
 * touching the system. Set, Reset, TryWait and Wait act on one event. WaitAny waits on up to
 * kMaxWaitEvents events together and reports which caller index woke. Any negative timeout means
 * wait forever.
 */
#include "Platform/Event.h"

#include <windows.h>

namespace Oryx::Platform {

namespace {

HANDLE AsHandle(std::intptr_t handle) noexcept {
    return reinterpret_cast<HANDLE>(handle);
}

// For example, -1 becomes INFINITE, 0 only polls, and 250 waits 250 ms.
DWORD WaitMs(int timeoutMs) noexcept {
    return timeoutMs < 0 ? INFINITE : static_cast<DWORD>(timeoutMs);
}

} // namespace

Event::Event(bool initiallySignalled) noexcept {
    // Auto-reset: a satisfied wait clears the signal.
    if (HANDLE h = CreateEventW(nullptr, FALSE, initiallySignalled ? TRUE : FALSE, nullptr))
        m_handle = reinterpret_cast<std::intptr_t>(h);
}

Event::~Event() {
    Close();
}

Event::Event(Event&& other) noexcept : m_handle(other.m_handle) {
    other.m_handle = kNoHandle;
}

// Closing our own handle first keeps it from leaking, and the self-check keeps the handle being
// taken over from being closed.
Event& Event::operator=(Event&& other) noexcept {
    if (this != &other) {
        Close();
        m_handle = other.m_handle;
        other.m_handle = kNoHandle;
    }
    return *this;
}

void Event::Close() noexcept {
    if (m_handle != kNoHandle) {
        CloseHandle(AsHandle(m_handle));
        m_handle = kNoHandle;
    }
}

bool Event::Set() noexcept {
    return m_handle != kNoHandle && SetEvent(AsHandle(m_handle)) != 0;
}

bool Event::Reset() noexcept {
    return m_handle != kNoHandle && ResetEvent(AsHandle(m_handle)) != 0;
}

// A zero timeout only polls, but because the event is auto-reset, a true result also consumes the
// signal.
bool Event::TryWait() noexcept {
    return m_handle != kNoHandle && WaitForSingleObject(AsHandle(m_handle), 0) == WAIT_OBJECT_0;
}

WaitStatus Event::Wait(int timeoutMs) noexcept {
    if (m_handle == kNoHandle)
        return WaitStatus::Failed;
    switch (WaitForSingleObject(AsHandle(m_handle), WaitMs(timeoutMs))) {
    case WAIT_OBJECT_0:
        return WaitStatus::Signalled;
    case WAIT_TIMEOUT:
        return WaitStatus::Timeout;
    default:
        return WaitStatus::Failed;
    }
}

static_assert(kMaxWaitEvents == MAXIMUM_WAIT_OBJECTS);

int WaitAny(Event* const* events, std::size_t count, int timeoutMs) noexcept {
    if (events == nullptr || count == 0 || count > kMaxWaitEvents)
        return kWaitFailed;
    // WaitForMultipleObjects refuses a handle given twice: each event once,
    // at its first index.
    HANDLE handles[kMaxWaitEvents];
    int firstIndex[kMaxWaitEvents];
    DWORD unique = 0;
    // Example: events {A, B, A} give handles {A, B} and firstIndex {0, 1}.
    for (std::size_t i = 0; i < count; ++i) {
        if (events[i] == nullptr || !events[i]->IsValid())
            return kWaitFailed;
        const HANDLE handle = AsHandle(events[i]->NativeHandle());
        bool seen = false;
        for (DWORD k = 0; k < unique && !seen; ++k)
            seen = handles[k] == handle;
        if (!seen) {
            handles[unique] = handle;
            firstIndex[unique] = static_cast<int>(i);
            ++unique;
        }
    }
    // The lowest signalled index satisfies the wait; only that event is
    // cleared.
    const DWORD r = WaitForMultipleObjects(unique, handles, FALSE, WaitMs(timeoutMs));
    if (r == WAIT_TIMEOUT)
        return kWaitTimeout;
    // The result indexes the deduplicated list, and firstIndex maps it back to the caller's array.
    // Abandoned waits and WAIT_FAILED fall through to kWaitFailed.
    if (r >= WAIT_OBJECT_0 && r < WAIT_OBJECT_0 + unique)
        return firstIndex[r - WAIT_OBJECT_0];
    return kWaitFailed;
}

} // namespace Oryx::Platform
