/*
 * Translates between a device state and the values of the parameter table. ReadParam turns a state
 * into a ParamValue: scalars as raw bytes of kind kInt32, kDouble or kBool, lists as serialised
 * records, the level record as raw bytes. A write takes two steps: ParseWrite checks the caller's
 * value and copies it into a ParamWrite without touching the device, and ApplyWrite later applies
 * that to a state, checking it against what the state offers. StoreValue copies a ParamValue into
 * the caller's value.
 */
#include "Hwlink/Parameters.h"

#include "Hwlink/Hwlink.h"

#include <cmath>
#include <cstring>

namespace hwlink {

namespace {

using devsim::DeviceState;

void AppendRecord(std::vector<unsigned char>& list, std::int32_t kind, const void* data, std::size_t size) {
    // The size counts the 12-byte header, so an int32 record is 16 bytes: {16, 0, kInt32} followed
    // by the 4 value bytes.
    const std::uint32_t header[3] = {static_cast<std::uint32_t>(kRecordHeaderSize + size), 0,
                                     static_cast<std::uint32_t>(kind)};
    const auto* h = reinterpret_cast<const unsigned char*>(header);
    // Header and data are copied in host byte order.
    list.insert(list.end(), h, h + sizeof header);
    const auto* d = static_cast<const unsigned char*>(data);
    list.insert(list.end(), d, d + size);
}

void AppendInt32(std::vector<unsigned char>& list, std::int32_t value) {
    AppendRecord(list, kInt32, &value, sizeof value);
}

void AppendDouble(std::vector<unsigned char>& list, double value) {
    AppendRecord(list, kDouble, &value, sizeof value);
}

// The value's raw bytes are copied, so T must match the size that kind implies.
template <class T> ParamValue Scalar(std::int32_t kind, T value) {
    ParamValue out;
    out.kind = kind;
    out.data.resize(sizeof value);
    std::memcpy(out.data.data(), &value, sizeof value);
    return out;
}

ParamValue Int32(std::int32_t value) {
    return Scalar(kInt32, value);
}
ParamValue Bool(bool value) {
    // One byte, 0 or 1; StoreValue reads it back with data.at(0).
    return Scalar(kBool, static_cast<unsigned char>(value ? 1 : 0));
}

ParamValue List(std::vector<unsigned char> records) {
    ParamValue out;
    out.kind = kList;
    out.data = std::move(records);
    return out;
}

// The 32-bit pattern is kept as it is, so values above INT32_MAX come out negative.
std::int32_t AsInt32(std::uint32_t value) {
    return static_cast<std::int32_t>(value);
}

// kBool is not a number kind.
bool IsNumberKind(std::int32_t kind) {
    return kind == kInt32 || kind == kInt64 || kind == kFloat || kind == kDouble;
}

// A whole number from a numeric value; false for fractions, NaN and values
// beyond the 32-bit range.
bool ReadWholeNumber(const CallerValue& value, std::int64_t& out) {
    if (value.Kind() == kInt32 || value.Kind() == kInt64) {
        // An integer kind read as a 64-bit value can still lie outside 32 bits; the test at the
        // end refuses that, e.g. 4294967296.
        out = value.Operations().ToInt64();
    } else {
        const double d = value.Operations().ToDouble();
        // For example 48000.0 gives 48000, while 48000.5, NaN and 3e9 are refused.
        if (!std::isfinite(d) || d != std::floor(d) || std::fabs(d) > 2147483647.0)
            return false;
        out = static_cast<std::int64_t>(d);
    }
    return out >= INT32_MIN && out <= INT32_MAX;
}

} // namespace

std::int32_t ReadParam(const DeviceState& s, std::int32_t id, ParamValue& out) {
    std::vector<unsigned char> records;
    switch (id) {
    case 0:
        out = Int32(s.versionA);
        return XDI_OK;
    case 1:
        out = Int32(s.versionB);
        return XDI_OK;
    case 2:
        AppendInt32(records, s.bufferRange.minimum);
        AppendInt32(records, s.bufferRange.maximum);
        AppendInt32(records, s.bufferRange.step);
        out = List(std::move(records));
        return XDI_OK;
    case 3:
        out = Int32(s.bufferSize);
        return XDI_OK;
    case 4:
        AppendInt32(records, AsInt32(s.selectedRate));
        AppendInt32(records, AsInt32(s.lockedRate));
        // The count is capped at kMaxRates, so a larger rateCount cannot index past the array.
        for (std::uint32_t i = 0; i < s.rateCount && i < devsim::kMaxRates; ++i)
            AppendDouble(records, s.rates[i]);
        out = List(std::move(records));
        return XDI_OK;
    case 5:
        out = Scalar(kDouble, s.currentRate);
        return XDI_OK;
    case 6:
        out = Int32(AsInt32(s.selectedClockSource));
        return XDI_OK;
    case 7:
        out = Int32(s.clockStatus);
        return XDI_OK;
    case 8:
        // Each source becomes a list record holding two int32 records: 12 header bytes plus 32
        // bytes, 44 bytes per source.
        for (std::uint32_t i = 0; i < s.clockSourceCount && i < devsim::kMaxClockSources; ++i) {
            std::vector<unsigned char> inner;
            AppendInt32(inner, AsInt32(s.clockSources[i].kind));
            AppendInt32(inner, s.clockSources[i].identifier);
            AppendRecord(records, kList, inner.data(), inner.size());
        }
        out = List(std::move(records));
        return XDI_OK;
    case 9:
        out = Bool(s.streaming != 0);
        return XDI_OK;
    case 10:
        out = Int32(s.audioStatusB);
        return XDI_OK;
    case kParamAttached:
        out = Bool(s.attached != 0);
        return XDI_OK;
    case kParamLatencies:
        AppendDouble(records, s.inputLatency);
        AppendDouble(records, s.outputLatency);
        out = List(std::move(records));
        return XDI_OK;
    case kParamMonitorLevels:
        // The whole structure is copied, padding included.
        out.kind = kBytes;
        out.data.resize(sizeof s.monitorLevels);
        std::memcpy(out.data.data(), &s.monitorLevels, sizeof s.monitorLevels);
        return XDI_OK;
    case kParamMonitorFlagB:
        out = Bool(s.monitorFlagB != 0);
        return XDI_OK;
    case kParamMonitorFlagA:
        out = Bool(s.monitorFlagA != 0);
        return XDI_OK;
    default:
        return XDI_E_UNKNOWN_PARAM;
    }
}

std::int32_t ParseWrite(std::int32_t id, const CallerValue& value, ParamWrite& out) {
    // Reset first, so nothing from an earlier use of out is left in it.
    out = ParamWrite{};
    out.id = id;
    const std::int32_t kind = value.Kind();
    switch (id) {
    case 3:
    case 6:
        // A double 256.0 is accepted as 256, and 256.5 is refused as the wrong kind.
        if (!IsNumberKind(kind) || !ReadWholeNumber(value, out.integer))
            return XDI_E_WRONG_KIND;
        return XDI_OK;
    case 5:
        if (!IsNumberKind(kind))
            return XDI_E_WRONG_KIND;
        // The rate may have a fraction here; whether the device offers it is checked in
        // ApplyWrite.
        out.number = value.Operations().ToDouble();
        return XDI_OK;
    case kParamMonitorFlagA:
    case kParamMonitorFlagB:
        if (kind != kBool && kind != kInt32 && kind != kInt64)
            return XDI_E_WRONG_KIND;
        out.flag = value.Operations().ToBool();
        return XDI_OK;
    case kParamMonitorLevels: {
        // Only these three kinds are taken, and the data must be exactly the size of
        // MonitorLevels.
        if (kind != kBorrowedBytes && kind != kBorrowedData && kind != kBytes)
            return XDI_E_WRONG_KIND;
        std::size_t size = 0;
        const void* data = value.Operations().GetRawData(size);
        if (data == nullptr || size != sizeof(devsim::MonitorLevels))
            return XDI_E_WRONG_KIND;
        std::memcpy(&out.levels, data, sizeof out.levels);
        // Padding is zeroed, so the record read back later carries fixed bytes there.
        out.levels.padding = 0;
        return XDI_OK;
    }
    case 0:
    case 1:
    case 2:
    case 4:
    case 7:
    case 8:
    case 9:
    case 10:
    case kParamAttached:
    case kParamLatencies:
        return XDI_E_READ_ONLY;
    default:
        return XDI_E_UNKNOWN_PARAM;
    }
}

std::int32_t ApplyWrite(DeviceState& s, const ParamWrite& write) {
    switch (write.id) {
    case 3:
        return devsim::SelectBufferSize(s, static_cast<std::int32_t>(write.integer)) ? XDI_OK
                                                                                     : XDI_E_OUT_OF_RANGE;
    case 5:
        return devsim::SelectSampleRate(s, write.number) ? XDI_OK : XDI_E_OUT_OF_RANGE;
    case 6:
        // A negative index is refused before the unsigned cast, where -1 would become 4294967295.
        if (write.integer < 0)
            return XDI_E_OUT_OF_RANGE;
        return devsim::SelectClockSource(s, static_cast<std::uint32_t>(write.integer)) ? XDI_OK
                                                                                       : XDI_E_OUT_OF_RANGE;
    case kParamMonitorFlagA:
        s.monitorFlagA = write.flag ? 1 : 0;
        return XDI_OK;
    case kParamMonitorFlagB:
        s.monitorFlagB = write.flag ? 1 : 0;
        return XDI_OK;
    case kParamMonitorLevels: {
        const devsim::MonitorLevels& levels = write.levels;
        // channel must index an existing input and both levels must be finite; a refused record
        // changes nothing.
        if (levels.channel < 0 || static_cast<std::uint32_t>(levels.channel) >= s.inputCount ||
            !std::isfinite(levels.levelA) || !std::isfinite(levels.levelB))
            return XDI_E_OUT_OF_RANGE;
        // The last record and that channel's levels are both stored.
        s.monitorLevels = levels;
        s.inputMonitorLevels[levels.channel] = {levels.levelA, levels.levelB};
        return XDI_OK;
    }
    default:
        // Ids that ParseWrite does not accept for writing end here.
        return XDI_E_READ_ONLY;
    }
}

std::int32_t StoreValue(const ParamValue& value, CallerValue out) {
    switch (value.kind) {
    case kBool:
        // at(0) throws on an empty value; through the exports that gives XDI_E_FAIL.
        out.SetBool(value.data.at(0) != 0);
        return XDI_OK;
    case kInt32: {
        std::int32_t v;
        std::memcpy(&v, value.data.data(), sizeof v);
        out.SetInt32(v);
        return XDI_OK;
    }
    case kDouble: {
        double v;
        std::memcpy(&v, value.data.data(), sizeof v);
        out.SetDouble(v);
        return XDI_OK;
    }
    case kBytes:
    case kList:
        // Owned kinds go through the caller's AllocateData; a failure gives XDI_E_NO_MEMORY.
        return out.SetOwned(value.kind, value.data.data(), value.data.size()) ? XDI_OK : XDI_E_NO_MEMORY;
    default:
        // Any other kind leaves the value empty and still succeeds.
        out.SetEmpty();
        return XDI_OK;
    }
}

} // namespace hwlink
