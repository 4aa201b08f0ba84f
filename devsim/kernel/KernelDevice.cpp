#include "devsim/kernel/KernelDevice.h"

#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <string>
#include <string_view>
#include <time.h>
#include <unistd.h>

namespace devsim::kernel {

namespace {

constexpr std::string_view kPathPrefix = "/dev/kestrel/";
using Ks::kInput;
using Ks::kOutput;
// How long the removal watcher sleeps between looks when nothing wakes it.
constexpr std::chrono::seconds kWatchTimeout{1};

// A duplicate of the event descriptor that a record names, or -1. Only
// event descriptors are taken: the kernel writes to them.
int DuplicateEvent(std::uintptr_t handle) {
    if (handle > 0x7FFFFFFFu)
        return -1;
    const int fd = static_cast<int>(handle);
    char link[64] = {};
    const std::string proc = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t n = readlink(proc.c_str(), link, sizeof link - 1);
    if (n <= 0 || std::string_view(link, static_cast<std::size_t>(n)) != "anon_inode:[eventfd]")
        return -1;
    return fcntl(fd, F_DUPFD_CLOEXEC, 0);
}

void CloseEvent(int& fd) noexcept {
    if (fd >= 0)
        close(fd);
    fd = -1;
}

void Signal(int fd) noexcept {
    const std::uint64_t one = 1;
    if (fd >= 0) {
        [[maybe_unused]] const ssize_t n = write(fd, &one, sizeof one);
    }
}

// UTF-8 to zero-terminated UTF-16, cut to fit; malformed bytes become U+FFFD.
void ToUtf16(const char* text, std::size_t size, std::uint16_t (&out)[Ks::kChannelNameUnits]) {
    std::size_t used = 0;
    auto put = [&](std::uint16_t unit) {
        out[used++] = unit;
    };
    std::size_t i = 0;
    while (i < size && text[i] != '\0') {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::uint32_t code = 0xFFFD;
        std::size_t length = 1;
        if (lead < 0x80) {
            code = lead;
        } else {
            const std::size_t extra = lead >= 0xF0 && lead < 0xF5 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC2 ? 1 : 0;
            std::uint32_t value = extra == 3 ? lead & 0x07u : extra == 2 ? lead & 0x0Fu : lead & 0x1Fu;
            std::size_t k = 1;
            for (; extra != 0 && k <= extra && i + k < size; ++k) {
                const auto next = static_cast<unsigned char>(text[i + k]);
                if ((next & 0xC0) != 0x80)
                    break;
                value = value << 6 | (next & 0x3Fu);
            }
            if (extra != 0 && k == extra + 1) {
                static constexpr std::uint32_t kSmallest[4] = {0, 0x80, 0x800, 0x10000};
                if (value >= kSmallest[extra] && value <= 0x10FFFF && (value < 0xD800 || value > 0xDFFF))
                    code = value;
                length = extra + 1;
            } else {
                length = k;
            }
        }
        const std::size_t units = code > 0xFFFF ? 2 : 1;
        if (used + units >= Ks::kChannelNameUnits)
            break;
        if (units == 2) {
            put(static_cast<std::uint16_t>(0xD800 + ((code - 0x10000) >> 10)));
            put(static_cast<std::uint16_t>(0xDC00 + ((code - 0x10000) & 0x3FF)));
        } else {
            put(static_cast<std::uint16_t>(code));
        }
        i += length;
    }
    while (used < Ks::kChannelNameUnits)
        out[used++] = 0;
}

template <class T> bool Put(const T& value, void* out, std::uint32_t size, std::uint32_t& returned) {
    if (size != sizeof(T))
        return false;
    std::memcpy(out, &value, sizeof(T));
    returned = sizeof(T);
    return true;
}

template <class T> bool Take(T& value, const void* in, std::uint32_t size) {
    if (size != sizeof(T))
        return false;
    std::memcpy(&value, in, sizeof(T));
    return true;
}

// The "uint32 1" value of the command requests.
bool TakeOne(const void* in, std::uint32_t size) {
    std::uint32_t value = 0;
    return Take(value, in, size) && value == 1;
}

} // namespace

std::unique_ptr<KernelDevice> KernelDevice::Open(const char* path) {
    if (path == nullptr)
        return nullptr;
    const std::string_view text(path);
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
    if (device->Read(state) != Status::Ok || state.attached == 0)
        return nullptr;
    std::unique_ptr<ExclusiveUse> use;
    if (device->AcquireExclusive(use) != Status::Ok)
        return nullptr;
    // Nobody streams a device that nobody holds: a flag left behind by a
    // holder that died is cleared.
    use->GetDevice().Update([](DeviceState& s) {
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
    RegisterUnit(m_unit);
}

KernelDevice::~KernelDevice() {
    ForgetChangeEvent();
    const std::lock_guard lock(m_mutex);
    StopStreaming();
    CloseEvent(m_events[0]);
    CloseEvent(m_events[1]);
    // No other unit's clock touches this device from here on.
    UnregisterUnit(m_unit);
}

bool KernelDevice::ReadState(DeviceState& state) {
    if (m_dead.load(std::memory_order_acquire))
        return false;
    const Status status = m_device.Read(state);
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
    if (version != 0 && version == m_presentVersion.load(std::memory_order_relaxed))
        return true;
    DeviceState state;
    if (!ReadState(state))
        return false;
    m_presentVersion.store(version, std::memory_order_relaxed);
    return true;
}

template <class Fn> bool KernelDevice::Apply(Fn&& change) {
    DeviceState state;
    if (!ReadState(state))
        return false;
    bool applied = false;
    const Status status = m_device.Update([&](DeviceState& s) {
        if (s.attached == 0)
            return false;
        applied = change(s);
        return applied;
    });
    return status == Status::Ok && applied;
}

bool KernelDevice::Request(std::uint32_t code, const void* in, std::uint32_t inSize, void* out,
                           std::uint32_t outSize, std::uint32_t& returned) {
    returned = 0;
    if (code != Ks::IOCTL_KS_PROPERTY || in == nullptr || (out == nullptr && outSize != 0))
        return false;
    if (inSize != sizeof(Ks::KsProperty) && inSize != sizeof(Ks::KsPropertyWithArgument))
        return false;
    Ks::KsPropertyWithArgument request{};
    std::memcpy(&request, in, inSize);
    const Ks::KsProperty& property = request.property;
    if (property.flags != Ks::KSPROPERTY_TYPE_GET && property.flags != Ks::KSPROPERTY_TYPE_SET)
        return false;
    const bool get = property.flags == Ks::KSPROPERTY_TYPE_GET;
    const std::int32_t* argument = inSize == sizeof(Ks::KsPropertyWithArgument) ? &request.argument : nullptr;
    if (property.set == Ks::StreamPropertySet)
        return StreamRequest(property.id, get, argument, out, outSize, returned);
    if (property.set == Ks::DevicePropertySet)
        return DeviceRequest(property.id, get, argument, out, outSize, returned);
    return false;
}

bool KernelDevice::StreamRequest(std::uint32_t id, bool get, const std::int32_t* argument, void* value,
                                 std::uint32_t size, std::uint32_t& returned) {
    using P = Ks::StreamProperty;
    const auto property = static_cast<P>(id);
    const bool wantsArgument = property == P::InputChannelName || property == P::OutputChannelName;
    if ((argument != nullptr) != wantsArgument)
        return false;
    // What a stream thread asks every cycle needs no state, only a device
    // that is still there: checked without reading the state while the
    // state is the one checked last time.
    const bool perCycle = get ? property == P::Position || property == P::StatusBits
                              : property == P::CurrentBufferIndex;
    DeviceState state;
    if (perCycle ? !IsPresent() : !ReadState(state))
        return false;

    if (get) {
        switch (property) {
        case P::ClockSources: {
            Ks::ClockSourceList list{};
            list.count = static_cast<std::int32_t>(state.clockSourceCount);
            for (std::uint32_t i = 0; i < state.clockSourceCount && i < Ks::kMaxClockSources; ++i) {
                const ClockSource& source = state.clockSources[i];
                Ks::ClockSourceEntry& entry = list.entries[i];
                entry.index = source.identifier;
                entry.associatedChannel = source.channel;
                entry.associatedGroup = source.group;
                entry.isCurrent = i == state.selectedClockSource ? 1 : 0;
                static_assert(sizeof entry.name == sizeof source.name);
                std::memcpy(entry.name, source.name, sizeof entry.name);
                entry.name[sizeof entry.name - 1] = '\0';
            }
            return Put(list, value, size, returned);
        }
        case P::UseState: {
            // This handle holds the device; another holder would make it busy.
            const std::int32_t holder = m_device.UsedBy();
            const std::int32_t busy = holder != 0 && holder != static_cast<std::int32_t>(getpid()) ? 1 : 0;
            return Put(busy, value, size, returned);
        }
        case P::StatusBits:
            return Put(m_device.StatusBits(), value, size, returned);
        case P::Position: {
            Ks::Position position{};
            if (!m_device.ReadPosition(position.samplePosition, position.timeStamp))
                return false;
            return Put(position, value, size, returned);
        }
        case P::InputChannelName:
        case P::OutputChannelName: {
            const bool input = property == P::InputChannelName;
            const std::uint32_t count = input ? state.inputCount : state.outputCount;
            if (*argument < 0 || static_cast<std::uint32_t>(*argument) >= count || *argument >= static_cast<std::int32_t>(kMaxChannels))
                return false;
            const ChannelInfo& info = (input ? state.inputs : state.outputs)[*argument];
            Ks::ChannelName name{};
            ToUtf16(info.name, sizeof info.name, name.name);
            name.group = info.group;
            return Put(name, value, size, returned);
        }
        case P::Latencies:
            return Put(Ks::Latencies{state.inputLatency, state.outputLatency}, value, size, returned);
        case P::BufferSizes: {
            const BufferSizeRange& range = state.bufferRange;
            const std::int32_t granularity = range.minimum == range.maximum ? 0 : range.step;
            return Put(Ks::BufferSizes{range.minimum, range.maximum, state.bufferSize, granularity}, value, size,
                       returned);
        }
        default:
            return false;
        }
    }

    switch (property) {
    case P::ClockSources: {
        Ks::ClockSourceList list{};
        if (!Take(list, value, size))
            return false;
        const std::int32_t wanted = list.entries[0].index;
        bool expected = false;
        const bool applied = Apply([&](DeviceState& s) {
            for (std::uint32_t i = 0; i < s.clockSourceCount && i < kMaxClockSources; ++i) {
                if (s.clockSources[i].identifier != wanted)
                    continue;
                // A running clock takes the holder's own selection as no
                // change from outside.
                if (i != s.selectedClockSource) {
                    m_clock.ExpectOwnClockSource(i);
                    expected = true;
                }
                return SelectClockSource(s, i);
            }
            return false;
        });
        if (expected && !applied)
            m_clock.ExpectOwnClockSource(ClockThread::kNoClockSource);
        return applied;
    }
    case P::InputBufferTable:
    case P::OutputBufferTable: {
        Ks::BufferTable table{};
        if (!Take(table, value, size))
            return false;
        return SetBufferTable(property == P::InputBufferTable ? kInput : kOutput, table);
    }
    case P::BufferSwitchEvents: {
        Ks::BufferSwitchEvents record{};
        return Take(record, value, size) && SetBufferSwitchEvents(record);
    }
    case P::Prepare: {
        if (!TakeOne(value, size))
            return false;
        // Between streams the position starts again from zero.
        const std::lock_guard lock(m_mutex);
        if (!m_clock.IsRunning()) {
            timespec ts{};
            clock_gettime(CLOCK_MONOTONIC, &ts);
            m_device.PublishPosition(0, static_cast<std::int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec);
        }
        return true;
    }
    case P::ReleaseInputBuffers:
    case P::ReleaseOutputBuffers:
        return TakeOne(value, size) && ReleaseBufferTable(property == P::ReleaseInputBuffers ? kInput : kOutput);
    case P::CurrentBufferIndex: {
        std::uint32_t index = 0;
        if (!Take(index, value, size) || index > 1)
            return false;
        // Pending status makes the host look at the status bits.
        if (m_device.StatusBits() != 0)
            return false;
        m_bufferIndex.store(index, std::memory_order_relaxed);
        return true;
    }
    case P::Start:
        return TakeOne(value, size) && StartStreaming();
    case P::Stop: {
        if (!TakeOne(value, size))
            return false;
        const std::lock_guard lock(m_mutex);
        StopStreaming();
        return true;
    }
    case P::CanSampleRate: {
        std::int32_t rate = 0;
        return Take(rate, value, size) && FindRate(state, static_cast<double>(rate)) >= 0;
    }
    default:
        return false;
    }
}

bool KernelDevice::DeviceRequest(std::uint32_t id, bool get, const std::int32_t* argument, void* value,
                                 std::uint32_t size, std::uint32_t& returned) {
    using P = Ks::DeviceProperty;
    const auto property = static_cast<P>(id);
    if ((argument != nullptr) != (property == P::RateTable))
        return false;
    DeviceState state;
    if (!ReadState(state))
        return false;

    if (get) {
        switch (property) {
        case P::Description: {
            const DeviceDescription& d = state.description;
            Ks::DeviceDescription record{};
            record.inputCount = static_cast<std::int32_t>(state.inputCount);
            record.outputCount = static_cast<std::int32_t>(state.outputCount);
            record.unused = d.unused;
            record.valueA = d.valueA;
            record.valueB = d.valueB;
            record.valueC = d.valueC;
            static_assert(sizeof record.text1 == sizeof d.text1 && sizeof record.text2 == sizeof d.text2 &&
                          sizeof record.text3 == sizeof d.text3);
            std::memcpy(record.text1, d.text1, sizeof record.text1);
            std::memcpy(record.text2, d.text2, sizeof record.text2);
            std::memcpy(record.text3, d.text3, sizeof record.text3);
            return Put(record, value, size, returned);
        }
        case P::Version: {
            Ks::VersionRecord record{};
            record.reserved0[0] = state.versionA;
            record.reserved0[1] = state.versionB;
            record.driverVersion = state.driverVersion;
            return Put(record, value, size, returned);
        }
        case P::SampleRate:
            return Put(static_cast<std::int32_t>(state.currentRate), value, size, returned);
        case P::BufferSize:
            return Put(state.bufferSize, value, size, returned);
        case P::ClockState:
            return Put(state.clockStatus, value, size, returned);
        case P::CurrentRate: {
            Ks::CurrentRateRecord record{};
            record.key = static_cast<std::int32_t>(state.rateTableKey);
            record.tableIndex = static_cast<std::int32_t>(state.selectedRate);
            return Put(record, value, size, returned);
        }
        case P::RateTable: {
            if (*argument < 0 || static_cast<std::uint32_t>(*argument) >= state.rateCount ||
                static_cast<std::uint32_t>(*argument) >= kMaxRates)
                return false;
            Ks::RateTableEntry entry{};
            entry.key = static_cast<std::int32_t>(state.rateTableKey);
            entry.sampleRate = static_cast<std::int32_t>(state.rates[*argument]);
            return Put(entry, value, size, returned);
        }
        default:
            return false;
        }
    }

    switch (property) {
    case P::SampleRate: {
        std::int32_t rate = 0;
        return Take(rate, value, size) &&
               Apply([rate](DeviceState& s) { return SelectSampleRate(s, static_cast<double>(rate)); });
    }
    case P::BufferSize: {
        std::int32_t samples = 0;
        return Take(samples, value, size) &&
               Apply([samples](DeviceState& s) { return SelectBufferSize(s, samples); });
    }
    case P::SetChangeEvent: {
        Ks::ChangeEventRecord record{};
        return Take(record, value, size) && SetChangeEvent(record.event);
    }
    case P::ForgetChangeEvent:
        if (!TakeOne(value, size))
            return false;
        ForgetChangeEvent();
        return true;
    default:
        return false;
    }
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
    int events[2] = {DuplicateEvent(record.events[0]), DuplicateEvent(record.events[1])};
    if (events[0] < 0 || events[1] < 0) {
        CloseEvent(events[0]);
        CloseEvent(events[1]);
        return false;
    }
    for (int i = 0; i < 2; ++i) {
        CloseEvent(m_events[i]);
        m_events[i] = events[i];
    }
    return true;
}

bool KernelDevice::StartStreaming() {
    const std::lock_guard lock(m_mutex);
    if (m_clock.IsRunning())
        return true;
    if (m_events[0] < 0 || m_events[1] < 0)
        return false;
    // A host that starts (again, after a reset) works with the values read
    // below: changes it was told of before are old news. Other bits stay.
    m_device.ClearStatusBits(kStatusRateChanged | kStatusBufferSizeChanged);
    DeviceState state;
    if (!ReadState(state))
        return false;
    StreamSetup setup;
    setup.device = &m_device;
    setup.events[0] = m_events[0];
    setup.events[1] = m_events[1];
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
    setup.firstPosition = static_cast<std::int64_t>(PositionBase(state) & 0x7FFFFFFFFFFFFFFFu);
    if (!Apply([](DeviceState& s) {
            s.streaming = 1;
            return true;
        }))
        return false;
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
    const int fd = DuplicateEvent(handle);
    if (fd < 0)
        return false;
    const std::lock_guard lock(m_mutex);
    CloseEvent(m_changeEvent);
    m_changeEvent = fd;
    if (!m_watcher.joinable()) {
        const std::uint32_t generation = m_watchGeneration.fetch_add(1, std::memory_order_acq_rel) + 1;
        try {
            m_watcher = std::thread([this, generation] { WatchForRemoval(generation); });
        } catch (...) {
            CloseEvent(m_changeEvent);
            return false;
        }
    }
    return true;
}

void KernelDevice::ForgetChangeEvent() {
    std::thread watcher;
    int fd = -1;
    {
        const std::lock_guard lock(m_mutex);
        fd = m_changeEvent;
        m_changeEvent = -1;
        watcher = std::move(m_watcher);
        m_watchGeneration.fetch_add(1, std::memory_order_acq_rel);
    }
    if (watcher.joinable()) {
        m_device.WakeWaiters();
        watcher.join();
    }
    CloseEvent(fd);
}

void KernelDevice::WatchForRemoval(std::uint32_t generation) noexcept {
    ChangeMark mark = m_device.Mark();
    while (m_watchGeneration.load(std::memory_order_acquire) == generation) {
        DeviceState state;
        const Status status = m_device.Read(state);
        if (status == Status::Gone || status == Status::NotFound || (status == Status::Ok && state.attached == 0)) {
            m_dead.store(true, std::memory_order_release);
            const std::lock_guard lock(m_mutex);
            Signal(m_changeEvent);
            return;
        }
        mark = m_device.WaitForChange(mark, kWatchTimeout);
    }
}

} // namespace devsim::kernel
