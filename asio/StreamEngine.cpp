/*
 * Runs the stream thread that turns the master device's two buffer-switch events into host buffer
 * switches, and the thread that reacts once to a device change. StartStream hands both events to
 * the device, starts the thread, waits until it reports ready and only then publishes the stream.
 * For each signalled event, RunCycle reads the device position and counter, and BufferSwitch
 * advances the sample position, publishes it through a sequence lock for LastSwitch and calls the
 * host. StatusPoll then reports the buffer index to the device or turns changed status bits into
 * host messages. EndStream and StopDeviceChangeWatch wake their threads by setting the events and
 * end them through the thread link.
 */
#include "StreamEngine.h"

#include "KernelRequests.h"
#include "StreamThreadClass.h"

#include "Platform/Clock.h"

#include <cmath>

namespace {

using Oryx::Platform::Event;
using Oryx::Platform::WaitAny;

// Host messages of the private status bits.
constexpr std::int32_t kMessageStatus40 = 208;
constexpr std::int32_t kMessageStatus80 = 209;
constexpr std::int32_t kMessageStatus01 = 201;
constexpr std::int32_t kMessageStatus02 = 204;
constexpr std::int32_t kMessageStatus04 = 205;
constexpr std::int32_t kMessageStatus08 = 206;
constexpr std::int32_t kMessageDeviceChanged = 207;

// The millisecond tick as nanoseconds in two words, the way the system
// time of a buffer switch is kept.
ASIOTimeStamp SystemTimeNs() noexcept {
    // Worked example: 5000 ms gives 5,000,000,000 ns, so hi is 1 and lo is 5,000,000,000 -
    // 4,294,967,296 = 705,032,704.
    const double ns = static_cast<double>(Oryx::Platform::GetTickCountMs()) * 1000000.0;
    const double hi = std::trunc(ns * (1.0 / 4294967296.0));
    ASIOTimeStamp stamp{};
    stamp.hi = static_cast<std::uint32_t>(hi);
    stamp.lo = static_cast<std::uint32_t>(ns - hi * 4294967296.0);
    return stamp;
}

// A host that registered no callbacks, or no message callback, gets no message and no error.
void SendMessage(const ASIOCallbacks* callbacks, std::int32_t selector) noexcept {
    if (callbacks != nullptr && callbacks->asioMessage != nullptr)
        callbacks->asioMessage(selector, 0, nullptr, nullptr);
}

} // namespace

StreamEngine::StreamEngine(DriverState& state, StopFunction stop, void* context) noexcept
    : m_state(state), m_stop(stop), m_stopContext(context) {}

// The stream ends before the change watch, so its thread is gone before the watch clears the
// devices' change events.
StreamEngine::~StreamEngine() {
    // The driver ends both threads before it goes; these are the ends of
    // last resort, which must not leave a thread behind on freed memory.
    EndStream();
    StopDeviceChangeWatch();
}

