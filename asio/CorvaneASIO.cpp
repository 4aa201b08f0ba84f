// The IASIO methods of the driver object.
#include "CorvaneASIO.h"

#include "DriverConfig.h"
#include "DriverIds.h"
#include "KernelRequests.h"

#include "Platform/Process.h"
#include "Platform/SingleInstance.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>

namespace {

// The rate as a device takes it: truncated towards zero. False for a value
// that no 32-bit rate stands for (also NaN).
bool TruncateRate(double rate, std::int32_t& truncated) {
    if (!(rate > -2147483649.0 && rate < 2147483648.0))
        return false;
    truncated = static_cast<std::int32_t>(rate);
    return true;
}

// The largest buffer size whose blocks (8 bytes a sample) and halves (4
// bytes a sample) can be sized in both builds.
constexpr std::int32_t kMaxBufferSamples = 0x1FFFFFFF;

// Copies a zero-terminated text into a field of size bytes, cutting it to
// fit and terminating it; the rest of the field is zero.
void CopyBounded(char* field, std::size_t size, const char* text, std::size_t textSize) {
    std::memset(field, 0, size);
    std::size_t length = 0;
    while (length < textSize && length + 1 < size && text[length] != '\0')
        ++length;
    std::memcpy(field, text, length);
}

} // namespace

HRESULT CorvaneASIO::NonDelegatingQueryInterface(REFIID iid, void** object) {
    if (object == nullptr)
        return E_POINTER;
    if (IsEqualGUID(iid, CLSID_CorvaneASIO))
        return GetInterface(static_cast<IUnknown*>(static_cast<IASIO*>(this)), object);
    return NonDelegatingUnknown::NonDelegatingQueryInterface(iid, object);
}

bool CorvaneASIO::AnyDeviceActive() const noexcept {
    for (const DeviceSlot& slot : m_state.slots) {
        if (slot.active != 0 && slot.IsOpen())
            return true;
    }
    return false;
}

ASIOBool CorvaneASIO::init(void* /*sysHandle*/) {
    CopyBounded(m_state.errorText, sizeof m_state.errorText, kNoHardwareText, std::strlen(kNoHardwareText));
    // After a device change the devices are closed for good: the driver is
    // as unusable as one whose bring-up failed.
    if (!m_state.bringUpResult || !AnyDeviceActive())
        return ASIOFalse;
    const std::lock_guard lock(m_engine.ControlLock());
    // A host that initialises again while it holds buffers keeps them, and
    // a running stream keeps its buffer size and flags.
    if (m_state.callbacks.load() != nullptr || m_engine.HasStream()) {
        m_state.initialised.store(true);
        return ASIOTrue;
    }
    m_state.initialised.store(false);
    m_state.running.store(false);
    m_state.timeInfoMode.store(false);
    m_state.stopping.store(false);
    m_state.bufferSize.store(m_state.maxBufferSize);
    m_state.initialised.store(true);
    return ASIOTrue;
}

void CorvaneASIO::getDriverName(char* name) {
    // Empty, not undefined, when the name is unknown.
    char composed[Auralis::kDriverNameSize] = {};
    Auralis::GetDriverAsioName(composed);
    if (name != nullptr)
        std::memcpy(name, composed, sizeof composed);
}

std::int32_t CorvaneASIO::getDriverVersion() {
    Ks::VersionRecord version{};
    if (!KernelRequests::ReadVersion(m_state.MasterHandle(), version))
        return 0;
    return version.driverVersion;
}

void CorvaneASIO::getErrorMessage(char* text) {
    if (text != nullptr)
        CopyBounded(text, kErrorTextSize, m_state.errorText, sizeof m_state.errorText);
}

ASIOError CorvaneASIO::start() {
    // A stream that runs (also the one whose callback calls start) runs on.
    if (m_state.running.load())
        return ASE_OK;
    // The thread of a start the device refused, or of a stream stopped from
    // its own callback, ends first, outside the control lock.
    m_engine.EndStream();
    const std::lock_guard lock(m_engine.ControlLock());
    if (m_engine.HasStream())
        return ASE_OK; // another thread started meanwhile
    m_engine.ResetPosition();
    m_state.statusQueryCounter.store(0);
    m_state.stopping.store(false);
    if (!m_state.MasterIsOpen())
        return ASE_HWMalfunction;
    if (m_state.callbacks.load() == nullptr)
        return ASE_NotPresent;
    if (m_engine.StartStream())
        return ASE_OK;
    m_state.running.store(false);
    return ASE_HWMalfunction;
}

