#include "StreamEngine.h"

#include "KernelRequests.h"
#include "StreamThreadClass.h"

#include "Platform/Clock.h"

#include <cmath>

namespace {

using Oryx::Platform::Event;
using Oryx::Platform::WaitAny;

// How long stopping waits for a thread before it waits without limit: the
// buffers the thread hands to the host may only go once it has ended.
constexpr int kThreadEndTimeoutMs = 1000;

// Host messages of the private status bits.
constexpr std::int32_t kMessageStatus40 = 208;
constexpr std::int32_t kMessageStatus80 = 209;
constexpr std::int32_t kMessageStatus01 = 201;
constexpr std::int32_t kMessageStatus02 = 204;
constexpr std::int32_t kMessageStatus04 = 205;
constexpr std::int32_t kMessageStatus08 = 206;
constexpr std::int32_t kMessageDeviceChanged = 207;

// The engine whose stream thread is the calling thread, if any.
thread_local const StreamEngine* t_streamThreadOf = nullptr;

// The millisecond tick as nanoseconds in two words, the way the system
// time of a buffer switch is kept.
ASIOTimeStamp SystemTimeNs() noexcept {
    const double ns = static_cast<double>(Oryx::Platform::GetTickCountMs()) * 1000000.0;
    const double hi = std::trunc(ns * (1.0 / 4294967296.0));
    ASIOTimeStamp stamp{};
    stamp.hi = static_cast<std::uint32_t>(hi);
    stamp.lo = static_cast<std::uint32_t>(ns - hi * 4294967296.0);
    return stamp;
}

void SendMessage(const ASIOCallbacks* callbacks, std::int32_t selector) noexcept {
    if (callbacks != nullptr && callbacks->asioMessage != nullptr)
        callbacks->asioMessage(selector, 0, nullptr, nullptr);
}

} // namespace

StreamEngine::StreamEngine(DriverState& state, StopFunction stop, void* context) noexcept
    : m_state(state), m_stop(stop), m_stopContext(context) {}

StreamEngine::~StreamEngine() {
    // The driver stops both threads before it goes; these are the joins of
    // last resort, which must not leave a thread behind on freed memory.
    EndStreamThread();
    if (m_changeEvent)
        m_changeEvent->Set();
    m_changeThread.Join();
}

void StreamEngine::PublishStamp(std::uint64_t position, const ASIOTimeStamp& time) noexcept {
    std::uint32_t words[4];
    SplitWords(position, words[0], words[1]);
    words[2] = time.hi;
    words[3] = time.lo;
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
        if ((before & 1u) == 0 && m_stampSequence.load(std::memory_order_relaxed) == before)
            break;
        Oryx::Platform::YieldThread();
    }
    position.hi = words[0];
    position.lo = words[1];
    systemTime.hi = words[2];
    systemTime.lo = words[3];
}

void StreamEngine::ResetPosition() {
    const std::lock_guard lock(m_control);
    EndStreamThread();
    m_samplePosition = 0;
    ASIOSamples unusedPosition{};
    ASIOTimeStamp time{};
    LastSwitch(unusedPosition, time);
    PublishStamp(0, time);
}

bool StreamEngine::StartStream() {
    const std::lock_guard lock(m_control);
    EndStreamThread();
    m_state.running.store(false);
    m_state.exit.store(false);
    for (auto& event : m_events)
        event.emplace(false);
    if (!m_events[0]->IsValid() || !m_events[1]->IsValid()) {
        m_events[0].reset();
        m_events[1].reset();
        return false;
    }
    m_waitSet[0] = &*m_events[0];
    m_waitSet[1] = &*m_events[1];
    Ks::BufferSwitchEvents events{};
    events.events[0] = Oryx::Platform::DeviceEventHandle(*m_events[0]);
    events.events[1] = Oryx::Platform::DeviceEventHandle(*m_events[1]);
    KernelRequests::WriteBufferSwitchEvents(m_state.MasterHandle(), events);

    // The thread's own copy of the time record, as createBuffers set it up.
    m_time = m_state.asioTime;
    m_ready.store(false);
    m_expectedIndex = 1;
    if (!m_streamThread.Start([this] { StreamThread(); })) {
        m_events[0].reset();
        m_events[1].reset();
        return false;
    }
    while (!m_ready.load(std::memory_order_acquire))
        Oryx::Platform::YieldThread();

    m_state.lastStatusBits.store(0, std::memory_order_relaxed);
    m_state.running.store(true);
    return KernelRequests::StartStreaming(m_state.MasterHandle());
}

