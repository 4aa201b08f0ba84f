// Construction and destruction of the driver object: the devices it finds
// and opens, its channel maps, and the monitoring parameters it writes
// through the device interface library.
#include "CorvaneASIO.h"

#include "DriverConfig.h"
#include "KernelRequests.h"

#include "Platform/MessageBox.h"
#include "Platform/ProgramPath.h"
#include "Utilities/Storage/Variant.h"

#include <cstring>

namespace {

constexpr std::size_t kDeviceIdSize = sizeof(XDI_DeviceID);

void IgnoreParamValue(void* /*context*/, const XDI_DeviceID* /*id*/, std::int32_t /*paramId*/,
                      const Oryx::Variant* /*value*/) {}

// The identifiers a FindDevices value holds: its bytes, 32 per identifier.
std::size_t DeviceIdCount(const Oryx::Variant& devices, const std::uint8_t*& bytes) {
    std::size_t size = 0;
    bytes = static_cast<const std::uint8_t*>(devices.GetRawData(size));
    return bytes != nullptr ? size / kDeviceIdSize : 0;
}

} // namespace

CorvaneASIO::CorvaneASIO(IUnknown* outer, HRESULT* result)
    : NonDelegatingUnknown(L"CorvaneASIO", outer), m_jobs(DriverJobQueue::kDefaultCapacity),
      m_engine(m_state, [](void* self) { static_cast<CorvaneASIO*>(self)->stop(); }, this) {
    SetOwner(Owner());
    if (result != nullptr)
        *result = S_OK;
    const std::string library = LibraryPath();
    for (DeviceSlot& slot : m_state.slots) {
        if (!library.empty())
            slot.binding.Load(library);
    }
    m_state.privateMode.store(false);
    if (!PresenceCheck()) {
        m_state.bringUpResult = false;
        return;
    }
    ResetState();
    m_state.bringUpResult = BringUp();
    m_engine.StartDeviceChangeWatch();
    m_deviceChangeWatchStarted = true;
}

CorvaneASIO::~CorvaneASIO() {
    // May run on any thread, also on the stream thread or the device-change
    // thread inside a host callback: those threads are let go, not waited
    // for (StreamEngine.h).
    // The worker goes first: a flag change it still holds must not reach the
    // devices after monitoring was turned off below.
    m_jobs.Stop();
    if (m_state.bringUpResult && AnyDeviceActive()) {
        SetMonitorFlagB(false, true);
        SetMonitorFlagA(false);
    }
    // Also when init failed: a host may have set up buffers or started, and
    // the devices give up the buffers before they are released.
    stop();
    disposeBuffers();
    if (m_deviceChangeWatchStarted) {
        m_engine.StopDeviceChangeWatch();
        m_deviceChangeWatchStarted = false;
    }
    {
        const std::lock_guard lock(m_engine.ControlLock());
        ReleaseDevices();
        m_state.initialised.store(false);
    }
    for (std::int32_t s = kMaxDeviceSlots - 1; s >= 0; --s) {
        // Unload calls XDI_ReleaseAll first.
        if (m_state.slots[s].binding.IsLoaded())
            m_state.slots[s].binding.Unload();
    }
}

std::string CorvaneASIO::LibraryPath() {
    char path[Auralis::kComposedPathSize];
    if (Auralis::GetHwlinkLibraryPath(path))
        return path;
    // Only a library in a known folder: a bare file name would be searched
    // for along the loader's path.
    const std::string folder = Oryx::Platform::GetProgramFolder();
    if (folder.empty())
        return std::string();
    // The library next to the host's program when the configuration names none.
    const bool root = folder.size() == 1 || (folder.size() == 3 && folder[1] == ':');
    return (root && folder.back() == Auralis::kPathSeparator ? folder.substr(0, folder.size() - 1) : folder) +
           Auralis::kPathSeparator + Auralis::kDefaultHwlinkFile;
}

