#pragma once
// The plain state of a driver object: its devices and channel maps, and what
// the host set up (buffers, callbacks, flags, time values). The driver
// object, its bring-up and its stream engine share it.
//
// Every field that one thread changes while another reads it is atomic: the
// flags, the buffer size and time-info mode (read by the stream thread), the
// channel totals and device handles (cleared by the device-change thread).
// The rest is written during construction, or by host methods under the
// control lock (buffers, created channels) while no stream thread runs.
#include "AsioTypes.h"
#include "DeviceSlot.h"
#include "KernelProtocol.h"

#include <atomic>
#include <cstdint>
#include <memory>

inline constexpr std::size_t kErrorTextSize = 128;

using Ks::Direction;
using Ks::kInput;
using Ks::kOutput;

// A 64-bit count as the upper and lower words that positions and time
// stamps are handed over in.
inline void SplitWords(std::uint64_t value, std::uint32_t& hi, std::uint32_t& lo) noexcept {
    hi = static_cast<std::uint32_t>(value >> 32);
    lo = static_cast<std::uint32_t>(value);
}

struct DriverState {
    // ---- Devices ----
    DeviceSlot slots[kMaxDeviceSlots];
    std::int32_t deviceCount = 0;  // slots connected through the library
    std::int32_t masterIndex = 0;  // receives the stream-wide requests
    std::atomic<std::int32_t> totalChannels[2] = {0, 0}; // per Direction; 0 once the devices are gone
    ChannelMapEntry channelMap[2][kMaxChannels];
    std::int32_t maxBufferSize = 0;
    double sampleRate = 0.0;
    bool bringUpResult = false;

    // ---- Clock sources ----
    Ks::ClockSourceList clockSources{}; // as last read from the master
    std::int32_t currentClockSource = 0;

    // ---- Input monitoring ----
    std::atomic<bool> monitorFlagA{false};
    std::atomic<bool> monitorFlagB{false};
    std::atomic<bool> privateMode{false};

    // ---- Host session ----
    char errorText[kErrorTextSize] = {};
    std::atomic<bool> initialised{false};
    std::atomic<bool> running{false};
    std::atomic<bool> stopping{false};
    std::atomic<bool> exit{false};
    std::atomic<std::int32_t> bufferSize{0};
    // Channels with buffers, per Direction, in the order the host asked.
    std::int32_t createdCount[2] = {0, 0};
    std::int32_t createdChannels[2][kMaxChannels] = {};
    std::unique_ptr<std::uint8_t[]> blocks[2][kMaxChannels];
    std::atomic<ASIOCallbacks*> callbacks{nullptr};
    std::atomic<bool> timeInfoMode{false};
    // The time record as createBuffers set it up; the stream thread works
    // on its own copy.
    ASIOTime asioTime{};
    // Time-info flags raised by the host's threads (rate or clock source
    // changed) for the next buffer switch, and the rate it reports.
    std::atomic<std::uint32_t> pendingTimeFlags{0};
    std::atomic<double> timeInfoRate{0.0};
    std::atomic<bool> deviceTiming{false};
    std::atomic<std::int32_t> extendedStatus{0};
    std::atomic<std::int32_t> statusQueryCounter{0};
    std::atomic<bool> outputReady{false};
    std::atomic<std::int32_t> lastBufferIndex{0};
    std::atomic<std::uint32_t> lastStatusBits{0};
    // The direct-process value handed to the buffer switch callbacks.
    static constexpr ASIOBool kDirectProcess = ASIOTrue;

    Oryx::Platform::DeviceHandle MasterHandle() const noexcept { return slots[masterIndex].handle; }
    bool MasterIsOpen() const noexcept { return slots[masterIndex].IsOpen(); }

    // The clock source count of the list, bounded to the entries it holds.
    std::int32_t ClockSourceCount() const noexcept {
        return std::clamp(clockSources.count, 0, static_cast<std::int32_t>(Ks::kMaxClockSources));
    }
};