void StreamEngine::PublishStamp(std::uint64_t position, const ASIOTimeStamp& time) noexcept {
    std::uint32_t words[4];
    SplitWords(position, words[0], words[1]);
    words[2] = time.hi;
    words[3] = time.lo;
    // Sequence lock writer: an odd count marks a write in progress. Going from 4 to 5, writing the
    // four words and then storing 6 lets a reader tell a torn read from a whole one.
    const std::uint32_t sequence = m_stampSequence.load(std::memory_order_relaxed);
    m_stampSequence.store(sequence + 1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    for (int i = 0; i < 4; ++i)
        m_stamp[i].store(words[i], std::memory_order_relaxed);
    m_stampSequence.store(sequence + 2, std::memory_order_release);
}

void StreamEngine::LastSwitch(ASIOSamples& position, ASIOTimeStamp& systemTime) const noexcept {
    std::uint32_t words[4];
    for (;;) {
        const std::uint32_t before = m_stampSequence.load(std::memory_order_acquire);
        for (int i = 0; i < 4; ++i)
            words[i] = m_stamp[i].load(std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_acquire);
        // The copy is kept only if the count was even (no write in progress) and unchanged across
        // the reads; otherwise the reader yields and tries again.
        if ((before & 1u) == 0 && m_stampSequence.load(std::memory_order_relaxed) == before)
            break;
        Oryx::Platform::YieldThread();
    }
    position.hi = words[0];
    position.lo = words[1];
    systemTime.hi = words[2];
    systemTime.lo = words[3];
}

bool StreamEngine::OnStreamThread() const noexcept {
    return Auralis::IsCurrentThread(m_streamLink.load(std::memory_order_acquire));
}

bool StreamEngine::HasStream() const noexcept {
    return m_streamLink.load(std::memory_order_acquire) != nullptr;
}

void StreamEngine::ResetPosition() {
    const std::lock_guard lock(m_control);
    m_samplePosition = 0;
    ASIOSamples unusedPosition{};
    ASIOTimeStamp time{};
    // The system time of the last switch is kept and only the position is set to zero, so
    // LastSwitch returns position 0 with the old time until the next switch.
    LastSwitch(unusedPosition, time);
    PublishStamp(0, time);
}

bool StreamEngine::StartStream() {
    const std::lock_guard lock(m_control);
    if (m_stream)
        return false;
    // Threads of earlier streams that were let go and have ended since.
    Auralis::ReapOrphans(0);
    // Both flags are cleared before the thread exists, so the thread does not run a cycle or see a
    // stale exit while it is still starting.
    m_state.running.store(false);
    m_state.exit.store(false);
    auto stream = std::make_unique<Stream>();
    for (auto& event : stream->events)
        event.emplace(false);
    // If either event could not be created, the stream is dropped before anything reaches the
    // device.
    if (!stream->events[0]->IsValid() || !stream->events[1]->IsValid())
        return false;
    stream->waitSet[0] = &*stream->events[0];
    stream->waitSet[1] = &*stream->events[1];
    Ks::BufferSwitchEvents events{};
    events.events[0] = Oryx::Platform::DeviceEventHandle(*stream->events[0]);
    events.events[1] = Oryx::Platform::DeviceEventHandle(*stream->events[1]);
    KernelRequests::WriteBufferSwitchEvents(m_state.MasterHandle(), events);

    // The thread's own copy of the time record, as createBuffers set it up.
    m_time = m_state.asioTime;
    // The first completion is expected on event 1; RunCycle flips this after every pass.
    m_expectedIndex = 1;
    Stream& started = *stream;
    if (!started.thread.thread->Start([this, &started, link = started.thread.link] { StreamThread(started, link); }))
        return false;
    // Spinning here ensures the thread has read its starting device position before the stream is
    // published and streaming starts.
    while (!started.ready.load(std::memory_order_acquire))
        Oryx::Platform::YieldThread();
    m_stream = std::move(stream);
    // The link is published only after m_stream is set, so OnStreamThread and PollFromOutputReady
    // never see a thread whose stream is not recorded.
    m_streamLink.store(started.thread.link.get(), std::memory_order_release);

    // Clearing the last bits lets the first status read of this stream report any bits that are
    // set, even if they equal those of an earlier stream.
    m_state.lastStatusBits.store(0, std::memory_order_relaxed);
    // running is set before the device is told to start, so the first event the device signals
    // already runs a cycle.
    m_state.running.store(true);
    return KernelRequests::StartStreaming(m_state.MasterHandle());
}

void StreamEngine::EndStream() {
    std::unique_ptr<Stream> stream;
    {
        const std::lock_guard lock(m_control);
        // exit is set even when there is no stream, and the master is prepared only when there is
        // one.
        m_state.exit.store(true);
        if (m_stream) {
            KernelRequests::Prepare(m_state.MasterHandle());
            stream = std::move(m_stream);
            m_streamLink.store(nullptr, std::memory_order_release);
        }
    }
    // The thread is ended outside the control lock, because host code on that thread may take the
    // lock inside a callback.
    EndStreamOf(std::move(stream));
    // Threads of earlier streams let go from their own callbacks.
    Auralis::ReapOrphans(0);
}

void StreamEngine::EndStreamOf(std::unique_ptr<Stream> stream) {
    if (!stream)
        return;
    // Setting both events wakes a thread blocked in WaitAny, so it can see that its link is no
    // longer running and leave the loop.
    Auralis::EndLinkedThread(stream->thread, [&stream] {
        stream->events[0]->Set();
        stream->events[1]->Set();
    });
    // An abandoned thread touches neither the events nor the engine again.
}

void StreamEngine::StreamThread(Stream& stream, const std::shared_ptr<Auralis::ThreadLink>& link) noexcept {
    // Holds the link for as long as the thread runs, whatever its owner does.
    const std::shared_ptr<Auralis::ThreadLink> own = link;
    Auralis::EnterDriverThread(own.get());
    Oryx::Platform::SetCurrentThreadName("Auralis stream");
    StreamThreadClass::Enter();
    Ks::Position position{};
    if (KernelRequests::ReadPosition(m_state.MasterHandle(), position))
        m_devicePosition = position.samplePosition;
    // Release pairs with StartStream's acquire spin, making m_devicePosition visible before
    // StartStream goes on.
    stream.ready.store(true, std::memory_order_release);

    for (;;) {
        const int waitResult = WaitAny(stream.waitSet, 2, Oryx::Platform::kInfinite);
        // The link is checked before anything else after the wait, because the wake may come from
        // EndStreamOf after the owner has let go.
        if (!own->IsRunning())
            break;
        // While running is false a wake is only consumed, with no host call and no position read.
        if (m_state.running.load() && !RunCycle(stream, *own, waitResult))
            break;
    }
    StreamThreadClass::Leave();
    Auralis::EnterDriverThread(nullptr);
}

bool StreamEngine::RunCycle(Stream& stream, Auralis::ThreadLink& link, int waitResult) noexcept {
    // Any result other than event 0 or 1 (such as a failed wait) is treated as the expected half.
    int signalled = waitResult == 0 || waitResult == 1 ? waitResult : m_expectedIndex;
    // TryWait consumes the expected event if it is signalled as well, so re-setting the other
    // event ensures that half is not lost.
    if (signalled != m_expectedIndex && stream.waitSet[m_expectedIndex]->TryWait()) {
        // Both halves are due: the expected one runs now, the other one on
        // the next pass.
        stream.waitSet[signalled]->Set();
        signalled = m_expectedIndex;
    }
    // Worked example: expected is 1 and event 1 fires, so expected becomes 0 and the host gets
    // index 0. Event 0 then fires, expected becomes 1 and the host gets index 1.
    m_expectedIndex = signalled == 0 ? 1 : 0;
    Ks::Position position{};
    if (KernelRequests::ReadPosition(m_state.MasterHandle(), position))
        m_devicePosition = position.samplePosition;
    m_performanceCounter = Oryx::Platform::GetPerformanceCounter();
    return BufferSwitch(link, signalled == 0 ? 1 : 0);
}

bool StreamEngine::BufferSwitch(Auralis::ThreadLink& link, std::int32_t index) noexcept {
    const ASIOCallbacks* callbacks = m_state.callbacks.load();
    if (m_state.running.load() && callbacks != nullptr) {
        m_state.lastBufferIndex.store(index, std::memory_order_relaxed);
        const ASIOTimeStamp systemTime = SystemTimeNs();
        // The position is advanced before the callback, so with a buffer size of 256 the first
        // switch after a reset reports 256.
        m_samplePosition += static_cast<std::uint64_t>(m_state.bufferSize.load(std::memory_order_relaxed));
        PublishStamp(m_samplePosition, systemTime);

        AsioTimeInfo& info = m_time.timeInfo;
        // Without device timing the driver's own count and tick time are reported; with it, the
        // device position and performance counter read in RunCycle are reported instead.
        if (!m_state.deviceTiming.load(std::memory_order_relaxed)) {
            SplitWords(m_samplePosition, info.samplePosition.hi, info.samplePosition.lo);
            m_time.timeCode.timeCodeSamples = info.samplePosition;
            info.systemTime = systemTime;
        } else {
            SplitWords(static_cast<std::uint64_t>(m_devicePosition), info.samplePosition.hi, info.samplePosition.lo);
            SplitWords(static_cast<std::uint64_t>(m_performanceCounter), info.systemTime.hi, info.systemTime.lo);
            m_time.timeCode.timeCodeSamples = info.samplePosition;
        }
        // outputReady inside this callback polls in its place.
        m_state.outputReady.store(false, std::memory_order_relaxed);
        if (m_state.timeInfoMode.load(std::memory_order_relaxed)) {
            // A change flagged by setSampleRate or setClockSource shows in
            // exactly one callback.
            info.flags |= m_state.pendingTimeFlags.exchange(0, std::memory_order_acq_rel);
            info.sampleRate = m_state.timeInfoRate.load(std::memory_order_relaxed);
            if (callbacks->bufferSwitchTimeInfo != nullptr)
                callbacks->bufferSwitchTimeInfo(&m_time, index, DriverState::kDirectProcess);
            // The host may have stopped, or released the driver: nothing of
            // the engine is touched before the link says it is still ours.
            if (!link.IsRunning())
                return false;
            // The change flags are cleared after the call so that each change is seen in exactly
            // one callback.
            info.flags &= ~static_cast<std::uint32_t>(kSampleRateChanged | kClockSourceChanged);
        } else if (callbacks->bufferSwitch != nullptr) {
            callbacks->bufferSwitch(index, DriverState::kDirectProcess);
            if (!link.IsRunning())
                return false;
        }
    }
    // The poll runs here only when outputReady did not already run it, the stream is still running
    // and callbacks are still registered.
    if (!m_state.outputReady.load(std::memory_order_relaxed) && m_state.running.load() &&
        m_state.callbacks.load() != nullptr)
        return StatusPoll(link, index);
    return true;
}

bool StreamEngine::PollFromOutputReady(std::int32_t bufferIndex) noexcept {
    const Auralis::ThreadLink* current = m_streamLink.load(std::memory_order_acquire);
    // Called from any other thread, this does nothing and reports that the caller may go on.
    if (!Auralis::IsCurrentThread(current))
        return true;
    // The stream thread's own link: it lives as long as the thread.
    return StatusPoll(*const_cast<Auralis::ThreadLink*>(current), bufferIndex);
}

bool StreamEngine::StatusPoll(Auralis::ThreadLink& link, std::int32_t bufferIndex) noexcept {
    const Oryx::Platform::DeviceHandle master = m_state.MasterHandle();
    if (master == Oryx::Platform::kInvalidDeviceHandle || !m_state.running.load())
        return true;
    // When the device accepts the buffer index, the status is not read and the remembered bits are
    // cleared, so the next failed write reports whatever bits are then set.
    if (KernelRequests::WriteCurrentBufferIndex(master, bufferIndex != 0 ? 1 : 0)) {
        m_state.lastStatusBits.store(0, std::memory_order_relaxed);
        return true;
    }
    std::uint32_t bits = 0;
    if (!KernelRequests::ReadStatusBits(master, bits))
        return true;
    m_state.statusQueryCounter.fetch_add(1, std::memory_order_relaxed);
    // Unchanged bits send nothing, so a status that stays set produces its messages only once.
    if (bits == m_state.lastStatusBits.load(std::memory_order_relaxed))
        return true;
    // Kept before the messages: a host that stops or releases the driver in
    // its handler must not make the next poll ask again.
    m_state.lastStatusBits.store(bits, std::memory_order_relaxed);

    const ASIOCallbacks* callbacks = m_state.callbacks.load();
    const bool privateMode = m_state.privateMode.load(std::memory_order_relaxed);
    const bool extended = privateMode && m_state.extendedStatus.load(std::memory_order_relaxed) != 0;
    struct Rule {
        std::uint32_t bit;
        bool when;
        std::int32_t selector;
    };
    // Bits 0x10 and 0x20 always ask for a reset, the next two are sent only in private mode, and
    // the low four need extended status as well. For example, bits 0x30 send two reset requests.
    const Rule rules[] = {
        {0x10, true, kAsioResetRequest},        {0x20, true, kAsioResetRequest},
        {0x40, privateMode, kMessageStatus40},  {0x80, privateMode, kMessageStatus80},
        {0x01, extended, kMessageStatus01},     {0x02, extended, kMessageStatus02},
        {0x04, extended, kMessageStatus04},     {0x08, extended, kMessageStatus08},
    };
    for (const Rule& rule : rules) {
        if ((bits & rule.bit) == 0 || !rule.when)
            continue;
        // Each message is bracketed by EnterMessage and LeaveMessage. A false result from either
        // means the driver was let go, and the thread must return without touching the engine.
        if (!link.EnterMessage())
            return false;
        SendMessage(callbacks, rule.selector);
        if (!link.LeaveMessage())
            return false;
    }
    return true;
}

void StreamEngine::StartDeviceChangeWatch() {
    m_changeEvent.emplace(false);
    // Without a valid event there is no watch at all, and StopDeviceChangeWatch then only asks the
    // devices to forget their events.
    if (!m_changeEvent->IsValid()) {
        m_changeEvent.reset();
        return;
    }
    Ks::ChangeEventRecord record{};
    record.event = Oryx::Platform::DeviceEventHandle(*m_changeEvent);
    // The same event is given to every slot, so a change on any device wakes the one thread.
    for (const DeviceSlot& slot : m_state.slots)
        KernelRequests::WriteChangeEvent(slot.handle, record);
    // If the thread cannot start, the event is dropped, so StopDeviceChangeWatch does not try to
    // end a thread that never ran.
    if (!m_changeThread.thread->Start([this, link = m_changeThread.link] { DeviceChangeThread(link); }))
        m_changeEvent.reset();
}

void StreamEngine::StopDeviceChangeWatch() {
    for (const DeviceSlot& slot : m_state.slots)
        KernelRequests::ForgetChangeEvent(slot.handle);
    if (!m_changeEvent)
        return;
    Auralis::EndLinkedThread(m_changeThread, [this] { m_changeEvent->Set(); });
    // An abandoned thread is inside its last message and waits on nothing.
    m_changeEvent.reset();
}

void StreamEngine::DeviceChangeThread(const std::shared_ptr<Auralis::ThreadLink>& link) noexcept {
    const std::shared_ptr<Auralis::ThreadLink> own = link;
    Auralis::EnterDriverThread(own.get());
    Oryx::Platform::SetCurrentThreadName("Auralis change");
    // The thread waits once: a device change and StopDeviceChangeWatch both end the wait, and the
    // link tells the two apart.
    m_changeEvent->Wait(Oryx::Platform::kInfinite);
    if (!own->IsRunning())
        return;
    // The clean-up comes first, so that whatever the host does on the
    // request (stop, dispose, init again, release) meets a driver without
    // devices, and nothing of the driver is used after the messages.
    const bool initialised = m_state.initialised.load();
    // initialised is read before the clean-up clears it. A running stream is stopped through the
    // driver's own stop method; otherwise any leftover stream is ended directly.
    if (m_state.running.load())
        m_stop(m_stopContext);
    else
        EndStream();
    const ASIOCallbacks* callbacks = nullptr;
    bool privateMode = false;
    {
        const std::lock_guard lock(m_control);
        // Under the control lock the devices are closed and the channel counts are set to zero, so
        // a host method called afterwards sees a driver without devices.
        for (DeviceSlot& slot : m_state.slots) {
            slot.Close();
            slot.active.store(0);
        }
        m_state.totalChannels[kInput].store(0);
        m_state.totalChannels[kOutput].store(0);
        m_state.initialised.store(false);
        callbacks = m_state.callbacks.load();
        privateMode = m_state.privateMode.load();
    }
    // The host is messaged only if the driver had been initialised and still has callbacks
    // registered.
    if (!initialised || callbacks == nullptr)
        return;
    if (!own->EnterMessage())
        return;
    SendMessage(callbacks, kAsioResetRequest);
    // The device-changed message follows the reset request only in private mode, and only if the
    // host kept the driver through the first message.
    if (!own->LeaveMessage() || !privateMode || !own->EnterMessage())
        return;
    SendMessage(callbacks, kMessageDeviceChanged);
    own->LeaveMessage();
}