ASIOError CorvaneASIO::stop() {
    // No control lock here: stop is called from inside the stream's own
    // callback while other threads stop or dispose.
    m_state.running.store(false);
    m_state.stopping.store(true);
    const bool master = m_state.MasterIsOpen();
    if (master)
        KernelRequests::StopStreaming(m_state.MasterHandle());
    m_state.exit.store(true);
    // Without a device there is nothing to ask, but a stream that was
    // started still has to end before its buffers can go.
    m_engine.EndStream();
    return master ? ASE_OK : ASE_HWMalfunction;
}

ASIOError CorvaneASIO::getChannels(std::int32_t* numInputChannels, std::int32_t* numOutputChannels) {
    if (numInputChannels == nullptr || numOutputChannels == nullptr)
        return ASE_InvalidParameter;
    *numInputChannels = m_state.totalChannels[kInput];
    *numOutputChannels = m_state.totalChannels[kOutput];
    return ASE_OK;
}

ASIOError CorvaneASIO::getLatencies(std::int32_t* inputLatency, std::int32_t* outputLatency) {
    if (inputLatency == nullptr || outputLatency == nullptr)
        return ASE_InvalidParameter;
    if (!m_state.MasterIsOpen())
        return ASE_HWMalfunction;
    Ks::Latencies latencies{};
    if (KernelRequests::ReadLatencies(m_state.MasterHandle(), latencies)) {
        *inputLatency = latencies.input;
        *outputLatency = latencies.output;
    }
    return ASE_OK;
}

ASIOError CorvaneASIO::getBufferSize(std::int32_t* minSize, std::int32_t* maxSize, std::int32_t* preferredSize,
                                     std::int32_t* granularity) {
    if (minSize == nullptr || maxSize == nullptr || preferredSize == nullptr || granularity == nullptr)
        return ASE_InvalidParameter;
    if (!m_state.MasterIsOpen())
        return ASE_HWMalfunction;
    Ks::BufferSizes sizes{};
    if (KernelRequests::ReadBufferSizes(m_state.MasterHandle(), sizes)) {
        *minSize = sizes.minimum;
        *maxSize = sizes.maximum;
        *preferredSize = sizes.preferred;
        *granularity = sizes.granularity;
    }
    return ASE_OK;
}

ASIOError CorvaneASIO::canSampleRate(ASIOSampleRate sampleRate) {
    std::int32_t rate = 0;
    if (!TruncateRate(sampleRate, rate))
        return ASE_NoClock;
    bool anyActive = false;
    for (const DeviceSlot& slot : m_state.slots) {
        if (slot.active == 0)
            continue;
        anyActive = true;
        if (!KernelRequests::CanSampleRate(slot.handle, rate))
            return ASE_NoClock;
    }
    return anyActive ? ASE_OK : ASE_NoClock;
}

ASIOError CorvaneASIO::getSampleRate(ASIOSampleRate* sampleRate) {
    if (sampleRate == nullptr)
        return ASE_InvalidParameter;
    if (!m_state.MasterIsOpen())
        return ASE_HWMalfunction;
    std::int32_t rate = 0;
    if (!KernelRequests::ReadCurrentSampleRate(m_state.MasterHandle(), rate))
        return ASE_NoClock;
    *sampleRate = static_cast<double>(rate);
    return ASE_OK;
}

ASIOError CorvaneASIO::setSampleRate(ASIOSampleRate sampleRate) {
    if (canSampleRate(sampleRate) != ASE_OK)
        return ASE_NoClock;
    if (!m_state.MasterIsOpen())
        return ASE_HWMalfunction;
    std::int32_t rate = 0;
    TruncateRate(sampleRate, rate);
    KernelRequests::StopStreaming(m_state.MasterHandle());
    ASIOError result = ASE_OK;
    for (const DeviceSlot& slot : m_state.slots) {
        if (slot.active != 0 && !KernelRequests::WriteSampleRate(slot.handle, rate)) {
            result = ASE_NoClock;
            break;
        }
    }
    if (m_state.running.load())
        KernelRequests::StartStreaming(m_state.MasterHandle());
    // The host learns of the new rate even when a device refused it.
    m_state.sampleRate = sampleRate;
    m_state.timeInfoRate.store(sampleRate);
    m_state.pendingTimeFlags.fetch_or(kSampleRateChanged);
    const ASIOCallbacks* callbacks = m_state.callbacks.load();
    if (callbacks != nullptr && callbacks->sampleRateDidChange != nullptr)
        callbacks->sampleRateDidChange(sampleRate);
    return result;
}

