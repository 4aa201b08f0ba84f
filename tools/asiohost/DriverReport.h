#pragma once
// Everything a driver reports after init, collected through IASIO and
// printed for people or as JSON.
#include "DriverRegistry.h"
#include "IAsio.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace asiohost {

struct ChannelReport {
    std::int32_t channel = 0;
    bool isInput = false;
    ASIOError result = ASE_OK;
    std::string name;
    std::int32_t group = 0;
    ASIOSampleType type = 0;
    bool isActive = false;
};

struct ClockSourceReport {
    std::int32_t index = 0;
    std::int32_t channel = 0;
    std::int32_t group = 0;
    bool isCurrent = false;
    std::string name;
};

struct DriverReport {
    std::string registeredName;
    std::string classId;
    std::string libraryPath;

    bool initialised = false;
    std::string errorMessage;

    std::string driverName;
    std::int32_t driverVersion = 0;

    ASIOError channelsResult = ASE_OK;
    std::int32_t inputs = 0;
    std::int32_t outputs = 0;
    std::vector<ChannelReport> channels;

    ASIOError latenciesResult = ASE_OK;
    std::int32_t inputLatency = 0;
    std::int32_t outputLatency = 0;

    ASIOError bufferSizeResult = ASE_OK;
    std::int32_t minimumSize = 0;
    std::int32_t maximumSize = 0;
    std::int32_t preferredSize = 0;
    std::int32_t granularity = 0;

    ASIOError sampleRateResult = ASE_OK;
    double sampleRate = 0.0;
    std::vector<double> supportedRates;

    ASIOError clockSourcesResult = ASE_OK;
    std::vector<ClockSourceReport> clockSources;
};

// The rates hosts commonly offer; canSampleRate is asked for each.
const std::vector<double>& StandardSampleRates();

// Calls init and, when it succeeds, every query. The driver's getChannels
// totals are bounded before channels are asked for one by one.
DriverReport CollectReport(IASIO& asio, const RegisteredDriver& driver);

void PrintText(std::ostream& out, const DriverReport& report);
void PrintJson(std::ostream& out, const DriverReport& report);

// The name of an ASIO result code ("ASE_NotPresent"), or its number.
std::string ResultName(ASIOError result);
std::string SampleTypeName(ASIOSampleType type);

// A text field of a driver record, up to its terminator or its end.
template <std::size_t N> std::string FieldText(const char (&field)[N]) {
    return std::string(field, static_cast<std::size_t>(std::find(field, field + N, '\0') - field));
}

} // namespace asiohost
