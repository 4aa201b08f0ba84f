#pragma once
// The driver side of `asiohost stream`: one driver session, begun again
// after a reset.
#include "DriverRegistry.h"
#include "IAsio.h"
#include "LoadedDriver.h"
#include "StreamCapture.h"
#include "StreamOptions.h"

#include <cstdint>
#include <string>
#include <vector>

namespace asiohost {

// One driver, from creation to release, streaming the chosen channels.
class StreamSession {
public:
    StreamSession(const StreamOptions& options, const RegisteredDriver& driver)
        : m_options(options), m_driver(driver) {}
    ~StreamSession() { End(); }
    StreamSession(const StreamSession&) = delete;
    StreamSession& operator=(const StreamSession&) = delete;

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

} // namespace asiohost
