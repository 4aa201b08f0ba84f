#pragma once
// What `show` prints about the simulated devices: a text for people and a
// JSON document for scripts.
#include "devsim/DeviceId.h"
#include "devsim/DeviceState.h"

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace kestrelsim {

struct DeviceReport {
    devsim::DeviceId id;
    devsim::DeviceState state;
    std::uint32_t statusBits = 0;
    std::int32_t usedBy = 0;         // process holding the device exclusively, 0 when free
    std::optional<std::string> path; // "LastPath", nullopt when the device has none
};

void WriteText(std::ostream& out, const std::vector<DeviceReport>& devices);
void WriteJson(std::ostream& out, const std::vector<DeviceReport>& devices);

// "absent", "good" or "rate-mismatch" (the number for anything else).
std::string ClockStatusName(std::int32_t status);
// Offered buffer sizes as "64..2048, doubling" or "64..2048, step 32".
std::string DescribeBufferRange(const devsim::BufferSizeRange& range);
// The rate table as "44100, 48000, ...".
std::string DescribeRates(const devsim::DeviceState& state);

} // namespace kestrelsim