void StreamEngine::StopStream() {
    // A host that stops from inside its buffer switch: the loop ends after
    // the callback returns; the thread is joined by the next start or stop.
    if (t_streamThreadOf == this) {
        m_state.exit.store(true);
        return;
    }
    const std::lock_guard lock(m_control);
    m_state.exit.store(true);
    if (m_events[0] && m_events[1])
        KernelRequests::Prepare(m_state.MasterHandle());
    EndStreamThread();
}

void StreamEngine::EndStreamThread() {
    if (t_streamThreadOf == this)
        return;
    m_state.exit.store(true);
    if (m_events[0] && m_events[1]) {
        m_events[0]->Set();
        m_events[1]->Set();
    }
    if (m_streamThread.IsStarted() && !m_streamThread.WaitFor(kThreadEndTimeoutMs))
        m_streamThread.Join();
    m_waitSet[0] = nullptr;
    m_waitSet[1] = nullptr;
    m_events[0].reset();
    m_events[1].reset();
}

void StreamEngine::StreamThread() noexcept {
    t_streamThreadOf = this;
    Oryx::Platform::SetCurrentThreadName("Auralis stream");
    StreamThreadClass::Enter();
    Ks::Position position{};
    if (KernelRequests::ReadPosition(m_state.MasterHandle(), position))
        m_devicePosition = position.samplePosition;
    m_ready.store(true, std::memory_order_release);

    for (;;) {
        const int waitResult = WaitAny(m_waitSet, 2, Oryx::Platform::kInfinite);
        if (m_state.running.load()) {
            if (m_state.exit.load())
                break;
            RunCycle(waitResult);
        }
        if (m_state.exit.load())
            break;
    }
    StreamThreadClass::Leave();
    t_streamThreadOf = nullptr;
}

void StreamEngine::RunCycle(int waitResult) noexcept {
    int signalled = waitResult == 0 || waitResult == 1 ? waitResult : m_expectedIndex;
    if (signalled != m_expectedIndex && m_waitSet[m_expectedIndex]->TryWait()) {
        // Both halves are due: the expected one runs now, the other one on
        // the next pass.
        m_waitSet[signalled]->Set();
        signalled = m_expectedIndex;
    }
    m_expectedIndex = signalled == 0 ? 1 : 0;
    Ks::Position position{};
    if (KernelRequests::ReadPosition(m_state.MasterHandle(), position))
        m_devicePosition = position.samplePosition;
    m_performanceCounter = Oryx::Platform::GetPerformanceCounter();
    BufferSwitch(signalled == 0 ? 1 : 0);
}

void StreamEngine::BufferSwitch(std::int32_t index) noexcept {
    const ASIOCallbacks* callbacks = m_state.callbacks.load();
    if (m_state.running.load() && callbacks != nullptr) {
        m_state.lastBufferIndex.store(index, std::memory_order_relaxed);
        const ASIOTimeStamp systemTime = SystemTimeNs();
        m_samplePosition += static_cast<std::uint64_t>(m_state.bufferSize);
        PublishStamp(m_samplePosition, systemTime);

        AsioTimeInfo& info = m_time.timeInfo;
        if (!m_state.deviceTiming.load(std::memory_order_relaxed)) {
            SplitWords(m_samplePosition, info.samplePosition.hi, info.samplePosition.lo);
            m_time.timeCode.timeCodeSamples = info.samplePosition;
            info.systemTime = systemTime;
        } else {
            SplitWords(static_cast<std::uint64_t>(m_devicePosition), info.samplePosition.hi, info.samplePosition.lo);
            SplitWords(static_cast<std::uint64_t>(m_performanceCounter), info.systemTime.hi, info.systemTime.lo);
            m_time.timeCode.timeCodeSamples = info.samplePosition;
        }
        if (m_state.timeInfoMode) {
            // A change flagged by setSampleRate or setClockSource shows in
            // exactly one callback.
            info.flags |= m_state.pendingTimeFlags.exchange(0, std::memory_order_acq_rel);
            info.sampleRate = m_state.timeInfoRate.load(std::memory_order_relaxed);
            if (callbacks->bufferSwitchTimeInfo != nullptr)
                callbacks->bufferSwitchTimeInfo(&m_time, index, DriverState::kDirectProcess);
            info.flags &= ~static_cast<std::uint32_t>(kSampleRateChanged | kClockSourceChanged);
        } else if (callbacks->bufferSwitch != nullptr) {
            callbacks->bufferSwitch(index, DriverState::kDirectProcess);
        }
    }
    if (!m_state.outputReady.load(std::memory_order_relaxed) && m_state.running.load() &&
        m_state.callbacks.load() != nullptr)
        StatusPoll(index);
}

