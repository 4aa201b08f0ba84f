/*
 * Runs the stream command. RunStream parses the options and picks the named driver, or the first
 * registered one. It begins a StreamSession, then loops on the main thread until the duration
 * ends, a stop is requested, or resets fail. Each pass waits briefly on the stop request and
 * handles reset and latency-change flags raised by the callbacks through StreamMonitor. Reset
 * requests restart the session within a burst limit, and the progress line is redrawn. Afterwards
 * it ends the session, fills a StreamReport from the session and monitor, closes the capture and
 * prints text or JSON.
 */
#include "StreamCommand.h"

#include "DriverRegistry.h"
#include "common/Json.h"
#include "StreamCapture.h"
#include "StreamMonitor.h"
#include "StreamOptions.h"
#include "StreamReport.h"
#include "StreamSession.h"

#include "Platform/Clock.h"
#include "Platform/StopRequest.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <iostream>

namespace asiohost {

using tooljson::JsonNumber;
using tooljson::JsonString;

namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;
// Returned only when the options cannot be parsed; other failures give kExitFailure.
constexpr int kExitUsage = 2;

constexpr std::int64_t kNsPerSecond = 1'000'000'000;
// How often the main thread looks at the flags the callbacks raise.
constexpr std::int64_t kPollNs = 20'000'000;
// The progress line is redrawn at most twice a second.
constexpr std::int64_t kProgressNs = 500'000'000;
// A driver that asks for this many resets within the window is not served
// further: its requests would never end.
constexpr std::size_t kResetBurst = 5;
// For example, resets at 0, 1, 2, 3 and 4.5 s make five within 5 s, so the run stops instead of
// restarting.
constexpr std::int64_t kResetBurstWindowNs = 5 * kNsPerSecond;

// The live line on standard error, when that is a terminal.
class ProgressLine {
public:
    // Only a terminal gets the line, since its carriage-return redraws would litter a file or
    // pipe.
    ProgressLine() : m_enabled(Oryx::Platform::StandardErrorIsTerminal()) {}

