// The property requests of the kernel protocol: the stream set (positions,
// buffers, events, channel names) and the device set (rates, clock, buffer
// sizes), answered from the shared device state.
#include "devsim/kernel/KernelDevice.h"

#include "Platform/ProcessId.h"

#include <cstring>
#include <string>
#include <string_view>

namespace devsim::kernel {

namespace {

using Ks::kInput;
using Ks::kOutput;

// UTF-8 to zero-terminated UTF-16, cut to fit; malformed bytes become U+FFFD.
void ToUtf16(const char* text, std::size_t size, std::uint16_t (&out)[Ks::kChannelNameUnits]) {
    // used counts the UTF-16 units written so far; put does no bounds check of its own, so the
    // room test before each write is what keeps it inside out.
    std::size_t used = 0;
    auto put = [&](std::uint16_t unit) {
        out[used++] = unit;
    };
    std::size_t i = 0;
    // Stops at the first zero byte or at size, so a name field that fills its whole array without
    // a terminator still ends.
    while (i < size && text[i] != '\0') {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::uint32_t code = 0xFFFD;
        std::size_t length = 1;
        if (lead < 0x80) {
            code = lead;
        } else {
            // Lead bytes 0x80 to 0xC1 get extra 0 and stand alone as U+FFFD; from 0xC2 a lead
            // begins a sequence with one, two or three continuation bytes. For "é" (C3 A9) extra
            // is 1 and value starts as 0x03.
            const std::size_t extra = lead >= 0xF0 && lead < 0xF5 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC2 ? 1 : 0;
            std::uint32_t value = extra == 3 ? lead & 0x07u : extra == 2 ? lead & 0x0Fu : lead & 0x1Fu;
            std::size_t k = 1;
            // Gathers continuation bytes, six bits each, never reading past size: C3 A9 gives 0x03
            // << 6 | 0x29 = 0xE9, with k ending at 2.
            for (; extra != 0 && k <= extra && i + k < size; ++k) {
                const auto next = static_cast<unsigned char>(text[i + k]);
                if ((next & 0xC0) != 0x80)
                    break;
                value = value << 6 | (next & 0x3Fu);
            }
            // A value replaces U+FFFD only after a complete sequence, and only if it is not
            // overlong (at least kSmallest for its length), not above U+10FFFF and not a
            // surrogate; a complete but rejected sequence is still skipped whole.
            if (extra != 0 && k == extra + 1) {
                static constexpr std::uint32_t kSmallest[4] = {0, 0x80, 0x800, 0x10000};
                if (value >= kSmallest[extra] && value <= 0x10FFFF && (value < 0xD800 || value > 0xDFFF))
                    code = value;
                length = extra + 1;
            } else {
                // A truncated sequence becomes one U+FFFD covering the lead and the continuation
                // bytes read, and the byte that broke it starts the next character: E2 82 41 gives
                // U+FFFD then 'A'.
                length = k;
            }
        }
        const std::size_t units = code > 0xFFFF ? 2 : 1;
        // Keeps at least one unit free for the terminator; a character needing two units that does
        // not fit ends the name rather than leaving half a surrogate pair.
        if (used + units >= Ks::kChannelNameUnits)
            break;
        if (units == 2) {
            // Characters above U+FFFF become a surrogate pair: U+1F600 gives 0xD83D then 0xDE00.
            put(static_cast<std::uint16_t>(0xD800 + ((code - 0x10000) >> 10)));
            put(static_cast<std::uint16_t>(0xDC00 + ((code - 0x10000) & 0x3FF)));
        } else {
            put(static_cast<std::uint16_t>(code));
        }
        i += length;
    }
    // Zero-fills the rest of the array, which also terminates the name.
    while (used < Ks::kChannelNameUnits)
        out[used++] = 0;
}

// Writes only when the caller's buffer is exactly sizeof(T); a larger or smaller buffer fails and
// leaves returned at the zero Request set.
template <class T> bool Put(const T& value, void* out, std::uint32_t size, std::uint32_t& returned) {
    if (size != sizeof(T))
        return false;
    std::memcpy(out, &value, sizeof(T));
    returned = sizeof(T);
    return true;
}

// Reads only an input of exactly sizeof(T), so each set request must carry its exact record.
template <class T> bool Take(T& value, const void* in, std::uint32_t size) {
    if (size != sizeof(T))
        return false;
    std::memcpy(&value, in, sizeof(T));
    return true;
}

// The "uint32 1" value of the command requests.
bool TakeOne(const void* in, std::uint32_t size) {
    std::uint32_t value = 0;
    return Take(value, in, size) && value == 1;
}

} // namespace

// Checks the request's shape, then routes it by property set to StreamRequest or DeviceRequest,
// which decide everything else from the property id and whether it is a get or a set.
bool KernelDevice::Request(std::uint32_t code, const void* in, std::uint32_t inSize, void* out,
                           std::uint32_t outSize, std::uint32_t& returned) {
    // Cleared first so every failed request reports zero bytes.
    returned = 0;
    if (code != Ks::IOCTL_KS_PROPERTY || in == nullptr || (out == nullptr && outSize != 0))
        return false;
    // The input is either the bare property or the property followed by one int32 argument;
    // copying either into a zeroed record of the larger form lets both be read through request.
    if (inSize != sizeof(Ks::KsProperty) && inSize != sizeof(Ks::KsPropertyWithArgument))
        return false;
    Ks::KsPropertyWithArgument request{};
    std::memcpy(&request, in, inSize);
    const Ks::KsProperty& property = request.property;
    if (property.flags != Ks::KSPROPERTY_TYPE_GET && property.flags != Ks::KSPROPERTY_TYPE_SET)
        return false;
    const bool get = property.flags == Ks::KSPROPERTY_TYPE_GET;
    // A null argument tells the handlers the short form was sent; each property then demands
    // exactly the form it needs.
    const std::int32_t* argument = inSize == sizeof(Ks::KsPropertyWithArgument) ? &request.argument : nullptr;
    if (property.set == Ks::StreamPropertySet)
        return StreamRequest(property.id, get, argument, out, outSize, returned);
    if (property.set == Ks::DevicePropertySet)
        return DeviceRequest(property.id, get, argument, out, outSize, returned);
    return false;
}

// Gets write one record through Put; sets read one through Take and change state through Apply or
// the handle's own methods.
bool KernelDevice::StreamRequest(std::uint32_t id, bool get, const std::int32_t* argument, void* value,
                                 std::uint32_t size, std::uint32_t& returned) {
    using P = Ks::StreamProperty;
    const auto property = static_cast<P>(id);
    const bool wantsArgument = property == P::InputChannelName || property == P::OutputChannelName;
    // Only the channel-name requests take an argument (the channel index), and they must have one.
    if ((argument != nullptr) != wantsArgument)
        return false;
    // What a stream thread asks every cycle needs no state, only a device
    // that is still there: checked without reading the state while the
    // state is the one checked last time.
    const bool perCycle = get ? property == P::Position || property == P::StatusBits
                              : property == P::CurrentBufferIndex;
    DeviceState state;
    // The per-cycle requests leave state unread and may use only the device itself; every other
    // request works from the snapshot read here. Either check failing means the device is gone and
    // the handle dead.
    if (perCycle ? !IsPresent() : !ReadState(state))
        return false;

    if (get) {
        switch (property) {
        case P::ClockSources: {
            Ks::ClockSourceList list{};
            // count is the state's own count, while entries are filled only up to
            // kMaxClockSources; isCurrent marks the entry whose position equals
            // selectedClockSource.
            list.count = static_cast<std::int32_t>(state.clockSourceCount);
            for (std::uint32_t i = 0; i < state.clockSourceCount && i < Ks::kMaxClockSources; ++i) {
                const ClockSource& source = state.clockSources[i];
                Ks::ClockSourceEntry& entry = list.entries[i];
                entry.index = source.identifier;
                entry.associatedChannel = source.channel;
                entry.associatedGroup = source.group;
                entry.isCurrent = i == state.selectedClockSource ? 1 : 0;
                static_assert(sizeof entry.name == sizeof source.name);
                std::memcpy(entry.name, source.name, sizeof entry.name);
                // The name is copied whole and then forced to end in a zero byte.
                entry.name[sizeof entry.name - 1] = '\0';
            }
            return Put(list, value, size, returned);
        }
        case P::UseState: {
            // This handle holds the device; another holder would make it busy.
            const std::int32_t holder = m_device.UsedBy();
            // Busy only when another process holds the device; no holder (0) or this process
            // counts as free.
            const std::int32_t busy = holder != 0 && holder != Oryx::Platform::CurrentProcessId() ? 1 : 0;
            return Put(busy, value, size, returned);
        }
        case P::StatusBits:
            return Put(m_device.StatusBits(), value, size, returned);
        case P::Position: {
            Ks::Position position{};
            // Fails, writing nothing, when the device cannot give a position.
            if (!m_device.ReadPosition(position.samplePosition, position.timeStamp))
                return false;
            return Put(position, value, size, returned);
        }
        case P::InputChannelName:
        case P::OutputChannelName: {
            const bool input = property == P::InputChannelName;
            const std::uint32_t count = input ? state.inputCount : state.outputCount;
            // The index must lie below both that direction's channel count and kMaxChannels before
            // it indexes inputs or outputs.
            if (*argument < 0 || static_cast<std::uint32_t>(*argument) >= count || *argument >= static_cast<std::int32_t>(kMaxChannels))
                return false;
            const ChannelInfo& info = (input ? state.inputs : state.outputs)[*argument];
            Ks::ChannelName name{};
            ToUtf16(info.name, sizeof info.name, name.name);
            name.group = info.group;
            return Put(name, value, size, returned);
        }
        case P::Latencies:
            return Put(Ks::Latencies{state.inputLatency, state.outputLatency}, value, size, returned);
        case P::BufferSizes: {
            const BufferSizeRange& range = state.bufferRange;
            // A fixed size reports granularity 0: minimum = maximum = 256 gives 0, while 64 to
            // 2048 with step 64 gives 64.
            const std::int32_t granularity = range.minimum == range.maximum ? 0 : range.step;
            return Put(Ks::BufferSizes{range.minimum, range.maximum, state.bufferSize, granularity}, value, size,
                       returned);
        }
        default:
            return false;
        }
    }

    switch (property) {
    case P::ClockSources: {
        Ks::ClockSourceList list{};
        if (!Take(list, value, size))
            return false;
        // Only the first entry's index is read, and it is matched against each source's
        // identifier, not against its position in the list.
        const std::int32_t wanted = list.entries[0].index;
        bool expected = false;
        const bool applied = Apply([&](DeviceState& s) {
            for (std::uint32_t i = 0; i < s.clockSourceCount && i < kMaxClockSources; ++i) {
                if (s.clockSources[i].identifier != wanted)
                    continue;
                // A running clock takes the holder's own selection as no
                // change from outside.
                if (i != s.selectedClockSource) {
                    // Announced before Update publishes the new selection, so the clock already
                    // holds the expectation when the change appears.
                    m_clock.ExpectOwnClockSource(i);
                    expected = true;
                }
                return SelectClockSource(s, i);
            }
            return false;
        });
        // When the selection was refused the announcement is withdrawn, so a later outside change
        // to that source is not taken for this handle's own.
        if (expected && !applied)
            m_clock.ExpectOwnClockSource(ClockThread::kNoClockSource);
        return applied;
    }
    case P::InputBufferTable:
    case P::OutputBufferTable: {
        Ks::BufferTable table{};
        if (!Take(table, value, size))
            return false;
        return SetBufferTable(property == P::InputBufferTable ? kInput : kOutput, table);
    }
    case P::BufferSwitchEvents: {
        Ks::BufferSwitchEvents record{};
        return Take(record, value, size) && SetBufferSwitchEvents(record);
    }
    case P::Prepare: {
        if (!TakeOne(value, size))
            return false;
        // Between streams the position starts again from zero.
        const std::lock_guard lock(m_mutex);
        // Under the mutex, so a Stop request on another thread cannot interleave with the check; a
        // running clock keeps its position untouched.
        if (!m_clock.IsRunning()) {
            timespec ts{};
            clock_gettime(CLOCK_MONOTONIC, &ts);
            // The timestamp is monotonic time in nanoseconds: 5 s and 250 ns give 5000000250.
            m_device.PublishPosition(0, static_cast<std::int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec);
        }
        return true;
    }
    case P::ReleaseInputBuffers:
    case P::ReleaseOutputBuffers:
        return TakeOne(value, size) && ReleaseBufferTable(property == P::ReleaseInputBuffers ? kInput : kOutput);
    case P::CurrentBufferIndex: {
        std::uint32_t index = 0;
        // Only buffer halves 0 and 1 exist.
        if (!Take(index, value, size) || index > 1)
            return false;
        // Pending status makes the host look at the status bits.
        if (m_device.StatusBits() != 0)
            return false;
        // Stored without the mutex, since this request arrives every cycle.
        m_bufferIndex.store(index, std::memory_order_relaxed);
        return true;
    }
    case P::Start:
        return TakeOne(value, size) && StartStreaming();
    case P::Stop: {
        if (!TakeOne(value, size))
            return false;
        const std::lock_guard lock(m_mutex);
        // Reports success whether or not this handle was streaming; StopStreaming runs under the
        // mutex that guards m_streaming and the clock.
        StopStreaming();
        return true;
    }
    case P::CanSampleRate: {
        std::int32_t rate = 0;
        // Only asks: the rate is possible when FindRate finds it in the snapshot read above, and
        // nothing is changed.
        return Take(rate, value, size) && FindRate(state, static_cast<double>(rate)) >= 0;
    }
    default:
        return false;
    }
}

// Unlike StreamRequest, every device request reads the state snapshot first, including those that
// only change it.
bool KernelDevice::DeviceRequest(std::uint32_t id, bool get, const std::int32_t* argument, void* value,
                                 std::uint32_t size, std::uint32_t& returned) {
    using P = Ks::DeviceProperty;
    const auto property = static_cast<P>(id);
    // Only the rate-table request takes an argument, the table index.
    if ((argument != nullptr) != (property == P::RateTable))
        return false;
    DeviceState state;
    if (!ReadState(state))
        return false;

    if (get) {
        switch (property) {
        case P::Description: {
            const DeviceDescription& d = state.description;
            Ks::DeviceDescription record{};
            // The channel counts come from the live state, the remaining fields and texts from the
            // stored description.
            record.inputCount = static_cast<std::int32_t>(state.inputCount);
            record.outputCount = static_cast<std::int32_t>(state.outputCount);
            record.unused = d.unused;
            record.valueA = d.valueA;
            record.valueB = d.valueB;
            record.valueC = d.valueC;
            static_assert(sizeof record.text1 == sizeof d.text1 && sizeof record.text2 == sizeof d.text2 &&
                          sizeof record.text3 == sizeof d.text3);
            std::memcpy(record.text1, d.text1, sizeof record.text1);
            std::memcpy(record.text2, d.text2, sizeof record.text2);
            std::memcpy(record.text3, d.text3, sizeof record.text3);
            return Put(record, value, size, returned);
        }
        case P::Version: {
            Ks::VersionRecord record{};
            record.reserved0[0] = state.versionA;
            record.reserved0[1] = state.versionB;
            record.driverVersion = state.driverVersion;
            return Put(record, value, size, returned);
        }
        case P::SampleRate:
            return Put(static_cast<std::int32_t>(state.currentRate), value, size, returned);
        case P::BufferSize:
            return Put(state.bufferSize, value, size, returned);
        case P::ClockState:
            return Put(state.clockStatus, value, size, returned);
        case P::CurrentRate: {
            Ks::CurrentRateRecord record{};
            // Key and index both come from the snapshot; the key is the same one each RateTable
            // entry reports.
            record.key = static_cast<std::int32_t>(state.rateTableKey);
            record.tableIndex = static_cast<std::int32_t>(state.selectedRate);
            return Put(record, value, size, returned);
        }
        case P::RateTable: {
            // The index must be below both rateCount and kMaxRates before it indexes rates.
            if (*argument < 0 || static_cast<std::uint32_t>(*argument) >= state.rateCount ||
                static_cast<std::uint32_t>(*argument) >= kMaxRates)
                return false;
            Ks::RateTableEntry entry{};
            entry.key = static_cast<std::int32_t>(state.rateTableKey);
            entry.sampleRate = static_cast<std::int32_t>(state.rates[*argument]);
            return Put(entry, value, size, returned);
        }
        default:
            return false;
        }
    }

    switch (property) {
    case P::SampleRate: {
        std::int32_t rate = 0;
        // The int32 rate is widened to double and succeeds only when SelectSampleRate accepts it
        // on a still attached device.
        return Take(rate, value, size) &&
               Apply([rate](DeviceState& s) { return SelectSampleRate(s, static_cast<double>(rate)); });
    }
    case P::BufferSize: {
        std::int32_t samples = 0;
        return Take(samples, value, size) &&
               Apply([samples](DeviceState& s) { return SelectBufferSize(s, samples); });
    }
    case P::SetChangeEvent: {
        Ks::ChangeEventRecord record{};
        // The record carries the host's event handle; SetChangeEvent decides whether it is taken.
        return Take(record, value, size) && SetChangeEvent(record.event);
    }
    case P::ForgetChangeEvent:
        if (!TakeOne(value, size))
            return false;
        // Always succeeds once the command value is right.
        ForgetChangeEvent();
        return true;
    default:
        return false;
    }
}

} // namespace devsim::kernel
