#pragma once
// What streams between start and stop, and watches for device changes.
//
// start creates a stream: two buffer-switch events handed to the master
// device and a stream thread that waits for them. For every half the device
// completes, the thread reads the device position and the counter, calls
// the host's buffer switch and polls the device status, turning status
// changes into host messages. A second thread waits for the device-change
// event for the whole life of the driver object; when it fires, it stops the
// stream, closes the devices for good and then asks the host to reset.
//
// Threads and locks:
// - The control lock serialises the host's start, stop, createBuffers,
//   disposeBuffers and destruction with the device-change clean-up. Nobody
//   waits for a driver thread while holding it, so host code running on a
//   driver thread (inside a callback) may take it: every driver method may be
//   called from inside a callback. No host callback runs under it.
// - The stream is owned by the control lock's holder: taken out under the
//   lock, ended (joined, or abandoned, see DriverThreads.h) outside it.
// - The stream thread takes no lock in its loop and allocates nothing. After
//   every host callback it checks its link first: once its owner let go it
//   returns without touching the engine, which may be gone (a host that
//   released the driver inside the callback).
// - Host messages from the status poll are sent on the stream thread only;
//   the device-change thread sends its messages as its last act, after the
//   clean-up, with no lock held.
#include "AsioTypes.h"
#include "DriverState.h"
#include "DriverThreads.h"

#include "Platform/Event.h"

#include <atomic>
#include <cstdint>
#include <memory>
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

    std::recursive_mutex& ControlLock() noexcept { return m_control; }

    // True on the thread of the current stream.
    bool OnStreamThread() const noexcept;
    // True while a stream (a thread of the last start) exists.
    bool HasStream() const noexcept;

    // Clears the sample position. With the control lock held.
    void ResetPosition();
    // Called by start after its checks, with the control lock held and no
    // stream left (EndStream first): true when the master accepted the
    // start request.
    bool StartStream();
    // Ends the stream, if any, from any thread: waits for its thread unless
    // the thread is the caller or inside a host message. Takes the control
    // lock only to take the stream out; the caller must not hold it.
    void EndStream();
    // The status poll for outputReady on the stream thread (inside the
    // buffer switch). False when the host let go of the driver inside a
    // message: the caller returns at once.
    bool PollFromOutputReady(std::int32_t bufferIndex) noexcept;
    // End of construction and destruction of the driver object. Stopping
    // waits for the thread unless it is the caller or inside a message.
    void StartDeviceChangeWatch();
    void StopDeviceChangeWatch();

    // The sample position and system time of the last buffer switch.
    void LastSwitch(ASIOSamples& position, ASIOTimeStamp& systemTime) const noexcept;

private:
    // One start: its events and thread.
    struct Stream {
        std::optional<Oryx::Platform::Event> events[2];
        Oryx::Platform::Event* waitSet[2] = {nullptr, nullptr};
        Auralis::LinkedThread thread;
        std::atomic<bool> ready{false};
    };

    void StreamThread(Stream& stream, const std::shared_ptr<Auralis::ThreadLink>& link) noexcept;
    // One pass of the loop after the wait ended with waitResult; false when
    // the thread must return now.
    [[gnu::noinline]] bool RunCycle(Stream& stream, Auralis::ThreadLink& link, int waitResult) noexcept;
    bool BufferSwitch(Auralis::ThreadLink& link, std::int32_t index) noexcept;
    bool StatusPoll(Auralis::ThreadLink& link, std::int32_t bufferIndex) noexcept;
    static void EndStreamOf(std::unique_ptr<Stream> stream);
    void DeviceChangeThread(const std::shared_ptr<Auralis::ThreadLink>& link) noexcept;

    DriverState& m_state;
    StopFunction m_stop;
    void* m_stopContext;
    std::recursive_mutex m_control;

    // ---- The stream ----
    std::unique_ptr<Stream> m_stream; // under m_control
    // The link of m_stream's thread, for "is this the stream thread".
    std::atomic<const Auralis::ThreadLink*> m_streamLink{nullptr};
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
    Auralis::LinkedThread m_changeThread;
};
