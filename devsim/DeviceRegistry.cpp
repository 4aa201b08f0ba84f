/*
 * Manages the set of devices in the shared file: opening or deleting the file, plugging and
 * removing devices, listing them and handing out Device handles. Plug and Remove take the file's
 * write lock and change slots in place, publishing a record before marking its slot in use and
 * counting the change, while Unplug goes through Device::Update. Enumerate and OpenDevice read
 * without the lock, and the file-wide change counter gives callers one word to wait on for any
 * device.
 */
#include "devsim/DeviceRegistry.h"

#include "devsim/SharedFile.h"
#include "devsim/SlotIo.h"

#include <cstring>

namespace devsim {

using detail::kSlotCount;
using detail::SharedFile;

namespace {

// Either output may be null; each non-null one receives its value.
void SetResult(Status* status, std::string* message, Status s, const std::string& text) {
    if (status != nullptr)
        *status = s;
    if (message != nullptr)
        *message = text;
}

// Clears what a previous device of the slot left in its running values.
void ResetRuntime(detail::RuntimeBlock& runtime) {
    runtime.statusBits.store(0, std::memory_order_relaxed);
    runtime.positionSequence.store(0, std::memory_order_relaxed);
    for (auto& word : runtime.position)
        word.store(0, std::memory_order_relaxed);
    for (auto& peak : runtime.outputPeaks)
        peak.store(0, std::memory_order_relaxed);
}

} // namespace

std::string DeviceRegistry::DefaultDirectory() {
    return Oryx::Platform::SharedStateFile::DefaultFolder("kestrel");
}

std::unique_ptr<DeviceRegistry> DeviceRegistry::Open(Status* status, std::string* message) {
    return Open(DefaultDirectory(), status, message);
}

std::unique_ptr<DeviceRegistry> DeviceRegistry::Open(const std::string& directory, Status* status,
                                                     std::string* message) {
    Status s = Status::Ok;
    std::string text;
    std::shared_ptr<SharedFile> file = SharedFile::Open(directory, s, text);
    // The status and message are passed out even on success.
    SetResult(status, message, s, text);
    if (!file)
        return nullptr;
    return std::unique_ptr<DeviceRegistry>(new DeviceRegistry(std::move(file)));
}

Status DeviceRegistry::DeleteStateFile(const std::string& directory) {
    return Oryx::Platform::SharedStateFile::Delete(directory, detail::kFileName) ? Status::Ok : Status::SystemError;
}

DeviceRegistry::DeviceRegistry(std::shared_ptr<SharedFile> file) : m_file(std::move(file)) {}

DeviceRegistry::~DeviceRegistry() = default;

const std::string& DeviceRegistry::Path() const noexcept {
    return m_file->Path();
}

Status DeviceRegistry::Plug(const PlugOptions& options, std::uint32_t count, std::vector<DeviceId>* plugged) {
    // A count of zero, more devices than slots, or an identifier with more than one device is
    // refused before the lock is taken.
    if (count == 0 || count > kSlotCount || (options.identifier && count != 1))
        return Status::InvalidArgument;
    SharedFile::WriteLock lock;
    Status status = m_file->LockForWrite(lock, detail::kWriteLockTimeout);
    if (status != Status::Ok)
        return status;

    if (options.identifier) {
        // A known identifier is attached again in place: only its attached flag is set and the
        // rest of the record stays.
        if (const auto slot = detail::FindSlot(*m_file, *options.identifier)) {
            status = detail::UpdateLocked(
                *m_file, *slot, *options.identifier,
                [](void*, DeviceState& s) {
                    s.attached = 1;
                    return true;
                },
                nullptr);
            if (status == Status::Ok && plugged != nullptr)
                plugged->push_back(*options.identifier);
            // An identifier not found falls through and plugs a new device under that identifier.
            return status;
        }
    }

    // Find the free slots and the identifiers first, so that nothing is
    // written unless every device fits.
    std::vector<std::uint32_t> freeSlots;
    // The scan stops once count free slots are found, so the lowest free slots are used in order.
    for (std::uint32_t i = 0; i < kSlotCount && freeSlots.size() < count; ++i) {
        if (m_file->Slot(i).inUse.load(std::memory_order_acquire) == 0)
            freeSlots.push_back(i);
    }
    if (freeSlots.size() < count)
        return Status::Full;
    std::vector<DeviceState> states;
    // Serials continue from the header's plugSequence; the new value is written back only after
    // every state is built, so a refused plug leaves the sequence as it was.
    std::uint32_t sequence = m_file->Header().plugSequence;
    for (std::uint32_t n = 0; n < count; ++n) {
        DeviceId id;
        if (options.identifier) {
            id = *options.identifier;
        } else {
            do {
                // Serials already naming a device are skipped: with sequence 4 and serial 5 in
                // use, the next device gets serial 6.
                id = DeviceId::FromSerial(++sequence);
            } while (detail::FindSlot(*m_file, id));
        }
        std::optional<DeviceState> state = MakeInitialState(options, id);
        // A state the options cannot produce refuses the whole plug before anything in the file
        // has changed.
        if (!state)
            return Status::Refused;
        states.push_back(*state);
    }

    m_file->Header().plugSequence = sequence;
    for (std::uint32_t n = 0; n < count; ++n) {
        detail::DeviceSlot& slot = m_file->Slot(freeSlots[n]);
        // The runtime values are cleared and the record published before inUse turns to 1 with
        // release order, so a reader whose acquire load sees the slot in use also sees the new
        // record and no values of the previous device.
        ResetRuntime(slot.runtime);
        detail::PublishLocked(*m_file, freeSlots[n], states[n]);
        slot.inUse.store(1, std::memory_order_release);
        detail::NotifyChangeLocked(*m_file, freeSlots[n]);
        if (plugged != nullptr)
            plugged->push_back(DeviceId::FromBytes(states[n].identifier));
    }
    return Status::Ok;
}

Status DeviceRegistry::Unplug(const DeviceId& id) {
    std::unique_ptr<Device> device = OpenDevice(id);
    if (!device)
        return Status::NotFound;
    // Streaming stops together with detaching, in one update.
    return device->Update([](DeviceState& s) {
        s.attached = 0;
        s.streaming = 0;
    });
}

Status DeviceRegistry::Remove(const DeviceId& id) {
    std::unique_ptr<Device> device = OpenDevice(id);
    if (!device)
        return Status::NotFound;
    // A device in exclusive use by a live process is refused; this is checked before the write
    // lock is taken.
    if (device->UsedBy() != 0)
        return Status::Busy;
    SharedFile::WriteLock lock;
    const Status status = m_file->LockForWrite(lock, detail::kWriteLockTimeout);
    if (status != Status::Ok)
        return status;
    // The device is located again under the lock, as it may have moved or gone since OpenDevice.
    const std::optional<std::uint32_t> slot = detail::FindSlot(*m_file, id);
    if (!slot)
        return Status::NotFound;
    // Clearing inUse is the whole removal; the record stays in the slot until the next plug
    // overwrites it.
    m_file->Slot(*slot).inUse.store(0, std::memory_order_release);
    detail::NotifyChangeLocked(*m_file, *slot);
    return Status::Ok;
}

std::vector<DeviceRegistry::Entry> DeviceRegistry::Enumerate() const {
    std::vector<Entry> entries;
    DeviceState state;
    for (std::uint32_t i = 0; i < kSlotCount; ++i) {
        // Slots that are free or whose record does not read as Ok are left out of the list.
        if (detail::ReadSlot(*m_file, i, state) == Status::Ok)
            entries.push_back({DeviceId::FromBytes(state.identifier), state.attached != 0});
    }
    return entries;
}

std::unique_ptr<Device> DeviceRegistry::OpenDevice(const DeviceId& id, Status* status) const {
    const std::optional<std::uint32_t> slot = detail::FindSlot(*m_file, id);
    if (status != nullptr)
        *status = slot ? Status::Ok : Status::NotFound;
    if (!slot)
        return nullptr;
    // The handle shares the file with the registry, so it stays usable after the registry is
    // destroyed.
    return std::unique_ptr<Device>(new Device(m_file, id, *slot));
}

std::uint32_t DeviceRegistry::ChangeCount() const noexcept {
    return m_file->Header().changeCounter.load(std::memory_order_acquire);
}

std::uint32_t DeviceRegistry::WaitForChange(std::uint32_t seen,
                                            std::chrono::nanoseconds timeout) const noexcept {
    const std::uint32_t now = ChangeCount();
    // A count already different from seen returns at once; otherwise it waits on the file-wide
    // counter and returns whatever count it then finds.
    if (now != seen)
        return now;
    m_file->Wait(m_file->Header().changeCounter, seen, timeout);
    return ChangeCount();
}

} // namespace devsim
