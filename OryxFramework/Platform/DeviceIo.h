#pragma once
// Device I/O: opening a kernel device by its path and sending it control
// requests, the way CreateFileA, DeviceIoControl and CloseHandle do.
//
// Requests are synchronous; one handle may be used from several threads at
// once. Closing a handle while another thread is inside a request on it is
// safe: the request finishes, later ones fail.
//
// Linux: paths "/dev/kestrel/<64 hexadecimal digits>" are served by the
// simulated kernel driver, a module loaded into the process on the first
// open. It is found as a kernel driver is: the value "ImagePath" of
// HKEY_LOCAL_MACHINE\SYSTEM\CurrentControlSet\Services\KestrelKs, or the
// environment variable KESTREL_KERNEL_DRIVER when set.
//
// Windows: CreateFileA (reading and writing, no sharing, existing devices
// only) on "\\?\..." and "\\.\..." paths, DeviceIoControl, CloseHandle. A
// test build (CMake option KESTREL_SIMULATED_KERNEL) also serves the
// simulated devices' "/dev/kestrel/..." paths through KestrelKernelSim.dll,
// loaded from KESTREL_KERNEL_DRIVER or from beside the program; a release
// build has no such path.
//
// Event handles inside request records are the events' system objects
// (Event::NativeHandle(): a descriptor on Linux, a HANDLE on Windows)
// widened to pointer size: DeviceEventHandle().
#include "Platform/Event.h"

#include <cstdint>
#include <utility>

namespace Oryx::Platform {

// A kernel device handle; kInvalidDeviceHandle stands for no device.
enum class DeviceHandle : std::intptr_t {};
inline constexpr DeviceHandle kInvalidDeviceHandle = DeviceHandle{-1};

// Opens the device for reading and writing, without sharing, only when it
// exists. kInvalidDeviceHandle when the path names no device, the device is
// in use by another handle or process, or it is not attached.
DeviceHandle OpenDevice(const char* path) noexcept;

// Sends one control request. inSize bytes are read from in and up to
// outSize bytes written to out; returned (when not null) receives the number
// of bytes written. False when the handle is invalid or the device refused
// the request (then returned holds 0).
bool DeviceIoControl(DeviceHandle handle, std::uint32_t code, const void* in, std::uint32_t inSize, void* out,
                     std::uint32_t outSize, std::uint32_t* returned) noexcept;

// Closes the handle; an invalid handle is ignored.
void CloseDevice(DeviceHandle handle) noexcept;

// The value that stands for event in a request record.
inline std::uintptr_t DeviceEventHandle(const Event& event) noexcept {
    return static_cast<std::uintptr_t>(static_cast<std::intptr_t>(event.NativeHandle()));
}

// Owns one device handle and closes it when destroyed.
class UniqueDeviceHandle {
public:
    UniqueDeviceHandle() noexcept = default;
    explicit UniqueDeviceHandle(DeviceHandle handle) noexcept : m_handle(handle) {}
    ~UniqueDeviceHandle() { Reset(); }
    UniqueDeviceHandle(UniqueDeviceHandle&& other) noexcept : m_handle(other.Release()) {}
    UniqueDeviceHandle& operator=(UniqueDeviceHandle&& other) noexcept {
        if (this != &other)
            Reset(other.Release());
        return *this;
    }
    UniqueDeviceHandle(const UniqueDeviceHandle&) = delete;
    UniqueDeviceHandle& operator=(const UniqueDeviceHandle&) = delete;

    DeviceHandle Get() const noexcept { return m_handle; }
    bool IsValid() const noexcept { return m_handle != kInvalidDeviceHandle; }
    DeviceHandle Release() noexcept { return std::exchange(m_handle, kInvalidDeviceHandle); }
    void Reset(DeviceHandle handle = kInvalidDeviceHandle) noexcept {
        const DeviceHandle old = std::exchange(m_handle, handle);
        if (old != kInvalidDeviceHandle)
            CloseDevice(old);
    }

private:
    DeviceHandle m_handle = kInvalidDeviceHandle;
};

} // namespace Oryx::Platform
