#pragma once
// Auto-reset events. A successful wait consumes the signal; setting an event
// that is already signalled changes nothing (several sets before a wait make
// one signal). An event may be set and waited on from any thread.
#include <cstddef>
#include <cstdint>
#include <span>

namespace Oryx::Platform {

// Timeout value that waits without limit.
inline constexpr int kInfinite = -1;

enum class WaitStatus { Signalled, Timeout, Failed };

class Event {
public:
    explicit Event(bool initiallySignalled = false) noexcept;
    ~Event();
    Event(Event&& other) noexcept;
    Event& operator=(Event&& other) noexcept;
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    // False when the event could not be created (or was moved from).
    bool IsValid() const noexcept { return m_handle != kNoHandle; }

    bool Set() noexcept;
    // Clears the signal without waiting.
    bool Reset() noexcept;
    // Waits up to timeoutMs milliseconds (any negative value: no limit).
    WaitStatus Wait(int timeoutMs) noexcept;
    // Consumes the signal when there is one; never waits.
    bool TryWait() noexcept;

    // The system's object, for the device layer: on Linux the descriptor
    // that becomes readable while the event is signalled, on Windows the
    // event's HANDLE. The event keeps owning it.
    std::intptr_t NativeHandle() const noexcept { return m_handle; }

private:
    static constexpr std::intptr_t kNoHandle = -1;

    void Close() noexcept;

    std::intptr_t m_handle = kNoHandle;
};

// Results of WaitAny besides an index.
inline constexpr int kWaitTimeout = -1;
inline constexpr int kWaitFailed = -2;
// Most events one WaitAny call takes.
inline constexpr std::size_t kMaxWaitEvents = 64;

// Waits until one of the events is signalled and consumes that one only.
// Returns its index (the lowest of those signalled), kWaitTimeout, or
// kWaitFailed (no events, too many, or an invalid one).
int WaitAny(Event* const* events, std::size_t count, int timeoutMs) noexcept;
inline int WaitAny(std::span<Event* const> events, int timeoutMs) noexcept {
    return WaitAny(events.data(), events.size(), timeoutMs);
}

} // namespace Oryx::Platform