bool CorvaneASIO::PresenceCheck() {
    Oryx::Variant devices;
    XDI_Hwlink probe;
    const std::string library = LibraryPath();
    if (!library.empty())
        probe.Load(library);
    probe.FindDevices(devices);
    bool present = false;
    const std::uint8_t* bytes = nullptr;
    if (DeviceIdCount(devices, bytes) > 0) {
        XDI_DeviceID id;
        std::memcpy(id.bytes, bytes, kDeviceIdSize);
        char path[Auralis::kValueBufferSize];
        if (Auralis::GetDeviceLastPath(id, path)) {
            Oryx::Platform::UniqueDeviceHandle device(Oryx::Platform::OpenDevice(path));
            std::int32_t useState = 1;
            present = device.IsValid() && KernelRequests::ReadUseState(device.Get(), useState) && useState == 0;
        }
    }
    // XDI_ReleaseAll, then the library goes.
    probe.Unload();
    return present;
}

void CorvaneASIO::ResetState() {
    m_state.bufferSize.store(0);
    m_state.callbacks.store(nullptr);
    ReleaseBlocks();
    for (int direction : {kOutput, kInput}) {
        m_state.createdCount[direction] = 0;
        for (std::int32_t i = 0; i < kMaxChannels; ++i)
            m_state.createdChannels[direction][i] = i;
    }
    for (DeviceSlot& slot : m_state.slots) {
        slot.Close();
        slot.active = 0;
    }
    m_state.initialised.store(false);
    m_state.running.store(false);
    m_state.stopping.store(false);
    m_state.exit.store(false);
    m_state.timeInfoMode.store(false);
    m_state.deviceTiming.store(false);
    m_state.outputReady.store(false);
    m_state.privateMode.store(false);
}

void CorvaneASIO::Enumerate() {
    m_state.deviceCount = 0;
    Oryx::Variant devices;
    if (m_state.slots[0].binding.FindDevices(devices) < 0)
        return;
    const std::uint8_t* bytes = nullptr;
    const std::size_t count = DeviceIdCount(devices, bytes);
    // The slot table holds four devices; the rest are not served.
    for (std::size_t i = 0; i < count && m_state.deviceCount < kMaxDeviceSlots; ++i) {
        XDI_DeviceID id;
        std::memcpy(id.bytes, bytes + i * kDeviceIdSize, kDeviceIdSize);
        DeviceSlot& slot = m_state.slots[m_state.deviceCount];
        if (!Auralis::GetDeviceLastPath(id, slot.path))
            continue;
        // Taken whatever the connection result.
        slot.binding.ConnectDevice(id, &IgnoreParamValue, nullptr);
        ++m_state.deviceCount;
    }
}

