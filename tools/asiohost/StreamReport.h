#pragma once
// What `asiohost stream` reports at the end, printed for people or as JSON.
#include "StreamMonitor.h"

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace asiohost {

// One stream of the run: the first, or one begun after a reset.
struct SessionRecord {
    std::int32_t bufferSize = 0;
    double rate = 0.0;
    std::int64_t callbacksAtStart = 0;
    std::int64_t callbacks = 0;
};

// Everything the report says.
struct StreamReport {
    std::string driver;
    std::string name;
    double rate = 0.0;
    std::int32_t bufferSize = 0;
    bool timeInfo = true;
    bool deviceTiming = false;
    std::vector<std::int32_t> inputs;
    std::vector<std::int32_t> outputs;
    std::int32_t inputLatency = 0;
    std::int32_t outputLatency = 0;
    std::optional<double> toneHz;
    double durationSeconds = 0.0;
    bool interrupted = false;
    StreamCounts counts;
    double p50Us = -1.0;
    double p99Us = -1.0;
    std::int64_t resetRequests = 0;
    std::int64_t resetsPerformed = 0;
    std::vector<SessionRecord> sessions;
    std::vector<std::pair<std::string, std::int64_t>> messages;
    bool capturing = false;
    std::string capturePath;
    std::int32_t captureChannels = 0;
    std::int32_t captureRate = 0;
    std::uint64_t captureFrames = 0;
    std::uint64_t captureDropped = 0;
    std::string error;
};

// The messages the driver sent, by name, from the stream monitor.
void CollectMessages(StreamReport& report);

void PrintStreamText(std::ostream& out, const StreamReport& report);
void PrintStreamJson(std::ostream& out, const StreamReport& report);

} // namespace asiohost
