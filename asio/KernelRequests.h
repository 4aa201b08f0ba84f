#pragma once
// The property requests the driver sends to a device's kernel-mode driver:
// one routine per request. Each takes the device handle and the value, and
// returns whether the device carried the request out. With an invalid handle
// a routine sends nothing and returns false. Reads leave the caller's value
// untouched when they fail.
#include "KernelProtocol.h"

#include "Platform/DeviceIo.h"

#include <cstddef>
#include <cstdint>

namespace KernelRequests {

using Oryx::Platform::DeviceHandle;

// ---- StreamPropertySet ----------------------------------------------------

bool ReadClockSources(DeviceHandle device, Ks::ClockSourceList& list);           // 0, read
bool SelectClockSource(DeviceHandle device, std::int32_t index);                 // 0, write
bool ReadUseState(DeviceHandle device, std::int32_t& state);                     // 1
bool WriteInputBufferTable(DeviceHandle device, const Ks::BufferTable& table);   // 3
bool WriteOutputBufferTable(DeviceHandle device, const Ks::BufferTable& table);  // 4
bool WriteBufferSwitchEvents(DeviceHandle device, const Ks::BufferSwitchEvents& events); // 5
bool Prepare(DeviceHandle device);                                               // 6
bool ReleaseInputBufferTable(DeviceHandle device);                               // 7
bool ReleaseOutputBufferTable(DeviceHandle device);                              // 8
bool WriteCurrentBufferIndex(DeviceHandle device, std::uint32_t index);          // 9
bool StartStreaming(DeviceHandle device);                                        // 10
bool StopStreaming(DeviceHandle device);                                         // 11
bool ReadStatusBits(DeviceHandle device, std::uint32_t& bits);                   // 12
bool ReadPosition(DeviceHandle device, Ks::Position& position);                  // 15
bool ReadInputChannelName(DeviceHandle device, std::int32_t channel, Ks::ChannelName& name);  // 16
bool ReadOutputChannelName(DeviceHandle device, std::int32_t channel, Ks::ChannelName& name); // 17
bool CanSampleRate(DeviceHandle device, std::int32_t rate);                      // 18
bool ReadLatencies(DeviceHandle device, Ks::Latencies& latencies);               // 19
bool ReadBufferSizes(DeviceHandle device, Ks::BufferSizes& sizes);               // 20

// ---- DevicePropertySet ----------------------------------------------------

bool ReadDescription(DeviceHandle device, Ks::DeviceDescription& description);   // 0
bool ReadVersion(DeviceHandle device, Ks::VersionRecord& version);               // 1
bool ReadSampleRate(DeviceHandle device, std::int32_t& rate);                    // 4, read
bool WriteSampleRate(DeviceHandle device, std::int32_t rate);                    // 4, write
bool ReadBufferSize(DeviceHandle device, std::int32_t& size);                    // 5, read
bool WriteBufferSize(DeviceHandle device, std::int32_t size);                    // 5, write
bool WriteChangeEvent(DeviceHandle device, const Ks::ChangeEventRecord& event);  // 7
bool ForgetChangeEvent(DeviceHandle device);                                     // 8
bool ReadClockState(DeviceHandle device, std::int32_t& state);                   // 10
bool ReadCurrentRate(DeviceHandle device, Ks::CurrentRateRecord& record);        // 14
bool ReadRateTableEntry(DeviceHandle device, std::int32_t index, Ks::RateTableEntry& entry); // 15

// ---- Procedures -------------------------------------------------------------

// The current sample rate: the current-rate record names an entry of the
// rate table; the entry counts when its key matches the record's, otherwise
// both are read again (at most kMaxRateReadAttempts times). False when a
// request fails or the key never matched.
inline constexpr int kMaxRateReadAttempts = 16;
bool ReadCurrentSampleRate(DeviceHandle device, std::int32_t& rate);

// A channel name as the host gets it: the low byte of each UTF-16 code unit
// up to the first zero unit (at most the 64 units of the record), cut to
// fit size bytes with a terminating zero. size must be at least 1.
void NarrowChannelName(const Ks::ChannelName& record, char* name, std::size_t size) noexcept;

} // namespace KernelRequests
