/*
 * Turns each kernel request into one DeviceIoControl(IOCTL_KS_PROPERTY) call through Send, wrapped
 * by templates that build the header from the id and pick the property set by the id's enum type.
 * Read and ReadWithArgument send GET, with an optional int32 argument, and copy the result out
 * only on success. Write sends SET with a copy of the value, and WriteOne sends the uint32 1 that
 * command-like properties take. The public routines are one-line calls of these, except
 * ReadCurrentSampleRate, which chains two reads with retries, and NarrowChannelName, which
 * converts a record without touching the device.
 */
#include "KernelRequests.h"

#include <cstring>

namespace KernelRequests {

namespace {

using Oryx::Platform::kInvalidDeviceHandle;

bool Send(DeviceHandle device, const void* request, std::uint32_t requestSize, void* value,
          std::uint32_t valueSize) {
    // Guarding here gives every routine the same false return for an invalid handle, without a
    // system call.
    if (device == kInvalidDeviceHandle)
        return false;
    std::uint32_t returned = 0;
    // Success is the call's own result alone, and the byte count written to returned is not looked
    // at.
    return Oryx::Platform::DeviceIoControl(device, Ks::IOCTL_KS_PROPERTY, request, requestSize, value, valueSize,
                                           &returned);
}

// A read into a copy: the caller's value changes only on success.
template <class Id, class Value> bool Read(DeviceHandle device, Id id, Value& value) {
    const Ks::KsProperty request = Ks::MakeProperty(id, Ks::KSPROPERTY_TYPE_GET);
    // Value-initialized, so bytes the device does not fill stay zero in the copy rather than
    // indeterminate.
    Value read{};
    if (!Send(device, &request, sizeof request, &read, sizeof read))
        return false;
    value = read;
    return true;
}

// Same as Read, but the header carries the int32 argument, giving a 32-byte request instead of 24.
template <class Id, class Value> bool ReadWithArgument(DeviceHandle device, Id id, std::int32_t argument, Value& value) {
    const Ks::KsPropertyWithArgument request = Ks::MakeProperty(id, Ks::KSPROPERTY_TYPE_GET, argument);
    Value read{};
    if (!Send(device, &request, sizeof request, &read, sizeof read))
        return false;
    value = read;
    return true;
}

template <class Id, class Value> bool Write(DeviceHandle device, Id id, const Value& value) {
    const Ks::KsProperty request = Ks::MakeProperty(id, Ks::KSPROPERTY_TYPE_SET);
    // Copied because Send takes a non-const output pointer, and for a write that output buffer
    // carries the value.
    Value sent = value;
    return Send(device, &request, sizeof request, &sent, sizeof sent);
}

template <class Id> bool WriteOne(DeviceHandle device, Id id) {
    return Write(device, id, std::uint32_t{1});
}

} // namespace

bool ReadClockSources(DeviceHandle device, Ks::ClockSourceList& list) {
    return Read(device, Ks::StreamProperty::ClockSources, list);
}

bool SelectClockSource(DeviceHandle device, std::int32_t index) {
    Ks::ClockSourceList list{};
    // Only bytes 4 to 7 (entries[0].index, as the layout assertion pins) carry the index; for
    // index 2 they hold 2 and the other 576 bytes, count included, stay zero.
    std::memcpy(reinterpret_cast<unsigned char*>(&list) + Ks::kClockSourceSelectOffset, &index, sizeof index);
    return Write(device, Ks::StreamProperty::ClockSources, list);
}

bool ReadUseState(DeviceHandle device, std::int32_t& state) {
    return Read(device, Ks::StreamProperty::UseState, state);
}

bool WriteInputBufferTable(DeviceHandle device, const Ks::BufferTable& table) {
    return Write(device, Ks::StreamProperty::InputBufferTable, table);
}

bool WriteOutputBufferTable(DeviceHandle device, const Ks::BufferTable& table) {
    return Write(device, Ks::StreamProperty::OutputBufferTable, table);
}

bool WriteBufferSwitchEvents(DeviceHandle device, const Ks::BufferSwitchEvents& events) {
    return Write(device, Ks::StreamProperty::BufferSwitchEvents, events);
}

bool Prepare(DeviceHandle device) {
    return WriteOne(device, Ks::StreamProperty::Prepare);
}

bool ReleaseInputBufferTable(DeviceHandle device) {
    return WriteOne(device, Ks::StreamProperty::ReleaseInputBuffers);
}

bool ReleaseOutputBufferTable(DeviceHandle device) {
    return WriteOne(device, Ks::StreamProperty::ReleaseOutputBuffers);
}

bool WriteCurrentBufferIndex(DeviceHandle device, std::uint32_t index) {
    return Write(device, Ks::StreamProperty::CurrentBufferIndex, index);
}

bool StartStreaming(DeviceHandle device) {
    return WriteOne(device, Ks::StreamProperty::Start);
}

bool StopStreaming(DeviceHandle device) {
    return WriteOne(device, Ks::StreamProperty::Stop);
}

bool ReadStatusBits(DeviceHandle device, std::uint32_t& bits) {
    return Read(device, Ks::StreamProperty::StatusBits, bits);
}

bool ReadPosition(DeviceHandle device, Ks::Position& position) {
    return Read(device, Ks::StreamProperty::Position, position);
}

bool ReadInputChannelName(DeviceHandle device, std::int32_t channel, Ks::ChannelName& name) {
    return ReadWithArgument(device, Ks::StreamProperty::InputChannelName, channel, name);
}

bool ReadOutputChannelName(DeviceHandle device, std::int32_t channel, Ks::ChannelName& name) {
    return ReadWithArgument(device, Ks::StreamProperty::OutputChannelName, channel, name);
}

// The device's answer is the request's success itself: false means the rate was refused or the
// request failed, and nothing is read back.
bool CanSampleRate(DeviceHandle device, std::int32_t rate) {
    return Write(device, Ks::StreamProperty::CanSampleRate, rate);
}

bool ReadLatencies(DeviceHandle device, Ks::Latencies& latencies) {
    return Read(device, Ks::StreamProperty::Latencies, latencies);
}

bool ReadBufferSizes(DeviceHandle device, Ks::BufferSizes& sizes) {
    return Read(device, Ks::StreamProperty::BufferSizes, sizes);
}

bool ReadDescription(DeviceHandle device, Ks::DeviceDescription& description) {
    return Read(device, Ks::DeviceProperty::Description, description);
}

bool ReadVersion(DeviceHandle device, Ks::VersionRecord& version) {
    return Read(device, Ks::DeviceProperty::Version, version);
}

bool ReadSampleRate(DeviceHandle device, std::int32_t& rate) {
    return Read(device, Ks::DeviceProperty::SampleRate, rate);
}

bool WriteSampleRate(DeviceHandle device, std::int32_t rate) {
    return Write(device, Ks::DeviceProperty::SampleRate, rate);
}

bool ReadBufferSize(DeviceHandle device, std::int32_t& size) {
    return Read(device, Ks::DeviceProperty::BufferSize, size);
}

bool WriteBufferSize(DeviceHandle device, std::int32_t size) {
    return Write(device, Ks::DeviceProperty::BufferSize, size);
}

bool WriteChangeEvent(DeviceHandle device, const Ks::ChangeEventRecord& event) {
    return Write(device, Ks::DeviceProperty::SetChangeEvent, event);
}

bool ForgetChangeEvent(DeviceHandle device) {
    return WriteOne(device, Ks::DeviceProperty::ForgetChangeEvent);
}

bool ReadClockState(DeviceHandle device, std::int32_t& state) {
    return Read(device, Ks::DeviceProperty::ClockState, state);
}

bool ReadCurrentRate(DeviceHandle device, Ks::CurrentRateRecord& record) {
    return Read(device, Ks::DeviceProperty::CurrentRate, record);
}

bool ReadRateTableEntry(DeviceHandle device, std::int32_t index, Ks::RateTableEntry& entry) {
    return ReadWithArgument(device, Ks::DeviceProperty::RateTable, index, entry);
}

bool ReadCurrentSampleRate(DeviceHandle device, std::int32_t& rate) {
    // Example: the record has key 7 and tableIndex 2; if entry 2 also has key 7 its sampleRate is
    // returned, and if it has key 8 both reads repeat, up to 16 times.
    for (int attempt = 0; attempt < kMaxRateReadAttempts; ++attempt) {
        Ks::CurrentRateRecord record{};
        if (!ReadCurrentRate(device, record))
            return false;
        Ks::RateTableEntry entry{};
        if (!ReadRateTableEntry(device, record.tableIndex, entry))
            return false;
        // A key that differs: the table changed between the two reads.
        if (entry.key == record.key) {
            rate = entry.sampleRate;
            return true;
        }
    }
    // Every attempt saw a key mismatch, and rate is left untouched.
    return false;
}

void NarrowChannelName(const Ks::ChannelName& record, char* name, std::size_t size) noexcept {
    std::size_t length = 0;
    // Stops at the first of three limits: 64 units, a zero unit, or one byte left for the
    // terminator. With size 4 and "Input", the result is "Inp".
    while (length < Ks::kChannelNameUnits && record.name[length] != 0 && length + 1 < size) {
        // Only the low byte survives, so unit 0x00E9 becomes 0xE9 and unit 0x4E2D becomes 0x2D.
        name[length] = static_cast<char>(record.name[length] & 0xFF);
        ++length;
    }
    // length is at most size - 1 here, so with size 1 only the terminator is written.
    name[length] = '\0';
}

} // namespace KernelRequests
