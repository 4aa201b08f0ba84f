#pragma once
// An event that a caller handed to a kernel driver inside a request record
// (DeviceEventHandle), as the driver holds it: its own reference, which it
// may signal from any thread (a device's real-time clock thread among them)
// until it drops it. Signalling neither allocates nor locks.
//
// Linux: a duplicate of the event descriptor (only event descriptors are
// taken). Windows: a duplicate of the event handle with the right to set it.
#include <cstdint>
#include <utility>

namespace Oryx::Platform {

class KernelEvent {
public:
    KernelEvent() noexcept = default;
    ~KernelEvent() { Reset(); }
    KernelEvent(KernelEvent&& other) noexcept : m_handle(std::exchange(other.m_handle, kNone)) {}
    KernelEvent& operator=(KernelEvent&& other) noexcept {
        if (this != &other) {
            Reset();
            m_handle = std::exchange(other.m_handle, kNone);
        }
        return *this;
    }
    KernelEvent(const KernelEvent&) = delete;
    KernelEvent& operator=(const KernelEvent&) = delete;

    // A reference of our own to the event a record names; invalid when the
    // value names no event of this process.
    static KernelEvent Duplicate(std::uintptr_t handle) noexcept;

    bool IsValid() const noexcept { return m_handle != kNone; }
    // Sets the event; nothing happens for an invalid one.
    void Signal() const noexcept;
    // Drops the reference.
    void Reset() noexcept;

private:
    static constexpr std::intptr_t kNone = -1;
    std::intptr_t m_handle = kNone;
};

} // namespace Oryx::Platform
