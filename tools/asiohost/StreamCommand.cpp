#include "StreamCommand.h"

#include "DriverRegistry.h"
#include "DriverReport.h"
#include "Json.h"
#include "LoadedDriver.h"
#include "StreamCapture.h"
#include "StreamMonitor.h"
#include "StreamOptions.h"

#include "Platform/Clock.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <numeric>
#include <optional>
#include <poll.h>
#include <pthread.h>
#include <sys/signalfd.h>
#include <unistd.h>

namespace asiohost {

namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

// future selector "Dg03": the sample position and time stamp become the
// device's (its position and the time of its last buffer-switch signal).
constexpr std::int32_t kDeviceTimingSelector = 0x44673033;

constexpr std::int64_t kNsPerSecond = 1'000'000'000;
// How often the main thread looks at the flags the callbacks raise.
constexpr std::int64_t kPollNs = 20'000'000;
constexpr std::int64_t kProgressNs = 500'000'000;
// A driver that asks for this many resets within the window is not served
// further: its requests would never end.
constexpr std::size_t kResetBurst = 5;
constexpr std::int64_t kResetBurstWindowNs = 5 * kNsPerSecond;
// The capture ring holds this long of audio at least.
constexpr double kCaptureRingSeconds = 2.0;

// SIGINT and SIGTERM stay blocked for the whole run, so that every thread
// started meanwhile (the driver's, the capture writer) inherits the block;
// the main thread reads them from a signal descriptor while it waits. No
// handler runs, so no thread is interrupted.
class StopSignals {
public:
    StopSignals() {
        sigemptyset(&m_set);
        sigaddset(&m_set, SIGINT);
        sigaddset(&m_set, SIGTERM);
        pthread_sigmask(SIG_BLOCK, &m_set, &m_oldMask);
        m_fd = signalfd(-1, &m_set, SFD_CLOEXEC | SFD_NONBLOCK);
    }
    ~StopSignals() {
        if (m_fd >= 0) {
            // Signals that came after the first are taken here too, not by
            // their default action once unblocked.
            signalfd_siginfo info{};
            while (read(m_fd, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
            }
            close(m_fd);
        }
        pthread_sigmask(SIG_SETMASK, &m_oldMask, nullptr);
    }
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // Waits up to ns; true once a stop signal has arrived.
    bool Wait(std::int64_t ns) {
        if (m_stopped)
            return true;
        pollfd fd{m_fd, POLLIN, 0};
        const int ready = poll(&fd, m_fd >= 0 ? 1 : 0, static_cast<int>((ns + 999'999) / 1'000'000));
        signalfd_siginfo info{};
        if (ready > 0 && read(m_fd, &info, sizeof info) == static_cast<ssize_t>(sizeof info))
            m_stopped = true;
        return m_stopped;
    }

private:
    sigset_t m_set{};
    sigset_t m_oldMask{};
    int m_fd = -1;
    bool m_stopped = false;
};

// The live line on standard error, when that is a terminal.
class ProgressLine {
public:
    ProgressLine() : m_enabled(isatty(STDERR_FILENO) == 1) {}

    void Update(std::int64_t now, double elapsedSeconds, const StreamMonitor& monitor) {
        if (!m_enabled || (m_shown && now - m_last < kProgressNs))
            return;
        const StreamCounts counts = monitor.Counts();
        const double p50Us = monitor.LatencyQuantileUs(0.5);
        char text[160];
        char latency[32] = "-";
        if (p50Us >= 0.0)
            std::snprintf(latency, sizeof latency, "%.0f us", p50Us);
        std::snprintf(text, sizeof text,
                      "\r\033[K%8.1f s  callbacks %lld  missed halves %lld  latency p50 %s", elapsedSeconds,
                      static_cast<long long>(counts.callbacks), static_cast<long long>(counts.missedHalves),
                      latency);
        std::cerr << text << std::flush;
        m_shown = true;
        m_last = now;
    }
    // Ends the line, before other output or at the end.
    void Clear() {
        if (m_shown)
            std::cerr << "\r\033[K" << std::flush;
        m_shown = false;
    }

private:
    bool m_enabled;
    bool m_shown = false;
    std::int64_t m_last = 0;
};

std::int64_t NowNs() {
    return Oryx::Platform::GetMonotonicNs();
}

template <std::size_t N> std::string FieldText(const char (&field)[N]) {
    return std::string(field, static_cast<std::size_t>(std::find(field, field + N, '\0') - field));
}

std::string ListText(const std::vector<std::int32_t>& channels) {
    if (channels.empty())
        return "none";
    std::string text;
    // Runs of consecutive channels as ranges.
    for (std::size_t i = 0; i < channels.size();) {
        std::size_t j = i;
        while (j + 1 < channels.size() && channels[j + 1] == channels[j] + 1)
            ++j;
        text += (text.empty() ? "" : ",") + std::to_string(channels[i]);
        if (j > i)
            text += "-" + std::to_string(channels[j]);
        i = j + 1;
    }
    return text;
}

struct SessionRecord {
    std::int32_t bufferSize = 0;
    double rate = 0.0;
    std::int64_t callbacksAtStart = 0;
    std::int64_t callbacks = 0;
};

// One driver, from creation to release, streaming the chosen channels.
class StreamHost {
public:
    StreamHost(const StreamOptions& options, const RegisteredDriver& driver)
        : m_options(options), m_driver(driver) {}
    ~StreamHost() { End(); }
    StreamHost(const StreamHost&) = delete;
    StreamHost& operator=(const StreamHost&) = delete;

    // Creates and initialises the driver, creates the buffers and starts.
    // The first time the rate and buffer size of the options apply, later
    // (after a reset) the driver's current rate and preferred size.
    bool Begin(bool first, std::string& error);
    // Stops, disposes the buffers and releases the driver.
    void End();
    void RefreshLatencies();
    // Closes the capture; false, with error, when writing failed.
    bool CloseCapture(std::string& error) { return m_capture.Close(error); }

    const std::string& DriverName() const { return m_driverName; }
    double Rate() const { return m_rate; }
    std::int32_t BufferSize() const { return m_bufferSize; }
    bool DeviceTiming() const { return m_deviceTiming; }
    const std::vector<std::int32_t>& Inputs() const { return m_inputs; }
    const std::vector<std::int32_t>& Outputs() const { return m_outputs; }
    std::int32_t InputLatency() const { return m_inputLatency; }
    std::int32_t OutputLatency() const { return m_outputLatency; }
    bool Capturing() const { return !m_options.wavPath.empty(); }
    const StreamCapture& Capture() const { return m_capture; }

private:
    bool ChooseChannels(bool isInput, std::int32_t total, std::string& error);
    bool CheckTypes(std::string& error);

    const StreamOptions& m_options;
    const RegisteredDriver& m_driver;
    LoadedDriver m_loaded;
    bool m_buffersCreated = false;
    bool m_started = false;
    std::vector<ASIOBufferInfo> m_infos;
    StreamCapture m_capture;

    std::string m_driverName;
    double m_rate = 0.0;
    std::int32_t m_bufferSize = 0;
    bool m_deviceTiming = false;
    std::vector<std::int32_t> m_inputs;
    std::vector<std::int32_t> m_outputs;
    std::int32_t m_inputLatency = 0;
    std::int32_t m_outputLatency = 0;
};

bool StreamHost::ChooseChannels(bool isInput, std::int32_t total, std::string& error) {
    const auto& chosen = isInput ? m_options.inputs : m_options.outputs;
    std::vector<std::int32_t>& channels = isInput ? m_inputs : m_outputs;
    const char* kind = isInput ? "input" : "output";
    if (!chosen) {
        channels.resize(static_cast<std::size_t>(std::max(total, 0)));
        std::iota(channels.begin(), channels.end(), 0);
        return true;
    }
    for (const std::int32_t channel : *chosen) {
        if (channel >= total) {
            error = std::string(kind) + " " + std::to_string(channel) + " does not exist (the driver has " +
                    std::to_string(total) + " " + kind + "s)";
            return false;
        }
    }
    channels = *chosen;
    return true;
}

bool StreamHost::CheckTypes(std::string& error) {
    IASIO& asio = *m_loaded.Get();
    for (const bool isInput : {true, false}) {
        for (const std::int32_t channel : isInput ? m_inputs : m_outputs) {
            ASIOChannelInfo info{};
            info.channel = channel;
            info.isInput = isInput ? ASIOTrue : ASIOFalse;
            const ASIOError result = asio.getChannelInfo(&info);
            if (result != ASE_OK) {
                error = std::string("getChannelInfo(") + (isInput ? "input " : "output ") +
                        std::to_string(channel) + ") failed: " + ResultName(result);
                return false;
            }
            if (info.type != ASIOSTInt32LSB) {
                error = std::string(isInput ? "input " : "output ") + std::to_string(channel) +
                        " has sample type " + SampleTypeName(info.type) + "; asiohost streams Int32LSB only";
                return false;
            }
        }
    }
    return true;
}

bool StreamHost::Begin(bool first, std::string& error) {
    End();
    if (!m_loaded.Create(m_driver, error))
        return false;
    IASIO& asio = *m_loaded.Get();
    if (asio.init(nullptr) == ASIOFalse) {
        char text[128] = {};
        asio.getErrorMessage(text);
        error = "init failed: " + FieldText(text);
        return false;
    }
    char name[32] = {};
    asio.getDriverName(name);
    m_driverName = FieldText(name);

    std::int32_t totalInputs = 0;
    std::int32_t totalOutputs = 0;
    ASIOError result = asio.getChannels(&totalInputs, &totalOutputs);
    if (result != ASE_OK) {
        error = "getChannels failed: " + ResultName(result);
        return false;
    }
    if (first && m_options.rate) {
        if (asio.canSampleRate(*m_options.rate) != ASE_OK) {
            error = "the driver cannot run at " + JsonNumber(*m_options.rate) + " Hz";
            return false;
        }
        result = asio.setSampleRate(*m_options.rate);
        if (result != ASE_OK) {
            error = "setSampleRate(" + JsonNumber(*m_options.rate) + ") failed: " + ResultName(result);
            return false;
        }
    }
    result = asio.getSampleRate(&m_rate);
    if (result != ASE_OK || !(m_rate > 0.0)) {
        error = "getSampleRate failed: " + ResultName(result);
        return false;
    }
    std::int32_t minimum = 0;
    std::int32_t maximum = 0;
    std::int32_t preferred = 0;
    std::int32_t granularity = 0;
    result = asio.getBufferSize(&minimum, &maximum, &preferred, &granularity);
    if (result != ASE_OK) {
        error = "getBufferSize failed: " + ResultName(result);
        return false;
    }
    m_bufferSize = first && m_options.bufferSize ? *m_options.bufferSize : preferred;
    if (m_bufferSize <= 0) {
        error = "the driver prefers no usable buffer size (" + std::to_string(m_bufferSize) + ")";
        return false;
    }
    if (!ChooseChannels(true, totalInputs, error) || !ChooseChannels(false, totalOutputs, error))
        return false;
    if (m_inputs.empty() && m_outputs.empty()) {
        error = "the driver has no channels to stream";
        return false;
    }
    if (!m_options.wavPath.empty() && m_inputs.empty()) {
        error = "--wav: the driver has no inputs";
        return false;
    }
    if (!CheckTypes(error))
        return false;
    m_deviceTiming = asio.future(kDeviceTimingSelector, nullptr) == ASE_SUCCESS;

    // The capture file takes the first stream's inputs and rate for the
    // whole run.
    if (!m_options.wavPath.empty() && m_capture.Channels() == 0) {
        const auto ringFrames = static_cast<std::size_t>(
            std::max(m_rate * kCaptureRingSeconds, 8.0 * static_cast<double>(m_bufferSize)));
        if (!m_capture.Open(m_options.wavPath, static_cast<std::int32_t>(m_inputs.size()),
                            static_cast<std::int32_t>(std::lround(m_rate)), ringFrames, error))
            return false;
    }
    if (m_capture.Channels() != 0 && m_capture.Channels() != static_cast<std::int32_t>(m_inputs.size())) {
        error = "the number of inputs changed; the WAV file cannot follow";
        return false;
    }

    m_infos.clear();
    for (const bool isInput : {true, false}) {
        for (const std::int32_t channel : isInput ? m_inputs : m_outputs) {
            ASIOBufferInfo info{};
            info.isInput = isInput ? ASIOTrue : ASIOFalse;
            info.channelNum = channel;
            m_infos.push_back(info);
        }
    }
    StreamMonitor& monitor = StreamMonitor::Get();
    monitor.SetTimeInfo(m_options.timeInfo);
    // Requests about the driver that is being replaced are answered by this
    // new start.
    monitor.TakeResetRequest();
    result = asio.createBuffers(m_infos.data(), static_cast<std::int32_t>(m_infos.size()), m_bufferSize,
                                StreamMonitor::Callbacks());
    if (result != ASE_OK) {
        error = "createBuffers (" + std::to_string(m_infos.size()) + " channels, buffer size " +
                std::to_string(m_bufferSize) + ") failed: " + ResultName(result) + " (buffer sizes " +
                std::to_string(minimum) + " to " + std::to_string(maximum) + ", granularity " +
                std::to_string(granularity) + ")";
        return false;
    }
    m_buffersCreated = true;
    RefreshLatencies();

    StreamSetup setup;
    setup.driver = &asio;
    setup.bufferSize = m_bufferSize;
    setup.rate = m_rate;
    setup.deviceTiming = m_deviceTiming;
    setup.toneHz = m_options.toneHz;
    setup.capture = m_capture.Channels() != 0 ? &m_capture : nullptr;
    for (const ASIOBufferInfo& info : m_infos) {
        ChannelHalves halves;
        halves.halves[0] = static_cast<std::int32_t*>(info.buffers[0]);
        halves.halves[1] = static_cast<std::int32_t*>(info.buffers[1]);
        (info.isInput != ASIOFalse ? setup.inputs : setup.outputs).push_back(halves);
    }
    // Output n plays input n when that input was created.
    for (const std::int32_t channel : m_outputs) {
        const auto it = std::find(m_inputs.begin(), m_inputs.end(), channel);
        setup.sources.push_back(it == m_inputs.end() ? -1 : static_cast<std::int32_t>(it - m_inputs.begin()));
    }
    monitor.Arm(std::move(setup));

    result = asio.start();
    if (result != ASE_OK) {
        error = "start failed: " + ResultName(result);
        return false;
    }
    m_started = true;
    return true;
}

void StreamHost::End() {
    IASIO* asio = m_loaded.Get();
    if (asio != nullptr && m_started)
        asio->stop();
    m_started = false;
    StreamMonitor::Get().Disarm();
    if (asio != nullptr && m_buffersCreated)
        asio->disposeBuffers();
    m_buffersCreated = false;
    m_loaded.Close();
}

void StreamHost::RefreshLatencies() {
    if (m_loaded.Get() != nullptr)
        m_loaded.Get()->getLatencies(&m_inputLatency, &m_outputLatency);
}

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

double NominalPeriodUs(const StreamReport& r) {
    return r.rate > 0.0 ? r.bufferSize * 1e6 / r.rate : 0.0;
}

double MeanDeviationUs(const StreamCounts& c) {
    return c.periods > 0 ? c.periodDeviationSumNs / static_cast<double>(c.periods) / 1000.0 : 0.0;
}

double StddevUs(const StreamCounts& c) {
    if (c.periods == 0)
        return 0.0;
    const double n = static_cast<double>(c.periods);
    const double mean = c.periodDeviationSumNs / n;
    return std::sqrt(std::max(0.0, c.periodDeviationSquaresNs / n - mean * mean)) / 1000.0;
}

std::string Fixed(double value, int decimals) {
    char text[48];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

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
    out << "Period: nominal " << Fixed(NominalPeriodUs(r), 1) << " us, mean deviation "
        << Fixed(MeanDeviationUs(c), 1) << " us, stddev " << Fixed(StddevUs(c), 1) << " us, max deviation "
        << Fixed(c.periodMaxDeviationNs / 1000.0, 1) << " us\n";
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

// Microseconds to a tenth, or null for no value.
std::string JsonOptionalUs(double us) {
    return us >= 0.0 ? Fixed(us, 1) : "null";
}

std::string JsonList(const std::vector<std::int32_t>& values) {
    std::string text = "[";
    for (std::size_t i = 0; i < values.size(); ++i)
        text += (i == 0 ? "" : ", ") + std::to_string(values[i]);
    return text + "]";
}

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

} // namespace

int RunStream(const std::vector<std::string>& words) {
    StreamOptions options;
    std::string error;
    if (!ParseStreamOptions(words, options, error)) {
        std::cerr << "asiohost: stream: " << error << "\nTry 'asiohost stream --help'.\n";
        return kExitUsage;
    }
    if (!options.wavPath.empty() && !StreamCapture::Available()) {
        std::cerr
            << "asiohost: stream: --wav: this asiohost was built without WAV capture (no libsndfile for "
               "its architecture)\n";
        return kExitFailure;
    }
    const std::vector<RegisteredDriver> drivers = ListDrivers(&error);
    if (!error.empty()) {
        std::cerr << "asiohost: stream: cannot read the registry: " << error << "\n";
        return kExitFailure;
    }
    const RegisteredDriver* driver = nullptr;
    if (options.driver.empty()) {
        if (drivers.empty()) {
            std::cerr << "asiohost: stream: no ASIO drivers installed\n";
            return kExitFailure;
        }
        driver = &drivers.front();
    } else {
        driver = FindDriver(drivers, options.driver);
        if (driver == nullptr) {
            std::cerr << "asiohost: stream: no ASIO driver \"" << options.driver << "\"\n";
            return kExitFailure;
        }
    }

    StopSignals signals;
    StreamMonitor& monitor = StreamMonitor::Get();
    StreamHost host(options, *driver);
    if (!host.Begin(true, error)) {
        host.End();
        std::string ignored;
        host.CloseCapture(ignored);
        std::cerr << "asiohost: stream: " << driver->name << ": " << error << "\n";
        return kExitFailure;
    }

    StreamReport report;
    report.driver = driver->name;
    report.timeInfo = options.timeInfo;
    report.toneHz = options.toneHz;
    report.sessions.push_back({host.BufferSize(), host.Rate(), 0, 0});
    ProgressLine progress;
    std::vector<std::int64_t> resetTimes;
    bool failed = false;
    const std::int64_t startNs = NowNs();
    const auto durationNs = static_cast<std::int64_t>(options.durationSeconds * 1e9);
    for (;;) {
        const std::int64_t now = NowNs();
        if (durationNs > 0 && now - startNs >= durationNs)
            break;
        const std::int64_t wait = durationNs > 0 ? std::min(kPollNs, durationNs - (now - startNs)) : kPollNs;
        if (signals.Wait(wait)) {
            report.interrupted = true;
            break;
        }
        if (monitor.TakeResetRequest()) {
            progress.Clear();
            std::cerr << "asiohost: stream: reset requested by the driver: restarting\n";
            report.sessions.back().callbacks =
                monitor.Counts().callbacks - report.sessions.back().callbacksAtStart;
            resetTimes.push_back(NowNs());
            if (resetTimes.size() >= kResetBurst &&
                resetTimes.back() - resetTimes[resetTimes.size() - kResetBurst] < kResetBurstWindowNs) {
                report.error = "the driver keeps asking for resets (" + std::to_string(kResetBurst) +
                               " within " + std::to_string(kResetBurstWindowNs / kNsPerSecond) + " s)";
                std::cerr << "asiohost: stream: " << report.error << "\n";
                failed = true;
                break;
            }
            if (!host.Begin(false, error)) {
                report.error = "reset failed: " + error;
                std::cerr << "asiohost: stream: " << driver->name << ": " << report.error << "\n";
                failed = true;
                break;
            }
            ++report.resetsPerformed;
            report.sessions.push_back({host.BufferSize(), host.Rate(), monitor.Counts().callbacks, 0});
            std::cerr << "asiohost: stream: restarted at " << JsonNumber(host.Rate()) << " Hz, buffer size "
                      << host.BufferSize() << "\n";
        }
        if (monitor.TakeLatenciesChanged())
            host.RefreshLatencies();
        const std::int64_t after = NowNs();
        progress.Update(after, static_cast<double>(after - startNs) / 1e9, monitor);
    }
    progress.Clear();
    const std::int64_t endNs = NowNs();
    host.End();

    report.name = host.DriverName();
    report.rate = host.Rate();
    report.bufferSize = host.BufferSize();
    report.deviceTiming = host.DeviceTiming();
    report.inputs = host.Inputs();
    report.outputs = host.Outputs();
    report.inputLatency = host.InputLatency();
    report.outputLatency = host.OutputLatency();
    report.durationSeconds = static_cast<double>(endNs - startNs) / 1e9;
    report.counts = monitor.Counts();
    report.p50Us = monitor.LatencyQuantileUs(0.5);
    report.p99Us = monitor.LatencyQuantileUs(0.99);
    if (!failed)
        report.sessions.back().callbacks = report.counts.callbacks - report.sessions.back().callbacksAtStart;
    report.resetRequests =
        monitor.MessageCount(kAsioResetRequest) + monitor.MessageCount(kAsioBufferSizeChange);
    CollectMessages(report);
    if (host.Capturing()) {
        std::string captureError;
        if (!host.CloseCapture(captureError)) {
            std::cerr << "asiohost: stream: " << captureError << "\n";
            if (report.error.empty())
                report.error = captureError;
            failed = true;
        }
        report.capturing = true;
        report.capturePath = options.wavPath;
        report.captureChannels = host.Capture().Channels();
        report.captureRate = host.Capture().Rate();
        report.captureFrames = host.Capture().FramesWritten();
        report.captureDropped = host.Capture().FramesDropped();
    }
    if (options.json)
        PrintStreamJson(std::cout, report);
    else
        PrintStreamText(std::cout, report);
    std::cout.flush();
    return failed ? kExitFailure : kExitOk;
}

} // namespace asiohost