ASIOError CorvaneASIO::getClockSources(ASIOClockSource* clocks, std::int32_t* numSources) {
    if (clocks == nullptr || numSources == nullptr)
        return ASE_InvalidParameter;
    const std::int32_t room = std::max(*numSources, 0);
    if (!KernelRequests::ReadClockSources(m_state.MasterHandle(), m_state.clockSources)) {
        if (room >= 1) {
            clocks[0] = ASIOClockSource{};
            clocks[0].index = 0;
            clocks[0].associatedChannel = -1;
            clocks[0].associatedGroup = -1;
            clocks[0].isCurrentSource = ASIOTrue;
            CopyBounded(clocks[0].name, sizeof clocks[0].name, kClockSourceFallbackName,
                        std::strlen(kClockSourceFallbackName));
        }
        *numSources = 1;
        return ASE_OK;
    }
    const std::int32_t count = m_state.ClockSourceCount();
    *numSources = count;
    for (std::int32_t i = 0; i < count && i < room; ++i) {
        const Ks::ClockSourceEntry& entry = m_state.clockSources.entries[i];
        ASIOClockSource& clock = clocks[i];
        clock.index = entry.index;
        clock.associatedChannel = entry.associatedChannel;
        clock.associatedGroup = entry.associatedGroup;
        clock.isCurrentSource = entry.isCurrent;
        CopyBounded(clock.name, sizeof clock.name, entry.name, sizeof entry.name);
        if (entry.isCurrent != 0)
            m_state.currentClockSource = i;
    }
    return ASE_OK;
}

ASIOError CorvaneASIO::setClockSource(std::int32_t reference) {
    if (reference < 0 || reference >= m_state.ClockSourceCount())
        return ASE_NotPresent;
    if (KernelRequests::SelectClockSource(m_state.MasterHandle(), reference)) {
        m_state.pendingTimeFlags.fetch_or(kClockSourceChanged);
        m_state.currentClockSource = reference;
        return ASE_OK;
    }
    if (reference == 0) {
        m_state.pendingTimeFlags.fetch_or(kClockSourceChanged);
        return ASE_OK;
    }
    return ASE_NotPresent;
}

ASIOError CorvaneASIO::getSamplePosition(ASIOSamples* samplePosition, ASIOTimeStamp* timeStamp) {
    if (samplePosition == nullptr || timeStamp == nullptr)
        return ASE_InvalidParameter;
    ASIOSamples kept{};
    ASIOTimeStamp keptTime{};
    m_engine.LastSwitch(kept, keptTime);
    if (!m_state.deviceTiming.load()) {
        *samplePosition = kept;
        *timeStamp = keptTime;
        return ASE_OK;
    }
    if (!m_state.MasterIsOpen())
        return ASE_HWMalfunction;
    Ks::Position position{};
    if (KernelRequests::ReadPosition(m_state.MasterHandle(), position)) {
        SplitWords(static_cast<std::uint64_t>(position.samplePosition), samplePosition->hi, samplePosition->lo);
        SplitWords(static_cast<std::uint64_t>(position.timeStamp), timeStamp->hi, timeStamp->lo);
    } else {
        *samplePosition = kept;
        *timeStamp = keptTime;
    }
    return ASE_OK;
}

const ChannelMapEntry* CorvaneASIO::MapEntry(int direction, std::int32_t channel) const noexcept {
    if (channel < 0 || channel >= m_state.totalChannels[direction])
        return nullptr;
    return &m_state.channelMap[direction][channel];
}

