/*
 * Gathers what one created driver reports into a DriverReport and prints it as text or JSON.
 * CollectReport calls init first and always reads the error message and driver name. Only after a
 * successful init does it go on to the version, channel totals, each channel, latencies, buffer
 * sizes, each standard rate, the current rate and the clock sources. Each call's ASIOError is
 * stored beside its outputs, so one failing query does not stop the rest. PrintText prints a
 * result name in place of a failed query's values, while PrintJson always writes the values next
 * to the result name. Both stop after the error message when init failed.
 */
#include "DriverReport.h"

#include "common/Json.h"

#include <algorithm>
#include <cstring>

namespace asiohost {

using tooljson::JsonNumber;
using tooljson::JsonString;

namespace {

// Most channels per direction and clock sources asked for, whatever the
// driver claims.
constexpr std::int32_t kMaxChannelsAsked = 1024;
// Also the size of the array handed to getClockSources, so the driver is told it may fill at most
// this many.
constexpr std::int32_t kMaxClockSources = 64;

// Uses the JSON number formatting, so the text output shows rates the same way the JSON output
// does.
std::string RateText(double rate) {
    return JsonNumber(rate);
}

} // namespace

// Built once on first use. Rates are in ascending order, which becomes the order of
// supportedRates.
const std::vector<double>& StandardSampleRates() {
    static const std::vector<double> rates{8000,  11025, 16000,  22050,  32000,  44100,  48000,
                                           64000, 88200, 96000, 176400, 192000, 352800, 384000};
    return rates;
}

std::string ResultName(ASIOError result) {
    // ASE_OK and ASE_SUCCESS are separate cases, which the language allows only if their values
    // differ. Codes not listed print as their decimal value.
    switch (result) {
    case ASE_OK:
        return "ASE_OK";
    case ASE_SUCCESS:
        return "ASE_SUCCESS";
    case ASE_NotPresent:
        return "ASE_NotPresent";
    case ASE_HWMalfunction:
        return "ASE_HWMalfunction";
    case ASE_InvalidParameter:
        return "ASE_InvalidParameter";
    case ASE_InvalidMode:
        return "ASE_InvalidMode";
    case ASE_SPNotAdvancing:
        return "ASE_SPNotAdvancing";
    case ASE_NoClock:
        return "ASE_NoClock";
    case ASE_NoMemory:
        return "ASE_NoMemory";
    default:
        return std::to_string(result);
    }
}

std::string SampleTypeName(ASIOSampleType type) {
    switch (type) {
    case ASIOSTInt16LSB:
        return "Int16LSB";
    case ASIOSTInt24LSB:
        return "Int24LSB";
    case ASIOSTInt32LSB:
        return "Int32LSB";
    case ASIOSTFloat32LSB:
        return "Float32LSB";
    case ASIOSTFloat64LSB:
        return "Float64LSB";
    case ASIOSTInt16MSB:
        return "Int16MSB";
    case ASIOSTInt24MSB:
        return "Int24MSB";
    case ASIOSTInt32MSB:
        return "Int32MSB";
    case ASIOSTFloat32MSB:
        return "Float32MSB";
    case ASIOSTFloat64MSB:
        return "Float64MSB";
    default:
        // Types not listed print as "type " followed by their number.
        return "type " + std::to_string(type);
    }
}

DriverReport CollectReport(IASIO& asio, const RegisteredDriver& driver) {
    DriverReport report;
    report.registeredName = driver.name;
    report.classId = driver.classIdText;
    report.libraryPath = driver.libraryPath;

    // Any answer other than ASIOFalse counts as success.
    report.initialised = asio.init(nullptr) != ASIOFalse;
    // The buffers are zero-filled and FieldText stops at the first NUL or at the array end. A
    // driver that fills the buffer without a terminator still gives a bounded string.
    char error[128] = {};
    asio.getErrorMessage(error);
    report.errorMessage = FieldText(error);
    char name[32] = {};
    asio.getDriverName(name);
    report.driverName = FieldText(name);
    // On failure the report holds only the registry fields, the error message and the name. Every
    // other field keeps its default.
    if (!report.initialised)
        return report;

    report.driverVersion = asio.getDriverVersion();

    report.channelsResult = asio.getChannels(&report.inputs, &report.outputs);
    if (report.channelsResult == ASE_OK) {
        // Inputs are asked for first, so report.channels holds all inputs before all outputs.
        for (const bool isInput : {true, false}) {
            // Only the number of channels asked for is bounded; inputs and outputs keep the
            // driver's own totals. For example, 5000 outputs gives 1024 output entries, and a
            // negative count gives none.
            const std::int32_t count = std::clamp(isInput ? report.inputs : report.outputs, 0, kMaxChannelsAsked);
            for (std::int32_t channel = 0; channel < count; ++channel) {
                ASIOChannelInfo info{};
                info.channel = channel;
                info.isInput = isInput ? ASIOTrue : ASIOFalse;
                ChannelReport entry;
                entry.channel = channel;
                entry.isInput = isInput;
                entry.result = asio.getChannelInfo(&info);
                // A failed channel is still recorded with its result, but keeps the empty name,
                // group 0, type 0 and inactive state.
                if (entry.result == ASE_OK) {
                    entry.name = FieldText(info.name);
                    entry.group = info.channelGroup;
                    entry.type = info.type;
                    entry.isActive = info.isActive != ASIOFalse;
                }
                report.channels.push_back(std::move(entry));
            }
        }
    }

    report.latenciesResult = asio.getLatencies(&report.inputLatency, &report.outputLatency);
    report.bufferSizeResult =
        asio.getBufferSize(&report.minimumSize, &report.maximumSize, &report.preferredSize, &report.granularity);

    for (const double rate : StandardSampleRates()) {
        // A rate is listed only when canSampleRate answers exactly ASE_OK.
        if (asio.canSampleRate(rate) == ASE_OK)
            report.supportedRates.push_back(rate);
    }
    report.sampleRateResult = asio.getSampleRate(&report.sampleRate);

    ASIOClockSource clocks[kMaxClockSources] = {};
    // Goes in as the capacity of clocks and comes back as the driver's count. It is clamped again
    // in case the driver reports more than 64 or a negative number.
    std::int32_t count = kMaxClockSources;
    report.clockSourcesResult = asio.getClockSources(clocks, &count);
    if (report.clockSourcesResult == ASE_OK) {
        for (std::int32_t i = 0; i < std::clamp(count, 0, kMaxClockSources); ++i) {
            report.clockSources.push_back({clocks[i].index, clocks[i].associatedChannel, clocks[i].associatedGroup,
                                           clocks[i].isCurrentSource != ASIOFalse, FieldText(clocks[i].name)});
        }
    }
    return report;
}

void PrintText(std::ostream& out, const DriverReport& report) {
    out << "Driver: " << report.registeredName << "\n";
    out << "  CLSID: " << report.classId << "\n";
    out << "  Library: " << report.libraryPath << "\n";
    // After a failed init only the registry fields and the driver's error message are printed.
    if (!report.initialised) {
        out << "init failed: " << report.errorMessage << "\n";
        return;
    }
    out << "  Name: " << report.driverName << "\n";
    out << "  Version: " << report.driverVersion << "\n";
    // The header shows the getChannels result; each channel line below shows that channel's own
    // result.
    if (report.channelsResult != ASE_OK) {
        out << "Channels: " << ResultName(report.channelsResult) << "\n";
    } else {
        out << "Channels: " << report.inputs << " inputs, " << report.outputs << " outputs\n";
        for (const ChannelReport& channel : report.channels) {
            out << "  " << (channel.isInput ? "Input " : "Output ") << channel.channel << ": ";
            if (channel.result != ASE_OK) {
                out << ResultName(channel.result) << "\n";
                continue;
            }
            out << "\"" << channel.name << "\" (group " << channel.group << ", " << SampleTypeName(channel.type)
                << (channel.isActive ? ", active" : "") << ")\n";
        }
    }
    if (report.latenciesResult != ASE_OK)
        out << "Latencies: " << ResultName(report.latenciesResult) << "\n";
    else
        out << "Latencies: input " << report.inputLatency << ", output " << report.outputLatency << " samples\n";
    if (report.bufferSizeResult != ASE_OK) {
        out << "Buffer sizes: " << ResultName(report.bufferSizeResult) << "\n";
    } else {
        out << "Buffer sizes: minimum " << report.minimumSize << ", maximum " << report.maximumSize
            << ", preferred " << report.preferredSize << ", granularity " << report.granularity << "\n";
    }
    if (report.sampleRateResult != ASE_OK)
        out << "Sample rate: " << ResultName(report.sampleRateResult) << "\n";
    else
        out << "Sample rate: " << RateText(report.sampleRate) << " Hz\n";
    out << "Supported rates:";
    // An empty list prints "none" rather than ending the line after the colon.
    if (report.supportedRates.empty())
        out << " none";
    for (const double rate : report.supportedRates)
        out << " " << RateText(rate);
    out << "\n";
    if (report.clockSourcesResult != ASE_OK) {
        out << "Clock sources: " << ResultName(report.clockSourcesResult) << "\n";
    } else {
        out << "Clock sources:\n";
        for (const ClockSourceReport& clock : report.clockSources) {
            out << "  " << clock.index << ": " << clock.name << (clock.isCurrent ? " (current)" : "");
            // The channel and group are shown only when at least one of them is non-negative.
            if (clock.channel >= 0 || clock.group >= 0)
                out << " [channel " << clock.channel << ", group " << clock.group << "]";
            out << "\n";
        }
    }
}

// The JSON is written by hand: strings go through JsonString, integers are streamed as they are,
// and every array element after the first is preceded by a comma.
void PrintJson(std::ostream& out, const DriverReport& report) {
    out << "{\n";
    out << "  \"driver\": " << JsonString(report.registeredName) << ",\n";
    out << "  \"clsid\": " << JsonString(report.classId) << ",\n";
    out << "  \"library\": " << JsonString(report.libraryPath) << ",\n";
    out << "  \"initialised\": " << (report.initialised ? "true" : "false") << ",\n";
    // No comma follows here, because what comes next depends on init: either the closing brace or
    // further members.
    out << "  \"errorMessage\": " << JsonString(report.errorMessage);
    if (!report.initialised) {
        out << "\n}\n";
        return;
    }
    out << ",\n";
    out << "  \"name\": " << JsonString(report.driverName) << ",\n";
    out << "  \"version\": " << report.driverVersion << ",\n";
    out << "  \"inputs\": " << report.inputs << ",\n";
    out << "  \"outputs\": " << report.outputs << ",\n";
    out << "  \"channels\": [";
    for (std::size_t i = 0; i < report.channels.size(); ++i) {
        const ChannelReport& channel = report.channels[i];
        out << (i == 0 ? "\n" : ",\n") << "    {\"input\": " << (channel.isInput ? "true" : "false")
            << ", \"channel\": " << channel.channel << ", \"result\": " << JsonString(ResultName(channel.result))
            << ", \"name\": " << JsonString(channel.name) << ", \"group\": " << channel.group
            << ", \"type\": " << JsonString(SampleTypeName(channel.type))
            << ", \"active\": " << (channel.isActive ? "true" : "false") << "}";
    }
    // An empty list closes on the same line as "[", giving "[],". Otherwise "]" goes on its own
    // indented line.
    out << (report.channels.empty() ? "],\n" : "\n  ],\n");
    // The values are written even when the result is not ASE_OK. They are then whatever the call
    // left in them, or 0 if it left them untouched.
    out << "  \"latencies\": {\"result\": " << JsonString(ResultName(report.latenciesResult))
        << ", \"input\": " << report.inputLatency << ", \"output\": " << report.outputLatency << "},\n";
    out << "  \"bufferSize\": {\"result\": " << JsonString(ResultName(report.bufferSizeResult))
        << ", \"minimum\": " << report.minimumSize << ", \"maximum\": " << report.maximumSize
        << ", \"preferred\": " << report.preferredSize << ", \"granularity\": " << report.granularity << "},\n";
    out << "  \"sampleRate\": {\"result\": " << JsonString(ResultName(report.sampleRateResult))
        << ", \"rate\": " << JsonNumber(report.sampleRate) << "},\n";
    out << "  \"supportedRates\": [";
    for (std::size_t i = 0; i < report.supportedRates.size(); ++i)
        out << (i == 0 ? "" : ", ") << JsonNumber(report.supportedRates[i]);
    out << "],\n";
    out << "  \"clockSources\": {\"result\": " << JsonString(ResultName(report.clockSourcesResult))
        << ", \"sources\": [";
    for (std::size_t i = 0; i < report.clockSources.size(); ++i) {
        const ClockSourceReport& clock = report.clockSources[i];
        out << (i == 0 ? "" : ", ") << "{\"index\": " << clock.index << ", \"name\": " << JsonString(clock.name)
            << ", \"current\": " << (clock.isCurrent ? "true" : "false") << ", \"channel\": " << clock.channel
            << ", \"group\": " << clock.group << "}";
    }
    // Closes the sources array and the clockSources object, the last member, so no comma follows;
    // the next line closes the top-level object.
    out << "]}\n";
    out << "}\n";
}

} // namespace asiohost
