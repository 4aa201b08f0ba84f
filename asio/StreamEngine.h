#pragma once
// What streams between start and stop, and watches for device changes.
//
// This is the minimal engine: StartStream creates the two buffer-switch
// events, hands them to the master device, marks the stream running and asks
// the master to start; StopStream marks the stream as ending, asks the
// master to let go of the events and closes them. There is no stream thread
// yet, so the host gets no buffer switches, the status poll does nothing and
// no device-change thread runs; the driver's methods already call every
// entry point at the place where the full engine needs it.
#include "DriverState.h"

#include "Platform/Event.h"

#include <cstdint>
#include <optional>

class StreamEngine {
public:
    explicit StreamEngine(DriverState& state) noexcept : m_state(state) {}
    StreamEngine(const StreamEngine&) = delete;
    StreamEngine& operator=(const StreamEngine&) = delete;

    // Called by start after its checks: true when the master accepted the
    // start request.
    bool StartStream();
    // Called by stop after it cleared the running flag, set the stopping
    // flag and asked the master to stop; also when there is no master.
    void StopStream();
    // The status poll after a buffer switch or from outputReady.
    void StatusPoll(std::int32_t bufferIndex);
    // End of construction and destruction of the driver object.
    void StartDeviceChangeWatch();
    void StopDeviceChangeWatch();

private:
    DriverState& m_state;
    // The buffer-switch events while a stream exists.
    std::optional<Oryx::Platform::Event> m_events[2];
};
