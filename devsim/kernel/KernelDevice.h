#pragma once
// One open handle of the simulated kernel driver: the exclusive use of one
// simulated Kestrel and everything the host handed to it (buffer tables,
// buffer-switch events, the device-change event), answering the property
// requests of the kernel protocol from the shared device state.
//
// Requests may come from several threads at once. The ones a stream thread
// sends every cycle (position, status bits, current buffer index) take no
// lock; the ones that change what the handle holds serialise on one mutex.
//
// Once the device is unplugged or removed the handle is dead: the
// device-change event is signalled (once) and every request fails.
#include "Platform/KernelEvent.h"
#include "asio/KernelProtocol.h"
#include "devsim/Device.h"
#include "devsim/DeviceRegistry.h"
#include "devsim/kernel/ClockThread.h"
#include "devsim/kernel/LinkedUnits.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

namespace devsim::kernel {

class KernelDevice {
public:
    // Opens "/dev/kestrel/<64 hexadecimal digits>": null when the path names
    // no known device, the device is not attached, or another handle (of this
    // or another process) holds it.
    static std::unique_ptr<KernelDevice> Open(const char* path);
    ~KernelDevice();
    KernelDevice(const KernelDevice&) = delete;
    KernelDevice& operator=(const KernelDevice&) = delete;

    // One IOCTL_KS_PROPERTY request; false for anything malformed, unknown
    // or refused.
    bool Request(std::uint32_t code, const void* in, std::uint32_t inSize, void* out, std::uint32_t outSize,
                 std::uint32_t& returned);

private:
    KernelDevice(std::unique_ptr<DeviceRegistry> registry, std::unique_ptr<ExclusiveUse> use);

    // The current state; false (and the handle is dead from then on) once
    // the device is gone or detached.
    bool ReadState(DeviceState& state);
    // ReadState's verdict without reading the state when it is unchanged
    // since the last look.
    bool IsPresent();
    // Applies change; false when refused or the device is gone.
    template <class Fn> bool Apply(Fn&& change);

    bool StreamRequest(std::uint32_t id, bool get, const std::int32_t* argument, void* value, std::uint32_t size,
                       std::uint32_t& returned);
    bool DeviceRequest(std::uint32_t id, bool get, const std::int32_t* argument, void* value, std::uint32_t size,
                       std::uint32_t& returned);

    bool SetBufferTable(int direction, const Ks::BufferTable& table);
    bool ReleaseBufferTable(int direction);
    bool SetBufferSwitchEvents(const Ks::BufferSwitchEvents& record);
    bool StartStreaming();
    void StopStreaming();
    bool SetChangeEvent(std::uintptr_t handle);
    void ForgetChangeEvent();
    void WatchForRemoval(std::uint32_t generation) noexcept;

    std::unique_ptr<DeviceRegistry> m_registry;
    std::unique_ptr<ExclusiveUse> m_use;
    Device& m_device;
    std::atomic<bool> m_dead{false};
    std::atomic<std::uint64_t> m_presentVersion{0}; // published state last found present
    std::atomic<std::uint32_t> m_bufferIndex{0};
    std::shared_ptr<LinkedUnit> m_unit; // this unit as other units' clocks see it

    std::mutex m_mutex; // guards everything below
    Ks::BufferTable m_tables[2]{};     // per Ks::Direction
    Oryx::Platform::KernelEvent m_events[2]; // our references to the buffer-switch events
    Oryx::Platform::KernelEvent m_changeEvent; // our reference to the device-change event
    bool m_streaming = false;          // this handle set the streaming flag
    ClockThread m_clock;
    std::thread m_watcher;
    std::atomic<std::uint32_t> m_watchGeneration{0}; // a watcher runs while it sees its own
};

// Changes the shared state of an attached device; false when it is gone or
// the change does not apply.
template <class Fn> inline bool KernelDevice::Apply(Fn&& change) {
    DeviceState state;
    if (!ReadState(state))
        return false;
    bool applied = false;
    const Status status = m_device.Update([&](DeviceState& s) {
        if (s.attached == 0)
            return false;
        applied = change(s);
        return applied;
    });
    return status == Status::Ok && applied;
}

} // namespace devsim::kernel
