/*
 * Renders the simulated devices' reports as readable text or as JSON. WriteText and WriteJson walk
 * the list and hand each report to a per-device writer that prints one line or field per state
 * member. Fixed-size character fields are cut at their first zero or at the array size. Reads of
 * the rates and clock-source arrays are bounded by both the reported count and the array capacity.
 * The public helpers for clock status, buffer range and rates also feed the text output.
 */
#include "StateReport.h"

#include "common/Json.h"

#include "CommandLine.h"

#include <cstdio>
#include <cstring>

namespace kestrelsim {

namespace {

using devsim::DeviceState;

std::string FieldText(const char* field, std::size_t size) {
    // strnlen stops at the array size, so a field with no terminating zero is still read within
    // bounds.
    return std::string(field, strnlen(field, size));
}

// N is deduced from the array, so callers never pass a size by hand.
template <std::size_t N> std::string FieldText(const char (&field)[N]) {
    return FieldText(field, N);
}

// A clock source kind: "internal", or its four characters.
std::string KindName(std::uint32_t kind) {
    if (kind == devsim::kClockInternal)
        return "internal";
    std::string text;
    // Takes the bytes from most to least significant, so 0x41424344 gives "ABCD"; a byte outside
    // printable ASCII becomes '?'.
    for (int shift = 24; shift >= 0; shift -= 8) {
        const char c = static_cast<char>((kind >> shift) & 0xFF);
        text.push_back(c >= 0x20 && c <= 0x7E ? c : '?');
    }
    return text;
}

std::string Hex32(std::uint32_t value) {
    char text[16];
    // "0x", eight digits and the terminating zero fit in 16 bytes; 255 prints as "0x000000FF".
    std::snprintf(text, sizeof text, "0x%08X", value);
    return text;
}

// "tone" or "loopback", as `set input-source` takes them.
std::string InputSourceName(std::uint32_t source) {
    switch (source) {
    case devsim::kInputTone:
        return "tone";
    case devsim::kInputLoopBack:
        return "loopback";
    default:
        // An unknown source prints as its number, so the report never drops a value.
        return std::to_string(source);
    }
}

bool HasLockedRate(const DeviceState& s) {
    // lockedRate is an index into rates; any value at or above rateCount means no rate is locked,
    // and this check also keeps the rates lookup in range.
    return s.lockedRate < s.rateCount;
}

using tooljson::JsonString;

const char* JsonBool(bool value) {
    return value ? "true" : "false";
}

void WriteDeviceText(std::ostream& out, std::size_t number, const DeviceReport& d) {
    const DeviceState& s = d.state;
    out << "Device " << number << ": " << d.id.ToHex() << "\n";
    out << "  serial:        " << FieldText(s.description.text3) << "\n";
    out << "  attached:      " << (s.attached ? "yes" : "no") << "\n";
    out << "  streaming:     " << (s.streaming ? "yes" : "no") << "\n";
    out << "  in use by:     " << (d.usedBy != 0 ? "process " + std::to_string(d.usedBy) : "nobody") << "\n";
    out << "  channels:      " << s.inputCount << " in, " << s.outputCount << " out\n";
    out << "  sample rate:   " << FormatNumber(s.currentRate) << " Hz (offered: " << DescribeRates(s)
        << ")\n";
    out << "  locked rate:   " << (HasLockedRate(s) ? FormatNumber(s.rates[s.lockedRate]) + " Hz" : "none")
        << "\n";
    out << "  clock source:  " << s.selectedClockSource << " ";
    // The name is printed only for an index below clockSourceCount; otherwise just the number
    // appears.
    if (s.selectedClockSource < s.clockSourceCount)
        out << FieldText(s.clockSources[s.selectedClockSource].name);
    out << " (offered:";
    // Both bounds are needed: a reported count above the array's capacity would otherwise read
    // past clockSources.
    for (std::uint32_t i = 0; i < s.clockSourceCount && i < devsim::kMaxClockSources; ++i)
        out << (i == 0 ? " " : ", ") << i << " " << FieldText(s.clockSources[i].name);
    out << ")\n";
    out << "  clock status:  " << ClockStatusName(s.clockStatus) << "\n";
    out << "  buffer size:   " << s.bufferSize << " (offered: " << DescribeBufferRange(s.bufferRange)
        << ")\n";
    out << "  latency:       " << s.inputLatency << " in, " << s.outputLatency << " out (samples)\n";
    out << "  status bits:   " << Hex32(d.statusBits) << "\n";
    out << "  input source:  " << InputSourceName(s.inputSource) << "\n";
    out << "  clock mode:    " << (s.clockMode == devsim::kClockStepped ? "stepped" : "free") << ", position base "
        << devsim::PositionBase(s) << "\n";
    out << "  versions:      " << Hex32(static_cast<std::uint32_t>(s.versionA)) << ", "
        << Hex32(static_cast<std::uint32_t>(s.versionB)) << ", driver "
        << Hex32(static_cast<std::uint32_t>(s.driverVersion)) << "\n";
    out << "  monitor flags: A " << (s.monitorFlagA ? "on" : "off") << ", B "
        << (s.monitorFlagB ? "on" : "off") << "\n";
    out << "  device path:   " << (d.path ? *d.path : "none registered") << "\n";
}

void WriteDeviceJson(std::ostream& out, const DeviceReport& d) {
    const DeviceState& s = d.state;
    out << "    {\n";
    out << "      \"id\": " << JsonString(d.id.ToHex()) << ",\n";
    out << "      \"serial\": " << JsonString(FieldText(s.description.text3)) << ",\n";
    // Strings go through JsonString and an absent path becomes the literal null, while numbers are
    // written bare.
    out << "      \"path\": " << (d.path ? JsonString(*d.path) : "null") << ",\n";
    out << "      \"attached\": " << JsonBool(s.attached != 0) << ",\n";
    out << "      \"streaming\": " << JsonBool(s.streaming != 0) << ",\n";
    out << "      \"usedBy\": " << d.usedBy << ",\n";
    out << "      \"inputs\": " << s.inputCount << ",\n";
    out << "      \"outputs\": " << s.outputCount << ",\n";
    out << "      \"sampleRate\": " << FormatNumber(s.currentRate) << ",\n";
    out << "      \"rates\": [";
    for (std::uint32_t i = 0; i < s.rateCount && i < devsim::kMaxRates; ++i)
        out << (i == 0 ? "" : ", ") << FormatNumber(s.rates[i]);
    out << "],\n";
    out << "      \"lockedRate\": " << (HasLockedRate(s) ? FormatNumber(s.rates[s.lockedRate]) : "null")
        << ",\n";
    out << "      \"clockSource\": " << s.selectedClockSource << ",\n";
    out << "      \"clockSources\": [";
    for (std::uint32_t i = 0; i < s.clockSourceCount && i < devsim::kMaxClockSources; ++i) {
        const devsim::ClockSource& c = s.clockSources[i];
        // Each source starts on its own line, with a comma before every one but the first, so the
        // list stays valid JSON.
        out << (i == 0 ? "\n" : ",\n") << "        {\"index\": " << i
            << ", \"name\": " << JsonString(FieldText(c.name))
            << ", \"kind\": " << JsonString(KindName(c.kind)) << ", \"identifier\": " << c.identifier << "}";
    }
    out << "\n      ],\n";
    out << "      \"clockStatus\": " << JsonString(ClockStatusName(s.clockStatus)) << ",\n";
    out << "      \"bufferSize\": " << s.bufferSize << ",\n";
    out << "      \"bufferRange\": {\"minimum\": " << s.bufferRange.minimum
        << ", \"maximum\": " << s.bufferRange.maximum << ", \"step\": " << s.bufferRange.step << "},\n";
    out << "      \"inputLatency\": " << s.inputLatency << ",\n";
    out << "      \"outputLatency\": " << s.outputLatency << ",\n";
    out << "      \"statusBits\": " << d.statusBits << ",\n";
    out << "      \"inputSource\": " << JsonString(InputSourceName(s.inputSource)) << ",\n";
    out << "      \"clockMode\": " << JsonString(s.clockMode == devsim::kClockStepped ? "stepped" : "free") << ",\n";
    out << "      \"positionBase\": " << devsim::PositionBase(s) << ",\n";
    out << "      \"versionA\": " << s.versionA << ",\n";
    out << "      \"versionB\": " << s.versionB << ",\n";
    out << "      \"driverVersion\": " << s.driverVersion << ",\n";
    out << "      \"monitorFlagA\": " << JsonBool(s.monitorFlagA != 0) << ",\n";
    // The last field carries no comma, as JSON allows no trailing one.
    out << "      \"monitorFlagB\": " << JsonBool(s.monitorFlagB != 0) << "\n";
    out << "    }";
}

} // namespace

std::string ClockStatusName(std::int32_t status) {
    switch (status) {
    case devsim::kClockAbsent:
        return "absent";
    case devsim::kClockGood:
        return "good";
    case devsim::kClockRateMismatch:
        return "rate-mismatch";
    default:
        return std::to_string(status);
    }
}

std::string DescribeBufferRange(const devsim::BufferSizeRange& range) {
    std::string text = std::to_string(range.minimum) + ".." + std::to_string(range.maximum);
    // A step of -1 marks a doubling range: 64..1024 with step -1 prints "64..1024, doubling", and
    // with step 32 it prints "64..1024, step 32".
    return text + (range.step == -1 ? ", doubling" : ", step " + std::to_string(range.step));
}

std::string DescribeRates(const DeviceState& state) {
    std::string text;
    for (std::uint32_t i = 0; i < state.rateCount && i < devsim::kMaxRates; ++i)
        text += (i == 0 ? "" : ", ") + FormatNumber(state.rates[i]);
    return text;
}

void WriteText(std::ostream& out, const std::vector<DeviceReport>& devices) {
    if (devices.empty()) {
        out << "No simulated devices.\n";
        return;
    }
    // Devices are numbered from 1 and separated by a blank line.
    for (std::size_t i = 0; i < devices.size(); ++i) {
        if (i != 0)
            out << "\n";
        WriteDeviceText(out, i + 1, devices[i]);
    }
}

void WriteJson(std::ostream& out, const std::vector<DeviceReport>& devices) {
    out << "{\n  \"devices\": [";
    for (std::size_t i = 0; i < devices.size(); ++i) {
        out << (i == 0 ? "\n" : ",\n");
        WriteDeviceJson(out, devices[i]);
    }
    // An empty list closes the bracket on the same line, giving "devices": [].
    out << (devices.empty() ? "]\n}\n" : "\n  ]\n}\n");
}

} // namespace kestrelsim
