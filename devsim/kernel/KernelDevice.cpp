/*
 * Gives the host one simulated device, named by a path of prefix plus hex identifier. Open checks
 * that the device is attached and takes exclusive use, and the new object registers itself as a
 * linked unit. Buffer tables and buffer-switch events must be set before StartStreaming, which
 * copies them, with the device's rate, buffer size and clock mode, into a StreamSetup for the
 * ClockThread; while the clock runs, the table and event setters refuse. m_dead, once set by a
 * read or by the removal watcher, makes every later presence check fail.
 */
#include "devsim/kernel/KernelDevice.h"

#include <chrono>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

namespace devsim::kernel {

namespace {

constexpr std::string_view kPathPrefix = "/dev/kestrel/";
using Ks::kInput;
using Ks::kOutput;
// How long the removal watcher sleeps between looks when nothing wakes it.
constexpr std::chrono::seconds kWatchTimeout{1};

using Oryx::Platform::KernelEvent;

} // namespace

std::unique_ptr<KernelDevice> KernelDevice::Open(const char* path) {
    if (path == nullptr)
        return nullptr;
    const std::string_view text(path);
    // The path must be exactly the prefix plus two hex digits per identifier byte, with nothing
    // after them.
    if (text.size() != kPathPrefix.size() + 2 * DeviceId::kSize || text.substr(0, kPathPrefix.size()) != kPathPrefix)
        return nullptr;
    const std::optional<DeviceId> id = DeviceId::FromHex(text.substr(kPathPrefix.size()));
    if (!id)
        return nullptr;
    std::unique_ptr<DeviceRegistry> registry = DeviceRegistry::Open();
    if (!registry)
        return nullptr;
    std::unique_ptr<Device> device = registry->OpenDevice(*id);
    if (!device)
        return nullptr;
    DeviceState state;
    // A detached device is refused just like a missing one.
    if (device->Read(state) != Status::Ok || state.attached == 0)
        return nullptr;
    std::unique_ptr<ExclusiveUse> use;
    // Fails while another holder has exclusive use, and nothing is kept open then.
    if (device->AcquireExclusive(use) != Status::Ok)
        return nullptr;
    // Nobody streams a device that nobody holds: a flag left behind by a
    // holder that died is cleared.
    use->GetDevice().Update([](DeviceState& s) {
        // Returning false makes Update store nothing, so an already clear flag causes no write and
        // no change notification.
        if (s.streaming == 0)
            return false;
        s.streaming = 0;
        return true;
    });
    return std::unique_ptr<KernelDevice>(new KernelDevice(std::move(registry), std::move(use)));
}

KernelDevice::KernelDevice(std::unique_ptr<DeviceRegistry> registry, std::unique_ptr<ExclusiveUse> use)
    : m_registry(std::move(registry)), m_use(std::move(use)), m_device(m_use->GetDevice()),
      m_unit(std::make_shared<LinkedUnit>(m_device)) {
    // Makes this unit visible to the clocks of other devices' units until the destructor
    // unregisters it.
    RegisterUnit(m_unit);
}

KernelDevice::~KernelDevice() {
    // Runs before the lock below, since it takes m_mutex itself and joins a watcher that locks it
    // to signal.
    ForgetChangeEvent();
    const std::lock_guard lock(m_mutex);
    // The clock thread signals m_events and writes the host's buffers, so it is joined before the
    // events are closed.
    StopStreaming();
    m_events[0].Reset();
    m_events[1].Reset();
    // No other unit's clock touches this device from here on.
    UnregisterUnit(m_unit);
}

bool KernelDevice::ReadState(DeviceState& state) {
    if (m_dead.load(std::memory_order_acquire))
        return false;
    const Status status = m_device.Read(state);
    // Gone, NotFound or detached mark the device dead for good; other failures, such as Busy or
    // Corrupt, fail only this read.
    if (status == Status::Gone || status == Status::NotFound || (status == Status::Ok && state.attached == 0)) {
        m_dead.store(true, std::memory_order_release);
        return false;
    }
    return status == Status::Ok;
}

bool KernelDevice::IsPresent() {
    if (m_dead.load(std::memory_order_acquire))
        return false;
    const std::uint64_t version = m_device.PublishedVersion();
    // A nonzero published version equal to the one seen at the last successful read means nothing
    // changed, so no read is needed; zero never takes this shortcut.
    if (version != 0 && version == m_presentVersion.load(std::memory_order_relaxed))
        return true;
    DeviceState state;
    if (!ReadState(state))
        return false;
    // The version was taken before the read, so a change made in between shows up as a newer
    // version and forces a read next time.
    m_presentVersion.store(version, std::memory_order_relaxed);
    return true;
}

bool KernelDevice::SetBufferTable(int direction, const Ks::BufferTable& table) {
    const std::lock_guard lock(m_mutex);
    // The running clock works on the tables it was started with.
    if (m_clock.IsRunning())
        return false;
    m_tables[direction] = table;
    UpdateUnit(*m_unit, m_tables, false);
    return true;
}

bool KernelDevice::ReleaseBufferTable(int direction) {
    const std::lock_guard lock(m_mutex);
    // The host frees its buffers after this: nothing may write them any more.
    StopStreaming();
    m_tables[direction] = Ks::BufferTable{};
    UpdateUnit(*m_unit, m_tables, false);
    return true;
}

bool KernelDevice::SetBufferSwitchEvents(const Ks::BufferSwitchEvents& record) {
    const std::lock_guard lock(m_mutex);
    if (m_clock.IsRunning())
        return false;
    // Duplicated into locals first, so a failed duplicate leaves the previous events in place.
    KernelEvent events[2] = {KernelEvent::Duplicate(record.events[0]), KernelEvent::Duplicate(record.events[1])};
    if (!events[0].IsValid() || !events[1].IsValid())
        return false;
    for (int i = 0; i < 2; ++i)
        m_events[i] = std::move(events[i]);
    return true;
}

bool KernelDevice::StartStreaming() {
    const std::lock_guard lock(m_mutex);
    if (m_clock.IsRunning())
        return true;
    if (!m_events[0].IsValid() || !m_events[1].IsValid())
        return false;
    // A host that starts (again, after a reset) works with the values read
    // below: changes it was told of before are old news. Other bits stay.
    m_device.ClearStatusBits(kStatusRateChanged | kStatusBufferSizeChanged);
    DeviceState state;
    if (!ReadState(state))
        return false;
    StreamSetup setup;
    setup.device = &m_device;
    setup.events[0] = &m_events[0];
    setup.events[1] = &m_events[1];
    setup.inputs = m_tables[kInput];
    setup.outputs = m_tables[kOutput];
    setup.inputCount = state.inputCount;
    setup.outputCount = state.outputCount;
    setup.rate = static_cast<std::int32_t>(state.currentRate);
    setup.bufferSize = state.bufferSize;
    setup.clockSource = state.selectedClockSource;
    setup.stepped = state.clockMode == kClockStepped;
    // Its own clock drives it now, and the other units with it.
    WithdrawUnit(*m_unit);
    setup.linked = OtherUnits(m_unit.get());
    // Clears the top bit so the start position is a nonnegative int64: a base of 2^63 + 5 starts
    // at 5.
    setup.firstPosition = static_cast<std::int64_t>(PositionBase(state) & 0x7FFFFFFFFFFFFFFFu);
    if (!Apply([](DeviceState& s) {
            s.streaming = 1;
            return true;
        }))
        return false;
    // Records that this object set the shared flag, so StopStreaming clears it, also when the
    // clock fails to start.
    m_streaming = true;
    if (!m_clock.Start(setup)) {
        StopStreaming();
        return false;
    }
    return true;
}

// Called with m_mutex held.
void KernelDevice::StopStreaming() {
    m_clock.Stop();
    UpdateUnit(*m_unit, m_tables, false);
    // The shared flag is cleared only when this object set it, and the Update writes nothing when
    // it is already clear.
    if (m_streaming) {
        m_streaming = false;
        m_device.Update([](DeviceState& s) {
            if (s.streaming == 0)
                return false;
            s.streaming = 0;
            return true;
        });
    }
}

bool KernelDevice::SetChangeEvent(std::uintptr_t handle) {
    // Duplicated before the lock is taken; an invalid handle changes nothing.
    KernelEvent event = KernelEvent::Duplicate(handle);
    if (!event.IsValid())
        return false;
    const std::lock_guard lock(m_mutex);
    m_changeEvent = std::move(event);
    if (!m_watcher.joinable()) {
        // The watcher runs while the counter still holds its own value: a counter at 4 gives the
        // watcher 5.
        const std::uint32_t generation = m_watchGeneration.fetch_add(1, std::memory_order_acq_rel) + 1;
        try {
            m_watcher = std::thread([this, generation] { WatchForRemoval(generation); });
        } catch (...) {
            // No event stays stored without a watcher to signal it.
            m_changeEvent.Reset();
            return false;
        }
    }
    return true;
}

void KernelDevice::ForgetChangeEvent() {
    std::thread watcher;
    KernelEvent event;
    {
        const std::lock_guard lock(m_mutex);
        // Moved out under the lock and joined after unlocking, because the watcher locks m_mutex
        // to signal.
        event = std::move(m_changeEvent);
        watcher = std::move(m_watcher);
        m_watchGeneration.fetch_add(1, std::memory_order_acq_rel);
    }
    if (watcher.joinable()) {
        // Ends the watcher's WaitForChange early so the join does not wait out kWatchTimeout.
        m_device.WakeWaiters();
        watcher.join();
    }
}

void KernelDevice::WatchForRemoval(std::uint32_t generation) noexcept {
    ChangeMark mark = m_device.Mark();
    // Ends once ForgetChangeEvent or a new watcher moves the counter past this generation.
    while (m_watchGeneration.load(std::memory_order_acquire) == generation) {
        DeviceState state;
        const Status status = m_device.Read(state);
        if (status == Status::Gone || status == Status::NotFound || (status == Status::Ok && state.attached == 0)) {
            m_dead.store(true, std::memory_order_release);
            // Under the lock, so the event cannot be moved out or reset while it is signalled.
            const std::lock_guard lock(m_mutex);
            m_changeEvent.Signal();
            return;
        }
        // Returns at a change or after kWatchTimeout, then the generation is checked and the
        // device read again.
        mark = m_device.WaitForChange(mark, kWatchTimeout);
    }
}

} // namespace devsim::kernel