bool CorvaneASIO::BringUp() {
    if (!m_jobs.Start())
        return false;
    Enumerate();
    if (m_state.deviceCount == 0)
        return false;

    for (DeviceSlot& slot : m_state.slots)
        slot.active = 0;
    bool anyOpened = false;
    for (std::int32_t s = 0; s < m_state.deviceCount; ++s) {
        DeviceSlot& slot = m_state.slots[s];
        slot.active = 1;
        slot.handle = Oryx::Platform::OpenDevice(slot.path);
        if (!slot.IsOpen()) {
            slot.active = 0;
            continue;
        }
        Ks::DeviceDescription description{};
        KernelRequests::ReadDescription(slot.handle, description);
        slot.description = description;
        if (slot.InputCount() == 0 && slot.OutputCount() == 0) {
            slot.Close();
            slot.active = 0;
            continue;
        }
        anyOpened = true;
        m_state.masterIndex = m_state.slots[0].active != 0 ? 0 : s;
    }
    if (!anyOpened)
        return false;

    getSampleRate(&m_state.sampleRate);
    const std::int32_t rate = static_cast<std::int32_t>(m_state.sampleRate);
    for (DeviceSlot& slot : m_state.slots) {
        if (slot.active == 0 || KernelRequests::WriteSampleRate(slot.handle, rate))
            continue;
        slot.active = 0;
        Oryx::Platform::MessageBoxRequest box;
        box.caption = kMessageBoxCaption;
        box.text = kRateRefusedText;
        box.buttons = Oryx::Platform::MessageBoxButtons::Ok;
        box.hasOwner = false;
        Oryx::Platform::ShowMessageBox(box);
        return false;
    }

    m_state.maxBufferSize = 0;
    for (const DeviceSlot& slot : m_state.slots) {
        std::int32_t size = 0;
        if (slot.active != 0 && KernelRequests::ReadBufferSize(slot.handle, size))
            m_state.maxBufferSize = std::max(m_state.maxBufferSize, size);
    }

    m_state.totalChannels[kInput] = 0;
    m_state.totalChannels[kOutput] = 0;
    for (const DeviceSlot& slot : m_state.slots) {
        if (slot.active == 0)
            continue;
        KernelRequests::Prepare(slot.handle);
        m_state.totalChannels[kInput] += slot.InputCount();
        m_state.totalChannels[kOutput] += slot.OutputCount();
    }

    for (int direction : {kOutput, kInput}) {
        std::int32_t global = 0;
        for (std::int32_t s = 0; s < kMaxDeviceSlots; ++s) {
            const DeviceSlot& slot = m_state.slots[s];
            if (slot.active == 0)
                continue;
            const std::int32_t count = direction == kInput ? slot.InputCount() : slot.OutputCount();
            for (std::int32_t channel = 0; channel < count; ++channel)
                m_state.channelMap[direction][global++] = ChannelMapEntry{s, channel};
        }
    }

    ASIOClockSource clocks[5];
    std::int32_t clockCount = 5;
    getClockSources(clocks, &clockCount);

    // Monitoring starts off, whatever the devices had.
    m_state.monitorFlagB.store(true);
    m_requestedFlagB.store(true);
    SetMonitorFlagB(false, true);
    m_state.monitorFlagA.store(true);
    SetMonitorFlagA(false);
    return true;
}

void CorvaneASIO::ReleaseDevices() {
    for (DeviceSlot& slot : m_state.slots) {
        slot.Close();
        slot.active = 0;
    }
}

void CorvaneASIO::SendMonitorFlag(std::int32_t paramId, bool value) {
    Oryx::Variant variant;
    variant.SetBool(value);
    for (std::int32_t s = 0; s < m_state.deviceCount; ++s)
        m_state.slots[s].binding.SetParamValue(paramId, variant);
}

void CorvaneASIO::ApplyMonitorFlag(std::int32_t paramId, std::atomic<bool>& sent, bool value) {
    const std::lock_guard lock(m_monitorLock);
    if (value != sent.load())
        SendMonitorFlag(paramId, value);
    sent.store(value);
}

void CorvaneASIO::SetMonitorFlagA(bool value) {
    ApplyMonitorFlag(PARAM_MONITOR_FLAG_A, m_state.monitorFlagA, value);
}

void CorvaneASIO::SetMonitorFlagB(bool value, bool immediately) {
    // Compared with the last request, not with what a job still waiting has
    // not sent yet: on, off in quick succession must end off.
    if (m_requestedFlagB.exchange(value) == value && value == m_state.monitorFlagB.load())
        return;
    if (immediately) {
        ApplyMonitorFlag(PARAM_MONITOR_FLAG_B, m_state.monitorFlagB, value);
        return;
    }
    m_jobs.Post(&CorvaneASIO::MonitorFlagBJob, this, 0);
}

std::int32_t CorvaneASIO::MonitorFlagBJob(void* context, std::uintptr_t, std::uintptr_t, std::uintptr_t) {
    auto* self = static_cast<CorvaneASIO*>(context);
    // The latest request, whatever order the jobs run in.
    self->ApplyMonitorFlag(PARAM_MONITOR_FLAG_B, self->m_state.monitorFlagB, self->m_requestedFlagB.load());
    return 0;
}

void CorvaneASIO::SendMonitorLevels(std::int32_t input, double levelA, double levelB) {
    const ChannelMapEntry* entry = MapEntry(kInput, input);
    if (entry == nullptr)
        return;
    MonitorLevelRecord record{levelA, levelB, entry->channel, 0};
    Oryx::Variant variant;
    variant.SetBorrowedBytes(&record, sizeof record);
    m_state.slots[entry->slot].binding.SetParamValue(PARAM_MONITOR_LEVELS, variant);
}
