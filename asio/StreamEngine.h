#pragma once
// What streams between start and stop, and watches for device changes.
//
// start creates the two buffer-switch events, hands them to the master
// device and starts a stream thread that waits for them. For every half the
// device completes, the thread reads the device position and the counter,
// calls the host's buffer switch and polls the device status, turning status
// changes into host messages. A second thread waits for the device-change
// event for the whole life of the driver object; when it fires, the host is
// asked to reset, the stream is stopped and the devices are closed for good.
//
// The loop allocates nothing and takes no lock. start, stop and the
// device-change thread's clean-up serialise on the control lock.
#include "AsioTypes.h"
#include "DriverState.h"

#include "Platform/Event.h"
#include "Platform/Thread.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>

class StreamEngine {
public:
    // stop(context) is the driver's stop method, which the device-change
    // thread calls on a running stream.
    using StopFunction = void (*)(void* context);
    StreamEngine(DriverState& state, StopFunction stop, void* context) noexcept;
    ~StreamEngine();
    StreamEngine(const StreamEngine&) = delete;
    StreamEngine& operator=(const StreamEngine&) = delete;

    // Held by start, stop and disposeBuffers, and by the device-change
    // thread while it closes the devices. Never taken by the stream thread.
    std::recursive_mutex& ControlLock() noexcept { return m_control; }

    // Ends the thread of an earlier stream that was never stopped (a second
    // start), then clears the sample position.
    void ResetPosition();
    // Called by start after its checks: true when the master accepted the
    // start request.
    bool StartStream();
    // Called by stop after it cleared the running flag, set the stopping
    // flag and asked the master to stop; also when there is no master.
    void StopStream();
    // The status poll after a buffer switch or from outputReady.
    void StatusPoll(std::int32_t bufferIndex) noexcept;
    // End of construction and destruction of the driver object.
    void StartDeviceChangeWatch();
    void StopDeviceChangeWatch();

    // The sample position and system time of the last buffer switch.
    void LastSwitch(ASIOSamples& position, ASIOTimeStamp& systemTime) const noexcept;

private:
    void StreamThread() noexcept;
    // One pass of the loop after the wait ended with waitResult.
    [[gnu::noinline]] void RunCycle(int waitResult) noexcept;
    void BufferSwitch(std::int32_t index) noexcept;
    void EndStreamThread();
    void DeviceChangeThread() noexcept;

    DriverState& m_state;
    StopFunction m_stop;
    void* m_stopContext;
    std::recursive_mutex m_control;

    // ---- The stream ----
    std::optional<Oryx::Platform::Event> m_events[2];
    Oryx::Platform::Event* m_waitSet[2] = {nullptr, nullptr};
    Oryx::Platform::Thread m_streamThread;
    std::atomic<bool> m_ready{false};
    // Owned by the stream thread while it runs.
    int m_expectedIndex = 1;
    std::int64_t m_devicePosition = 0;
    std::int64_t m_performanceCounter = 0;
    std::uint64_t m_samplePosition = 0;
    ASIOTime m_time{};

    // The last switch, for getSamplePosition on any thread: a sequence lock
    // over position (2 words) and system time (2 words).
    std::atomic<std::uint32_t> m_stampSequence{0};
    std::atomic<std::uint32_t> m_stamp[4] = {};
    void PublishStamp(std::uint64_t position, const ASIOTimeStamp& time) noexcept;

    // ---- Device changes ----
    std::optional<Oryx::Platform::Event> m_changeEvent;
    Oryx::Platform::Thread m_changeThread;
};
