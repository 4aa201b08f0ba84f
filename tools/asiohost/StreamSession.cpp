/*
 * Brings one driver up to a running stream and tears it down again, so a reset is answered by End
 * followed by another Begin. Begin queries the driver in a fixed order (init, channels, rate,
 * buffer size, channel types, device timing), opens the capture on the first pass and builds the
 * buffer list. It then arms the StreamMonitor singleton with the buffer addresses and settings,
 * and only after that calls start. End undoes these steps in reverse, guarded by the m_started and
 * m_buffersCreated flags, so it can follow a Begin that stopped partway. The capture stays open
 * across sessions and is closed separately.
 */
#include "StreamSession.h"

#include "DriverReport.h"
#include "common/Json.h"
#include "StreamMonitor.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace asiohost {

using tooljson::JsonNumber;
using tooljson::JsonString;

namespace {

// future selector "Dg03": the sample position and time stamp become the
// device's (its position and the time of its last buffer-switch signal).
constexpr std::int32_t kDeviceTimingSelector = 0x44673033;

// The capture ring holds this long of audio at least.
constexpr double kCaptureRingSeconds = 2.0;

} // namespace

// With no choice in the options, every channel 0..total-1 of the direction is taken, and a
// negative total gives none. Otherwise each chosen channel must be below total, and the list is
// copied as given, order included. For example, total 4 with no choice gives {0,1,2,3}.
bool StreamSession::ChooseChannels(bool isInput, std::int32_t total, std::string& error) {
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

// Asks the driver about each chosen channel, inputs first, and stops at the first failure. Every
// channel must be Int32LSB because the buffers are handed to the monitor as int32 halves.
bool StreamSession::CheckTypes(std::string& error) {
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

bool StreamSession::Begin(bool first, std::string& error) {
    // Each Begin starts from nothing: a previous session is stopped and its driver released before
    // a new one is created.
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
    // canSampleRate is asked first, so an unsupported rate gets its own message before
    // setSampleRate is tried.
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
    // The rate is read back even after it was set, and it must be positive because the capture
    // ring and the report are sized from it.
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
    // A size given in the options goes to createBuffers as it is; if the driver rejects it, the
    // createBuffers error shows the driver's minimum, maximum and granularity.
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
    // Device timing is on only when the driver answers the selector with ASE_SUCCESS. The monitor
    // learns of it through the setup.
    m_deviceTiming = asio.future(kDeviceTimingSelector, nullptr) == ASE_SUCCESS;

    // The capture file takes the first stream's inputs and rate for the
    // whole run.
    if (!m_options.wavPath.empty() && m_capture.Channels() == 0) {
        // The ring holds at least two seconds of frames, or eight buffers if that is more. At
        // 48000 Hz with 256 samples this is max(96000, 2048) = 96000 frames; at 8000 Hz with 4096
        // samples it is max(16000, 32768) = 32768.
        const auto ringFrames = static_cast<std::size_t>(
            std::max(m_rate * kCaptureRingSeconds, 8.0 * static_cast<double>(m_bufferSize)));
        if (!m_capture.Open(m_options.wavPath, static_cast<std::int32_t>(m_inputs.size()),
                            static_cast<std::int32_t>(std::lround(m_rate)), ringFrames, error))
            return false;
    }
    // After a reset, the WAV file keeps its first channel count, so a session with a different
    // number of inputs cannot go on capturing.
    if (m_capture.Channels() != 0 && m_capture.Channels() != static_cast<std::int32_t>(m_inputs.size())) {
        error = "the number of inputs changed; the WAV file cannot follow";
        return false;
    }

    // Inputs come first, then outputs. Within each direction the order matches m_inputs or
    // m_outputs, which the source indices below rely on.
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
    // Set only after success, so End disposes buffers only when the driver holds some.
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
        // Each channel has two halves that the driver alternates between. They are cast to int32
        // because CheckTypes admitted only Int32LSB.
        halves.halves[0] = static_cast<std::int32_t*>(info.buffers[0]);
        halves.halves[1] = static_cast<std::int32_t*>(info.buffers[1]);
        (info.isInput != ASIOFalse ? setup.inputs : setup.outputs).push_back(halves);
    }
    // Output n plays input n when that input was created.
    for (const std::int32_t channel : m_outputs) {
        // sources[k] is the position of output k's channel number within m_inputs, or -1 when that
        // input was not created. For example, inputs {0,2} and outputs {2,3} give sources {1,-1}.
        const auto it = std::find(m_inputs.begin(), m_inputs.end(), channel);
        setup.sources.push_back(it == m_inputs.end() ? -1 : static_cast<std::int32_t>(it - m_inputs.begin()));
    }
    // The monitor is armed before start, so the first callback already finds the buffers and
    // settings.
    monitor.Arm(std::move(setup));

    result = asio.start();
    if (result != ASE_OK) {
        error = "start failed: " + ResultName(result);
        return false;
    }
    m_started = true;
    return true;
}

// Stopping comes before disarming the monitor, and disarming before disposing the buffers, so
// callbacks end before the memory they use goes away. Every step is guarded or resets its flag, so
// a second End, or an End without a Begin, does nothing more.
void StreamSession::End() {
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

// Re-reads both latencies from the driver. When no driver is loaded, the last values stay.
void StreamSession::RefreshLatencies() {
    if (m_loaded.Get() != nullptr)
        m_loaded.Get()->getLatencies(&m_inputLatency, &m_outputLatency);
}

} // namespace asiohost
