#pragma once
// One of the four devices a driver object serves: its kernel device handle,
// whether it takes part in streaming, its description, its kernel path and
// its binding of the device interface library.
#include "DriverConfig.h"
#include "KernelProtocol.h"

#include "HwlinkBinding/Hwlink.h"
#include "Platform/DeviceIo.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>

inline constexpr std::int32_t kMaxDeviceSlots = 4;
// Channels per device and direction (the size of a buffer table) and in all.
inline constexpr std::int32_t kMaxChannelsPerDevice = static_cast<std::int32_t>(Ks::kBufferTableChannels);
inline constexpr std::int32_t kMaxChannels = kMaxDeviceSlots * kMaxChannelsPerDevice;
static_assert(kMaxChannels == 80);

struct DeviceSlot {
    // The device-change thread closes handles while host threads may use
    // them; a request on a closed handle fails.
    std::atomic<Oryx::Platform::DeviceHandle> handle{Oryx::Platform::kInvalidDeviceHandle};
    std::atomic<std::int32_t> active{0};
    Ks::DeviceDescription description{};
    char path[Auralis::kValueBufferSize] = {};
    XDI_Hwlink binding;

    bool IsOpen() const noexcept { return handle != Oryx::Platform::kInvalidDeviceHandle; }

    // The description's channel counts, which the device reports: bounded to
    // what a buffer table holds.
    std::int32_t InputCount() const noexcept { return Bound(description.inputCount); }
    std::int32_t OutputCount() const noexcept { return Bound(description.outputCount); }

    void Close() noexcept { Oryx::Platform::CloseDevice(handle.exchange(Oryx::Platform::kInvalidDeviceHandle)); }

private:
    static std::int32_t Bound(std::int32_t count) noexcept { return std::clamp(count, 0, kMaxChannelsPerDevice); }
};

// Where a global channel lives: its slot and its channel within the device.
struct ChannelMapEntry {
    std::int32_t slot = -1;
    std::int32_t channel = -1;
};