ASIOError CorvaneASIO::getChannelInfo(ASIOChannelInfo* info) {
    if (info == nullptr)
        return ASE_InvalidParameter;
    const int direction = info->isInput != 0 ? kInput : kOutput;
    const ChannelMapEntry* entry = MapEntry(direction, info->channel);
    if (entry == nullptr)
        return ASE_InvalidParameter;
    info->type = ASIOSTInt32LSB;
    info->channelGroup = 0;
    info->isActive = ASIOFalse;
    for (std::int32_t i = 0; i < m_state.createdCount[direction]; ++i) {
        if (m_state.createdChannels[direction][i] == info->channel) {
            info->isActive = ASIOTrue;
            break;
        }
    }
    std::memset(info->name, 0, sizeof info->name);
    const Oryx::Platform::DeviceHandle device = m_state.slots[entry->slot].handle;
    Ks::ChannelName name{};
    const bool read = direction == kInput ? KernelRequests::ReadInputChannelName(device, entry->channel, name)
                                          : KernelRequests::ReadOutputChannelName(device, entry->channel, name);
    if (read) {
        KernelRequests::NarrowChannelName(name, info->name, sizeof info->name);
        info->channelGroup = name.group;
    }
    return ASE_OK;
}

ASIOError CorvaneASIO::createBuffers(ASIOBufferInfo* bufferInfos, std::int32_t numChannels, std::int32_t bufferSize,
                                     ASIOCallbacks* callbacks) {
    if (callbacks == nullptr || numChannels < 0 || (bufferInfos == nullptr && numChannels > 0) ||
        bufferSize <= 0 || bufferSize > kMaxBufferSamples)
        return ASE_InvalidParameter;
    // Buffers of an earlier call go first: the devices give up the old
    // tables before the memory is released. Outside the control lock, as it
    // may wait for the stream thread.
    if (HasBuffers())
        disposeBuffers();
    const ASIOError created = CreateBlocks(bufferInfos, numChannels, bufferSize);
    if (created != ASE_OK)
        return created;

    // The host is asked without the control lock held: it may hand the
    // question to another thread and wait.
    const bool timeInfo =
        callbacks->asioMessage != nullptr && callbacks->asioMessage(kAsioSupportsTimeInfo, 0, nullptr, nullptr) != 0;
    const std::lock_guard lock(m_engine.ControlLock());
    m_state.asioTime.timeInfo.systemTime = ASIOTimeStamp{};
    m_state.asioTime.timeInfo.samplePosition = ASIOSamples{};
    m_state.asioTime.timeCode.timeCodeSamples = ASIOSamples{};
    m_state.timeInfoMode.store(timeInfo);
    if (timeInfo) {
        AsioTimeInfo& time = m_state.asioTime.timeInfo;
        time.speed = 1.0;
        time.systemTime = ASIOTimeStamp{};
        time.samplePosition = ASIOSamples{};
        time.sampleRate = m_state.sampleRate;
        time.flags = kSystemTimeValid | kSamplePositionValid | kSampleRateValid;
        m_state.timeInfoRate.store(m_state.sampleRate);
        m_state.pendingTimeFlags.store(0);
        ASIOTimeCode& code = m_state.asioTime.timeCode;
        code.speed = 1.0;
        code.timeCodeSamples = ASIOSamples{};
        code.flags = kTcValid | kTcRunning;
    }
    HandOverBuffers(bufferSize);
    // Last: from here on start and the device-change thread see buffers.
    m_state.callbacks.store(callbacks);
    return ASE_OK;
}

bool CorvaneASIO::HasBuffers() const noexcept {
    for (const auto& direction : m_state.blocks) {
        for (const auto& block : direction) {
            if (block != nullptr)
                return true;
        }
    }
    return m_state.callbacks.load() != nullptr;
}

