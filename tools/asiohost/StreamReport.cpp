/*
 * Turns a finished StreamReport into either a readable summary or a JSON object, both built from
 * the same fields and the same derived figures. Helpers in the anonymous namespace compute the
 * nominal buffer period, the mean and standard deviation of period deviations from the monitor's
 * running sums, and the inputs that had silent halves, so the text and the JSON agree.
 * CollectMessages fills report.messages from the StreamMonitor singleton's per-selector counts;
 * both printers then list those messages, so it should run before either printer. The latency
 * percentiles default to -1, which the JSON prints as null.
 */
#include "StreamReport.h"

#include "common/Json.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace asiohost {

using tooljson::JsonNumber;
using tooljson::JsonString;

namespace {

// Compresses a channel list into the syntax the option parser reads: {0,1,2,5,7,8} gives
// "0-2,5,7-8", and an empty list gives "none". Only ascending neighbours (next equals previous +
// 1) form a run, so an unsorted list such as {3,2} stays "3,2".
std::string ListText(const std::vector<std::int32_t>& channels) {
    if (channels.empty())
        return "none";
    std::string text;
    // Runs of consecutive channels as ranges.
    for (std::size_t i = 0; i < channels.size();) {
        std::size_t j = i;
        // j moves forward while each next channel is exactly one more than the last, so
        // channels[i..j] is one run.
        while (j + 1 < channels.size() && channels[j + 1] == channels[j] + 1)
            ++j;
        text += (text.empty() ? "" : ",") + std::to_string(channels[i]);
        // A run of one channel prints just its number, with no range.
        if (j > i)
            text += "-" + std::to_string(channels[j]);
        i = j + 1;
    }
    return text;
}

// Length of one buffer in microseconds: 256 samples at 48000 Hz give 256e6 / 48000 ≈ 5333.3 us. A
// rate of zero or less yields 0, so the division never runs.
double NominalPeriodUs(const StreamReport& r) {
    return r.rate > 0.0 ? r.bufferSize * 1e6 / r.rate : 0.0;
}

// Average of the per-period deviations, converted from nanoseconds to microseconds; 0 when no
// period was timed.
double MeanDeviationUs(const StreamCounts& c) {
    return c.periods > 0 ? c.periodDeviationSumNs / static_cast<double>(c.periods) / 1000.0 : 0.0;
}

// Population standard deviation from the running sum and sum of squares, sqrt(E[x²] − E[x]²).
// Deviations of 1000 and 3000 ns give a mean of 2000 and E[x²] of 5e6, so the variance is 1e6 and
// the result is 1.0 us.
double StddevUs(const StreamCounts& c) {
    if (c.periods == 0)
        return 0.0;
    const double n = static_cast<double>(c.periods);
    const double mean = c.periodDeviationSumNs / n;
    // Rounding can make E[x²] − mean² slightly negative; clamping at zero keeps sqrt from
    // returning NaN.
    return std::sqrt(std::max(0.0, c.periodDeviationSquaresNs / n - mean * mean)) / 1000.0;
}

// Formats with a fixed number of decimals through printf's %.*f. snprintf truncates to the 48-byte
// buffer rather than writing past it.
std::string Fixed(double value, int decimals) {
    char text[48];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

// Microseconds to a tenth, or null for no value.
std::string JsonOptionalUs(double us) {
    // Any negative value, such as the -1 defaults of p50Us and p99Us, becomes null.
    return us >= 0.0 ? Fixed(us, 1) : "null";
}

// The created inputs (channel numbers) that were silent in some half.
std::vector<std::int32_t> SilentInputs(const StreamReport& r) {
    std::vector<std::int32_t> silent;
    // Stops at the shorter of countedInputs and the inputs list, so silentHalves is read only for
    // inputs the monitor counted. Index i maps back to channel number inputs[i].
    for (std::size_t i = 0; i < r.counts.countedInputs && i < r.inputs.size(); ++i) {
        if (r.counts.silentHalves[i] > 0)
            silent.push_back(r.inputs[i]);
    }
    return silent;
}

// A JSON array of integers: {0,3} gives "[0, 3]", and an empty list gives "[]".
std::string JsonList(const std::vector<std::int32_t>& values) {
    std::string text = "[";
    for (std::size_t i = 0; i < values.size(); ++i)
        text += (i == 0 ? "" : ", ") + std::to_string(values[i]);
    return text + "]";
}

} // namespace

// Walks every selector the monitor tracks, in selector order, and appends only those with a
// non-zero count. Selectors without a name are listed by their number, and messages outside the
// selectors are added last as "other". It appends, so a second call duplicates the entries.
void CollectMessages(StreamReport& report) {
    const StreamMonitor& monitor = StreamMonitor::Get();
    for (std::int32_t selector = 0; selector < StreamMonitor::kMessageSelectors; ++selector) {
        const std::int64_t count = monitor.MessageCount(selector);
        if (count == 0)
            continue;
        const char* name = MessageSelectorName(selector);
        report.messages.emplace_back(name != nullptr ? name : std::to_string(selector), count);
    }
    if (monitor.OtherMessages() > 0)
        report.messages.emplace_back("other", monitor.OtherMessages());
}

// Writes the multi-line summary. Per-stream lines appear only when more than one session ran, and
// the rate-change, capture and error lines appear only when they have something to report.
void PrintStreamText(std::ostream& out, const StreamReport& r) {
    const StreamCounts& c = r.counts;
    out << "Stream: " << r.driver << "\n";
    out << "  Rate: " << JsonNumber(r.rate) << " Hz, buffer size " << r.bufferSize << " samples ("
        << Fixed(NominalPeriodUs(r) / 1000.0, 3) << " ms)\n";
    out << "  Callbacks: " << (r.timeInfo ? "bufferSwitchTimeInfo" : "bufferSwitch") << ", device timing "
        << (r.deviceTiming ? "on" : "off") << "\n";
    out << "  Channels: inputs " << ListText(r.inputs) << ", outputs " << ListText(r.outputs) << "; "
        << (r.toneHz ? "tone of " + JsonNumber(*r.toneHz) + " Hz on every output"
                     : std::string("inputs copied to outputs"))
        << "\n";
    out << "  Latencies: input " << r.inputLatency << ", output " << r.outputLatency << " samples\n";
    out << "Duration: " << Fixed(r.durationSeconds, 2) << " s" << (r.interrupted ? " (interrupted)" : "")
        << "\n";
    out << "Callbacks: " << c.callbacks << "\n";
    out << "Sample position: " << c.positionSteps << " steps of one buffer, " << c.positionGaps << " gaps ("
        << c.missedHalves << " halves missed), " << c.positionRepeats << " repeats, " << c.positionIrregular
        << " irregular";
    if (c.positionErrors > 0)
        out << ", " << c.positionErrors << " failed reads";
    out << "\n";
    out << "Buffer index: " << c.indexRepeats << " out of alternation\n";
    const std::vector<std::int32_t> silent = SilentInputs(r);
    // The continuous inputs are the created inputs minus those that had a silent half.
    out << "Inputs: " << r.inputs.size() - silent.size() << " of " << r.inputs.size()
        << " continuous (a signal in every half)";
    if (!silent.empty())
        out << "; silent halves on " << ListText(silent);
    out << "\n";
    out << "Period: nominal " << Fixed(NominalPeriodUs(r), 1) << " us, mean deviation "
        << Fixed(MeanDeviationUs(c), 1) << " us, stddev " << Fixed(StddevUs(c), 1) << " us, max deviation "
        << Fixed(c.periodMaxDeviationNs / 1000.0, 1) << " us\n";
    // Percentiles are shown only when at least one latency was measured. Otherwise the note says
    // whether the driver lacked device timing.
    if (c.latencyMeasured > 0) {
        out << "Latency (signal to callback): p50 " << Fixed(r.p50Us, 0) << " us, p99 " << Fixed(r.p99Us, 0)
            << " us, max " << Fixed(static_cast<double>(c.latencyMaxNs) / 1000.0, 0) << " us ("
            << c.latencyMeasured << " measured, " << c.latencySkipped << " skipped)\n";
    } else {
        out << "Latency (signal to callback): not measured"
            << (r.deviceTiming ? "" : " (the driver has no device timing)") << "\n";
    }
    out << "Resets: " << r.resetRequests << " requested, " << r.resetsPerformed << " performed\n";
    if (r.sessions.size() > 1) {
        for (std::size_t i = 0; i < r.sessions.size(); ++i) {
            const SessionRecord& s = r.sessions[i];
            out << "  Stream " << i + 1 << ": " << JsonNumber(s.rate) << " Hz, buffer size " << s.bufferSize
                << ", " << s.callbacks << " callbacks\n";
        }
    }
    if (c.rateChanges > 0)
        out << "Sample rate changes: " << c.rateChanges << " (last " << JsonNumber(c.lastRateChange)
            << " Hz)\n";
    out << "Messages:";
    if (r.messages.empty())
        out << " none";
    for (std::size_t i = 0; i < r.messages.size(); ++i)
        out << (i == 0 ? " " : ", ") << r.messages[i].first << " " << r.messages[i].second;
    out << "\n";
    if (r.capturing) {
        out << "Capture: " << r.capturePath << ", " << r.captureChannels << " channels at " << r.captureRate
            << " Hz, " << r.captureFrames << " frames, " << r.captureDropped << " dropped\n";
    }
    if (!r.error.empty())
        out << "Error: " << r.error << "\n";
}

// Emits one JSON object with a fixed key order, and every key is present. An absent tone, capture
// or latency figure is written as null, and the error is an empty string when there was none.
// Microsecond figures are rounded to one decimal.
void PrintStreamJson(std::ostream& out, const StreamReport& r) {
    const StreamCounts& c = r.counts;
    const auto us = [](double value) { return Fixed(value, 1); };
    out << "{\n";
    out << "  \"driver\": " << JsonString(r.driver) << ",\n";
    out << "  \"name\": " << JsonString(r.name) << ",\n";
    out << "  \"rate\": " << JsonNumber(r.rate) << ",\n";
    out << "  \"bufferSize\": " << r.bufferSize << ",\n";
    out << "  \"timeInfo\": " << (r.timeInfo ? "true" : "false") << ",\n";
    out << "  \"deviceTiming\": " << (r.deviceTiming ? "true" : "false") << ",\n";
    out << "  \"inputs\": " << JsonList(r.inputs) << ",\n";
    out << "  \"outputs\": " << JsonList(r.outputs) << ",\n";
    out << "  \"latencies\": {\"input\": " << r.inputLatency << ", \"output\": " << r.outputLatency << "},\n";
    out << "  \"mode\": " << (r.toneHz ? "\"tone\"" : "\"copy\"") << ",\n";
    out << "  \"toneHz\": " << (r.toneHz ? JsonNumber(*r.toneHz) : "null") << ",\n";
    out << "  \"durationSeconds\": " << Fixed(r.durationSeconds, 3) << ",\n";
    out << "  \"interrupted\": " << (r.interrupted ? "true" : "false") << ",\n";
    out << "  \"callbacks\": " << c.callbacks << ",\n";
    out << "  \"continuity\": {\"steps\": " << c.positionSteps << ", \"gaps\": " << c.positionGaps
        << ", \"missedHalves\": " << c.missedHalves << ", \"repeats\": " << c.positionRepeats
        << ", \"irregular\": " << c.positionIrregular << ", \"positionErrors\": " << c.positionErrors
        << ", \"indexRepeats\": " << c.indexRepeats << "},\n";
    const std::vector<std::int32_t> silent = SilentInputs(r);
    out << "  \"inputsContinuous\": " << r.inputs.size() - silent.size() << ",\n";
    out << "  \"inputsWithSilentHalves\": " << JsonList(silent) << ",\n";
    out << "  \"period\": {\"intervals\": " << c.periods << ", \"nominalUs\": " << us(NominalPeriodUs(r))
        << ", \"meanDeviationUs\": " << us(MeanDeviationUs(c)) << ", \"stddevUs\": " << us(StddevUs(c))
        << ", \"maxDeviationUs\": " << us(c.periodMaxDeviationNs / 1000.0) << "},\n";
    out << "  \"latency\": {\"measured\": " << c.latencyMeasured << ", \"skipped\": " << c.latencySkipped
        << ", \"p50Us\": " << JsonOptionalUs(r.p50Us) << ", \"p99Us\": " << JsonOptionalUs(r.p99Us)
        << ", \"maxUs\": "
        << JsonOptionalUs(c.latencyMeasured > 0 ? static_cast<double>(c.latencyMaxNs) / 1000.0 : -1.0)
        << "},\n";
    out << "  \"resets\": {\"requested\": " << r.resetRequests << ", \"performed\": " << r.resetsPerformed
        << "},\n";
    out << "  \"sessions\": [";
    for (std::size_t i = 0; i < r.sessions.size(); ++i) {
        const SessionRecord& s = r.sessions[i];
        out << (i == 0 ? "" : ", ") << "{\"rate\": " << JsonNumber(s.rate)
            << ", \"bufferSize\": " << s.bufferSize << ", \"callbacks\": " << s.callbacks << "}";
    }
    out << "],\n";
    out << "  \"sampleRateChanges\": " << c.rateChanges << ",\n";
    // Messages become an object keyed by name, with the names taken from CollectMessages.
    out << "  \"messages\": {";
    for (std::size_t i = 0; i < r.messages.size(); ++i)
        out << (i == 0 ? "" : ", ") << JsonString(r.messages[i].first) << ": " << r.messages[i].second;
    out << "},\n";
    if (r.capturing) {
        out << "  \"capture\": {\"path\": " << JsonString(r.capturePath)
            << ", \"channels\": " << r.captureChannels << ", \"rate\": " << r.captureRate
            << ", \"frames\": " << r.captureFrames << ", \"droppedFrames\": " << r.captureDropped << "},\n";
    } else {
        out << "  \"capture\": null,\n";
    }
    out << "  \"error\": " << JsonString(r.error) << "\n";
    out << "}\n";
}

} // namespace asiohost