void StreamEngine::StatusPoll(std::int32_t bufferIndex) noexcept {
    const Oryx::Platform::DeviceHandle master = m_state.MasterHandle();
    if (master == Oryx::Platform::kInvalidDeviceHandle || !m_state.running.load())
        return;
    if (KernelRequests::WriteCurrentBufferIndex(master, bufferIndex != 0 ? 1 : 0)) {
        m_state.lastStatusBits.store(0, std::memory_order_relaxed);
        return;
    }
    std::uint32_t bits = 0;
    if (!KernelRequests::ReadStatusBits(master, bits))
        return;
    m_state.statusQueryCounter.fetch_add(1, std::memory_order_relaxed);
    if (bits == m_state.lastStatusBits.load(std::memory_order_relaxed))
        return;

    const ASIOCallbacks* callbacks = m_state.callbacks.load();
    const bool privateMode = m_state.privateMode.load(std::memory_order_relaxed);
    const bool extended = privateMode && m_state.extendedStatus.load(std::memory_order_relaxed) != 0;
    struct Rule {
        std::uint32_t bit;
        bool when;
        std::int32_t selector;
    };
    const Rule rules[] = {
        {0x10, true, kAsioResetRequest},        {0x20, true, kAsioResetRequest},
        {0x40, privateMode, kMessageStatus40},  {0x80, privateMode, kMessageStatus80},
        {0x01, extended, kMessageStatus01},     {0x02, extended, kMessageStatus02},
        {0x04, extended, kMessageStatus04},     {0x08, extended, kMessageStatus08},
    };
    for (const Rule& rule : rules) {
        if ((bits & rule.bit) != 0 && rule.when)
            SendMessage(callbacks, rule.selector);
    }
    m_state.lastStatusBits.store(bits, std::memory_order_relaxed);
}

void StreamEngine::StartDeviceChangeWatch() {
    m_changeEvent.emplace(false);
    if (!m_changeEvent->IsValid()) {
        m_changeEvent.reset();
        return;
    }
    Ks::ChangeEventRecord record{};
    record.event = Oryx::Platform::DeviceEventHandle(*m_changeEvent);
    for (const DeviceSlot& slot : m_state.slots)
        KernelRequests::WriteChangeEvent(slot.handle, record);
    if (!m_changeThread.Start([this] { DeviceChangeThread(); }))
        m_changeEvent.reset();
}

void StreamEngine::StopDeviceChangeWatch() {
    for (const DeviceSlot& slot : m_state.slots)
        KernelRequests::ForgetChangeEvent(slot.handle);
    if (!m_changeEvent)
        return;
    m_changeEvent->Set();
    if (m_changeThread.IsStarted() && !m_changeThread.WaitFor(kThreadEndTimeoutMs))
        m_changeThread.Join();
    m_changeEvent.reset();
}

void StreamEngine::DeviceChangeThread() noexcept {
    Oryx::Platform::SetCurrentThreadName("Auralis change");
    m_changeEvent->Wait(Oryx::Platform::kInfinite);
    if (m_state.initialised.load()) {
        // The host's handler may stop or dispose right here.
        const ASIOCallbacks* callbacks = m_state.callbacks.load();
        SendMessage(callbacks, kAsioResetRequest);
        if (m_state.privateMode.load())
            SendMessage(callbacks, kMessageDeviceChanged);
    }
    const std::lock_guard lock(m_control);
    if (m_state.running.load())
        m_stop(m_stopContext);
    for (DeviceSlot& slot : m_state.slots) {
        slot.Close();
        slot.active.store(0);
    }
    m_state.initialised.store(false);
}