ASIOError CorvaneASIO::CreateBlocks(ASIOBufferInfo* bufferInfos, std::int32_t numChannels, std::int32_t bufferSize) {
    const std::lock_guard lock(m_engine.ControlLock());
    m_state.createdCount[kInput] = 0;
    m_state.createdCount[kOutput] = 0;
    m_state.bufferSize.store(bufferSize);
    for (const DeviceSlot& slot : m_state.slots) {
        if (slot.active != 0 && !KernelRequests::WriteBufferSize(slot.handle, bufferSize))
            return ASE_InvalidParameter;
    }
    for (const DeviceSlot& slot : m_state.slots) {
        std::int32_t size = 0;
        if (slot.active != 0 && (!KernelRequests::ReadBufferSize(slot.handle, size) || size != bufferSize))
            return ASE_InvalidParameter;
    }

    const std::size_t halfBytes = static_cast<std::size_t>(bufferSize) * Ks::kBytesPerSample;
    bool allocationFailed = false;
    for (std::int32_t i = 0; i < numChannels; ++i) {
        ASIOBufferInfo& info = bufferInfos[i];
        const int direction = info.isInput != 0 ? kInput : kOutput;
        const std::int32_t total = m_state.totalChannels[direction];
        if (info.channelNum < 0 || info.channelNum >= total || m_state.createdCount[direction] >= total) {
            disposeBuffers();
            return ASE_InvalidParameter;
        }
        const std::int32_t position = m_state.createdCount[direction]++;
        m_state.createdChannels[direction][position] = info.channelNum;
        auto& block = m_state.blocks[direction][position];
        block.reset(new (std::nothrow) std::uint8_t[2 * halfBytes]());
        if (block) {
            info.buffers[0] = block.get();
            info.buffers[1] = block.get() + halfBytes;
        } else {
            info.buffers[0] = nullptr;
            info.buffers[1] = nullptr;
            allocationFailed = true;
        }
    }
    if (allocationFailed) {
        disposeBuffers();
        return ASE_NoMemory;
    }
    return ASE_OK;
}

void CorvaneASIO::HandOverBuffers(std::int32_t bufferSize) {
    const std::size_t halfBytes = static_cast<std::size_t>(bufferSize) * Ks::kBytesPerSample;
    // Each device gets the halves of its own channels, in its own order.
    Ks::BufferTable tables[2][kMaxDeviceSlots] = {};
    for (auto& direction : tables) {
        for (Ks::BufferTable& table : direction)
            table.bytesPerHalf = static_cast<std::uint32_t>(halfBytes);
    }
    for (int direction : {kOutput, kInput}) {
        for (std::int32_t position = 0; position < m_state.createdCount[direction]; ++position) {
            const ChannelMapEntry& entry = m_state.channelMap[direction][m_state.createdChannels[direction][position]];
            const std::uint8_t* block = m_state.blocks[direction][position].get();
            tables[direction][entry.slot].channels[entry.channel] = {reinterpret_cast<std::uintptr_t>(block),
                                                                     reinterpret_cast<std::uintptr_t>(block + halfBytes)};
        }
    }
    for (std::int32_t s = 0; s < kMaxDeviceSlots; ++s) {
        const DeviceSlot& slot = m_state.slots[s];
        if (slot.active == 0)
            continue;
        KernelRequests::WriteInputBufferTable(slot.handle, tables[kInput][s]);
        KernelRequests::WriteOutputBufferTable(slot.handle, tables[kOutput][s]);
    }
}

void CorvaneASIO::ReleaseBlocks() {
    for (auto& direction : m_state.blocks) {
        for (auto& block : direction)
            block.reset();
    }
}

ASIOError CorvaneASIO::disposeBuffers() {
    m_state.callbacks.store(nullptr);
    // Waits for the stream thread, so before the control lock.
    stop();
    const std::lock_guard lock(m_engine.ControlLock());
    // A start from another thread in between found no callbacks.
    m_state.createdCount[kInput] = 0;
    m_state.createdCount[kOutput] = 0;
    for (const DeviceSlot& slot : m_state.slots) {
        if (slot.active == 0)
            continue;
        KernelRequests::ReleaseInputBufferTable(slot.handle);
        KernelRequests::ReleaseOutputBufferTable(slot.handle);
    }
    ReleaseBlocks();
    return ASE_OK;
}

ASIOError CorvaneASIO::controlPanel() {
    if (Oryx::Platform::ActivateRunningInstance(kControlPanelWindowClass))
        return ASE_OK;
    char path[Auralis::kComposedPathSize];
    if (Auralis::GetControlPanelPath(path))
        Oryx::Platform::StartProcess(path, {});
    return ASE_OK;
}

ASIOError CorvaneASIO::outputReady() {
    // Only inside the buffer switch does it take the place of the poll that
    // follows: the status messages go out on the stream thread alone, so a
    // host thread never races the stream thread's poll.
    if (!m_engine.OnStreamThread())
        return ASE_OK;
    m_state.outputReady.store(true);
    if (m_state.running.load() && m_state.callbacks.load() != nullptr)
        m_engine.PollFromOutputReady(m_state.lastBufferIndex.load());
    return ASE_OK;
}