    void Update(std::int64_t now, double elapsedSeconds, const StreamMonitor& monitor) {
        // The first update always draws; later ones wait kProgressNs since the last drawing.
        if (!m_enabled || (m_shown && now - m_last < kProgressNs))
            return;
        const StreamCounts counts = monitor.Counts();
        const double p50Us = monitor.LatencyQuantileUs(0.5);
        char text[160];
        char latency[32] = "-";
        if (p50Us >= 0.0)
            std::snprintf(latency, sizeof latency, "%.0f us", p50Us);
        // "\r\033[K" moves to the start of the line and erases it, so each update overwrites the
        // previous one.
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

} // namespace

int RunStream(const std::vector<std::string>& words) {
    StreamOptions options;
    std::string error;
    if (!ParseStreamOptions(words, options, error)) {
        std::cerr << "asiohost: stream: " << error << "\nTry 'asiohost stream --help'.\n";
        return kExitUsage;
    }
    const std::vector<RegisteredDriver> drivers = ListDrivers(&error);
    // A missing ASIO key leaves error empty and yields no drivers, which is reported below as no
    // drivers installed rather than as a registry error.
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

    Oryx::Platform::StopRequest stopRequest;
    StreamMonitor& monitor = StreamMonitor::Get();
    StreamSession session(options, *driver);
    if (!session.Begin(true, error)) {
        // The session is ended and the capture closed even after a failed start, so partly started
        // parts are undone before exiting.
        session.End();
        std::string ignored;
        session.CloseCapture(ignored);
        std::cerr << "asiohost: stream: " << driver->name << ": " << error << "\n";
        return kExitFailure;
    }

    StreamReport report;
    report.driver = driver->name;
    report.timeInfo = options.timeInfo;
    report.toneHz = options.toneHz;
    // Each entry records the callback count at its start; its own count is filled in as the
    // difference when it ends.
    report.sessions.push_back({session.BufferSize(), session.Rate(), 0, 0});
    ProgressLine progress;
    std::vector<std::int64_t> resetTimes;
    bool failed = false;
    const std::int64_t startNs = NowNs();
    // A duration of zero or less runs until a stop is requested.
    const auto durationNs = static_cast<std::int64_t>(options.durationSeconds * 1e9);
    for (;;) {
        const std::int64_t now = NowNs();
        if (durationNs > 0 && now - startNs >= durationNs)
            break;
        // Near the end the wait shrinks to the time left: with 5 ms remaining it waits 5 ms, not
        // 20.
        const std::int64_t wait = durationNs > 0 ? std::min(kPollNs, durationNs - (now - startNs)) : kPollNs;
        if (stopRequest.Wait(wait)) {
            report.interrupted = true;
            break;
        }
        if (monitor.TakeResetRequest()) {
            progress.Clear();
            std::cerr << "asiohost: stream: reset requested by the driver: restarting\n";
            // Closes the current session's callback count before the restart opens a new entry.
            report.sessions.back().callbacks =
                monitor.Counts().callbacks - report.sessions.back().callbacksAtStart;
            resetTimes.push_back(NowNs());
            // Compares the newest reset with the one kResetBurst - 1 resets before it; the list
            // only grows, so all earlier times stay available.
            if (resetTimes.size() >= kResetBurst &&
                resetTimes.back() - resetTimes[resetTimes.size() - kResetBurst] < kResetBurstWindowNs) {
                report.error = "the driver keeps asking for resets (" + std::to_string(kResetBurst) +
                               " within " + std::to_string(kResetBurstWindowNs / kNsPerSecond) + " s)";
                std::cerr << "asiohost: stream: " << report.error << "\n";
                failed = true;
                break;
            }
            if (!session.Begin(false, error)) {
                report.error = "reset failed: " + error;
                std::cerr << "asiohost: stream: " << driver->name << ": " << report.error << "\n";
                failed = true;
                break;
            }
            ++report.resetsPerformed;
            report.sessions.push_back({session.BufferSize(), session.Rate(), monitor.Counts().callbacks, 0});
            std::cerr << "asiohost: stream: restarted at " << JsonNumber(session.Rate())
                      << " Hz, buffer size " << session.BufferSize() << "\n";
        }
        if (monitor.TakeLatenciesChanged())
            session.RefreshLatencies();
        const std::int64_t after = NowNs();
        // Drawn after the flags are handled, with the time read again so the elapsed figure
        // includes any restart.
        progress.Update(after, static_cast<double>(after - startNs) / 1e9, monitor);
    }
    progress.Clear();
    const std::int64_t endNs = NowNs();
    // Ended before its fields are read, so the report shows the state the run finished in.
    session.End();

    report.name = session.DriverName();
    report.rate = session.Rate();
    report.bufferSize = session.BufferSize();
    report.deviceTiming = session.DeviceTiming();
    report.inputs = session.Inputs();
    report.outputs = session.Outputs();
    report.inputLatency = session.InputLatency();
    report.outputLatency = session.OutputLatency();
    report.durationSeconds = static_cast<double>(endNs - startNs) / 1e9;
    report.counts = monitor.Counts();
    report.p50Us = monitor.LatencyQuantileUs(0.5);
    report.p99Us = monitor.LatencyQuantileUs(0.99);
    // After a failure the last entry's count was already set when the reset arrived, so it is not
    // overwritten with callbacks counted later.
    if (!failed)
        report.sessions.back().callbacks = report.counts.callbacks - report.sessions.back().callbacksAtStart;
    // Counts both reset and buffer-size-change messages. resetsPerformed counts only the restarts
    // that succeeded.
    report.resetRequests =
        monitor.MessageCount(kAsioResetRequest) + monitor.MessageCount(kAsioBufferSizeChange);
    CollectMessages(report);
    if (session.Capturing()) {
        std::string captureError;
        if (!session.CloseCapture(captureError)) {
            std::cerr << "asiohost: stream: " << captureError << "\n";
            // A capture error is kept only when no earlier error was recorded, but it always makes
            // the exit code a failure.
            if (report.error.empty())
                report.error = captureError;
            failed = true;
        }
        report.capturing = true;
        report.capturePath = options.wavPath;
        report.captureChannels = session.Capture().Channels();
        report.captureRate = session.Capture().Rate();
        report.captureFrames = session.Capture().FramesWritten();
        report.captureDropped = session.Capture().FramesDropped();
    }
    if (options.json)
        PrintStreamJson(std::cout, report);
    else
        PrintStreamText(std::cout, report);
    std::cout.flush();
    return failed ? kExitFailure : kExitOk;
}

} // namespace asiohost
