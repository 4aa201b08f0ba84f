/*
 * Gives one process a handle on a single device record in the shared file, remembering the slot it
 * was last found in and following the identifier when that slot is emptied or reused. Reads of the
 * published state go through ReadSlot without a lock, while updates take the file's write lock,
 * find the slot again and hand the change to UpdateLocked. Change notification pairs a per-slot
 * counter with the file-wide counter: Mark picks which one to watch, WaitForChange waits on it,
 * and CountChange advances both. Runtime values live in the slot's runtime block as separate
 * atomics, with the position guarded by a sequence count, and exclusive use pairs a per-slot byte
 * lock with the owner pid kept in the state.
 */
#include "devsim/Device.h"

#include "Platform/ProcessId.h"
#include "devsim/SharedFile.h"
#include "devsim/SlotIo.h"

#include <bit>
#include <cstring>

namespace devsim {

using detail::SharedFile;

namespace {

// Readers of the position give up after this many overlapping writes; a
// writer that died mid-write leaves the sequence odd until the next writer.
constexpr int kPositionAttempts = 64;

} // namespace

// Only DeviceRegistry and AcquireExclusive build devices; the slot given is where the identifier
// was found at that moment and is the starting point for every later lookup.
Device::Device(std::shared_ptr<SharedFile> file, const DeviceId& id, std::uint32_t slot)
    : m_file(std::move(file)), m_id(id), m_slot(slot) {}

Device::~Device() = default;

Status Device::Read(DeviceState& out) const noexcept {
    const std::uint32_t slot = CurrentSlot();
    Status status = detail::ReadSlot(*m_file, slot, out);
    // A record counts as this device only when its identifier bytes match, so an Ok read of a slot
    // reused by another device falls through to the search below.
    if (status == Status::Ok && std::memcmp(out.identifier, m_id.bytes.data(), DeviceId::kSize) == 0)
        return Status::Ok;
    // Errors other than NotFound, such as a damaged record, are returned as they are instead of
    // searched past.
    if (status != Status::Ok && status != Status::NotFound)
        return status;
    // Removed, or its slot now holds another device: look for it elsewhere.
    const std::optional<std::uint32_t> found = detail::FindSlot(*m_file, m_id, slot);
    if (!found)
        return Status::Gone;
    // Storing the found slot lets later reads and the runtime accessors go straight to it.
    m_slot.store(*found, std::memory_order_relaxed);
    status = detail::ReadSlot(*m_file, *found, out);
    // The record may have changed between the search and this read, so the identifier is checked
    // again; a mismatch and an emptied slot both count as Gone.
    if (status == Status::Ok && std::memcmp(out.identifier, m_id.bytes.data(), DeviceId::kSize) != 0)
        return Status::Gone;
    return status == Status::NotFound ? Status::Gone : status;
}

Status Device::UpdateWith(ChangeFunction change, void* context) {
    SharedFile::WriteLock lock;
    // The lock is held until the method returns, so the search and the update below cannot
    // interleave with any other writer.
    const Status status = m_file->LockForWrite(lock, detail::kWriteLockTimeout);
    if (status != Status::Ok)
        return status;
    // A damaged record where the device was is reported, not skipped.
    DeviceState state;
    const Status current = detail::ReadSlot(*m_file, CurrentSlot(), state);
    if (current != Status::Ok && current != Status::NotFound)
        return current;
    // The device is located again under the lock, since it may have moved or been removed since
    // the last read.
    const std::optional<std::uint32_t> slot = detail::FindSlot(*m_file, m_id, CurrentSlot());
    if (!slot)
        return Status::Gone;
    m_slot.store(*slot, std::memory_order_relaxed);
    return detail::UpdateLocked(*m_file, *slot, m_id, change, context);
}

ChangeMark Device::Mark() const noexcept {
    DeviceState state;
    if (Read(state) != Status::Ok)
        return {kRegistryWord, m_file->Header().changeCounter.load(std::memory_order_acquire)};
    const std::uint32_t slot = CurrentSlot();
    // Otherwise the mark names the slot Read just found and that slot's own counter.
    return {slot, m_file->Slot(slot).changeCounter.load(std::memory_order_acquire)};
}

ChangeMark Device::WaitForChange(const ChangeMark& seen, std::chrono::nanoseconds timeout) const noexcept {
    const ChangeMark now = Mark();
    // A change between taking the mark and calling here shows up as a different mark and returns
    // without waiting.
    if (now != seen)
        return now;
    const std::atomic<std::uint32_t>& word =
        seen.word == kRegistryWord ? m_file->Header().changeCounter : m_file->Slot(seen.word).changeCounter;
    m_file->Wait(word, seen.count, timeout);
    // The result is recomputed rather than assumed, so a timeout with nothing new gives back a
    // mark equal to seen.
    return Mark();
}

void Device::WakeWaiters() const noexcept {
    CountChange();
}

void Device::CountChange() const noexcept {
    detail::DeviceSlot& slot = m_file->Slot(CurrentSlot());
    slot.changeCounter.fetch_add(1, std::memory_order_release);
    m_file->WakeAll(slot.changeCounter);
    // Both counters advance, so waiters on this device and waiters on the whole file, including
    // kRegistryWord marks and DeviceRegistry::WaitForChange, are all woken.
    m_file->Header().changeCounter.fetch_add(1, std::memory_order_release);
    m_file->WakeAll(m_file->Header().changeCounter);
}

std::uint64_t Device::PublishedVersion() const noexcept {
    const std::uint32_t slot = CurrentSlot();
    const detail::DeviceSlot& shared = m_file->Slot(slot);
    // A slot not in use names no published state and yields 0.
    if (shared.inUse.load(std::memory_order_acquire) != 1)
        return 0;
    // Slot plus one goes in the high 32 bits so that slot 0 still gives a non-zero value: slot 0
    // at generation 7 gives 0x0000000100000007, slot 2 at generation 7 gives 0x0000000300000007.
    return (std::uint64_t{slot} + 1) << 32 | shared.generation.load(std::memory_order_acquire);
}

void Device::StepClock(std::uint32_t periods) noexcept {
    // Periods add to what was already asked; the unsigned 32-bit counter wraps on overflow.
    m_file->Slot(CurrentSlot()).runtime.clockSteps.fetch_add(periods, std::memory_order_acq_rel);
}

std::uint32_t Device::ClockSteps() const noexcept {
    return m_file->Slot(CurrentSlot()).runtime.clockSteps.load(std::memory_order_acquire);
}

std::uint32_t Device::StatusBits() const noexcept {
    return m_file->Slot(CurrentSlot()).runtime.statusBits.load(std::memory_order_acquire);
}

void Device::SetStatusBits(std::uint32_t bits) noexcept {
    const std::uint32_t slot = CurrentSlot();
    const std::uint32_t before =
        m_file->Slot(slot).runtime.statusBits.fetch_or(bits, std::memory_order_acq_rel);
    // fetch_or returns the old bits, so a change is counted only when some bit was newly set: with
    // 0b0101 set, setting 0b0100 counts nothing and setting 0b0110 counts once.
    if ((before | bits) != before)
        CountChange();
}

void Device::ClearStatusBits(std::uint32_t bits) noexcept {
    const std::uint32_t slot = CurrentSlot();
    const std::uint32_t before =
        m_file->Slot(slot).runtime.statusBits.fetch_and(~bits, std::memory_order_acq_rel);
    // A clear is counted only when one of the bits was set before: clearing 0b0010 from 0b0101
    // counts nothing.
    if ((before & bits) != 0)
        CountChange();
}

float Device::OutputPeak(std::uint32_t channel) const noexcept {
    // Channels at or beyond kMaxChannels read as silence instead of indexing past the array.
    if (channel >= kMaxChannels)
        return 0.0f;
    // Peaks are kept as the raw bits of a float in a 32-bit atomic; bit_cast turns them back into
    // the float exactly.
    return std::bit_cast<float>(
        m_file->Slot(CurrentSlot()).runtime.outputPeaks[channel].load(std::memory_order_relaxed));
}

void Device::SetOutputPeak(std::uint32_t channel, float peak) noexcept {
    // Out-of-range channels are ignored, and no change is counted for peaks, so no waiter wakes.
    if (channel < kMaxChannels)
        m_file->Slot(CurrentSlot())
            .runtime.outputPeaks[channel]
            .store(std::bit_cast<std::uint32_t>(peak), std::memory_order_relaxed);
}

void Device::PublishPosition(std::int64_t samplePosition, std::int64_t timeStamp) noexcept {
    detail::RuntimeBlock& runtime = m_file->Slot(CurrentSlot()).runtime;
    // A writer that died mid-write left the sequence odd: step over it.
    const std::uint32_t sequence = runtime.positionSequence.load(std::memory_order_relaxed) | 1u;
    // Making the sequence odd before touching the words tells readers a write is under way; the
    // release fence keeps the word stores from being ordered before that odd value.
    runtime.positionSequence.store(sequence, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    // Each 64-bit value is split into low and high 32-bit words: a sample position of 0x100000005
    // is stored as 5 in word 0 and 1 in word 1.
    const auto samples = static_cast<std::uint64_t>(samplePosition);
    const auto time = static_cast<std::uint64_t>(timeStamp);
    runtime.position[0].store(static_cast<std::uint32_t>(samples), std::memory_order_relaxed);
    runtime.position[1].store(static_cast<std::uint32_t>(samples >> 32), std::memory_order_relaxed);
    runtime.position[2].store(static_cast<std::uint32_t>(time), std::memory_order_relaxed);
    runtime.position[3].store(static_cast<std::uint32_t>(time >> 32), std::memory_order_relaxed);
    // The release store of the even value publishes the four words together; a clean run takes the
    // sequence from 4 through 5 to 6.
    runtime.positionSequence.store(sequence + 1, std::memory_order_release);
}

bool Device::ReadPosition(std::int64_t& samplePosition, std::int64_t& timeStamp) const noexcept {
    const detail::RuntimeBlock& runtime = m_file->Slot(CurrentSlot()).runtime;
    for (int attempt = 0; attempt < kPositionAttempts; ++attempt) {
        const std::uint32_t before = runtime.positionSequence.load(std::memory_order_acquire);
        // An odd sequence means a write is under way, and the attempt is spent without reading the
        // words.
        if (before & 1u)
            continue;
        const std::uint64_t w0 = runtime.position[0].load(std::memory_order_relaxed);
        const std::uint64_t w1 = runtime.position[1].load(std::memory_order_relaxed);
        const std::uint64_t w2 = runtime.position[2].load(std::memory_order_relaxed);
        const std::uint64_t w3 = runtime.position[3].load(std::memory_order_relaxed);
        // The acquire fence keeps the word loads before the second sequence load; a changed
        // sequence means a write overlapped and the words may mix two positions.
        std::atomic_thread_fence(std::memory_order_acquire);
        if (runtime.positionSequence.load(std::memory_order_relaxed) != before)
            continue;
        // The words were widened to 64 bits on loading, so w1 << 32 keeps the high half.
        samplePosition = static_cast<std::int64_t>(w0 | w1 << 32);
        timeStamp = static_cast<std::int64_t>(w2 | w3 << 32);
        return true;
    }
    return false;
}

Status Device::AcquireExclusive(std::unique_ptr<ExclusiveUse>& use) {
    // use is cleared first so that every failure leaves it empty.
    use.reset();
    DeviceState state;
    // Reading first locates the device again, so the lock byte below is the one for its present
    // slot.
    const Status readStatus = Read(state);
    if (readStatus != Status::Ok)
        return readStatus;
    const std::uint32_t slot = CurrentSlot();
    std::unique_ptr<Oryx::Platform::SharedStateFile::ByteLock> lock;
    // Each slot has its own lock byte at kUseLockOffset plus the slot index; on failure nothing
    // has been recorded in the state.
    const Status locked = m_file->LockByte(detail::kUseLockOffset + slot, lock);
    if (locked != Status::Ok)
        return locked;
    // The holder gets its own Device sharing the file, so the ExclusiveUse does not depend on this
    // object living on.
    auto device = std::unique_ptr<Device>(new Device(m_file, m_id, slot));
    const std::int32_t pid = Oryx::Platform::CurrentProcessId();
    // If recording the pid fails, lock is released as it goes out of scope and use stays empty.
    const Status status = device->Update([pid](DeviceState& s) { s.ownerPid = pid; });
    if (status != Status::Ok)
        return status;
    use.reset(new ExclusiveUse(std::move(device), std::move(lock)));
    return Status::Ok;
}

std::int32_t Device::UsedBy() const noexcept {
    DeviceState state;
    // An ownerPid of 0 means no owner was recorded.
    if (Read(state) != Status::Ok || state.ownerPid == 0)
        return 0;
    // The pid alone may name a dead or reused process; the lock is held by the
    // kernel exactly as long as the holder lives.
    return m_file->IsByteLocked(detail::kUseLockOffset + CurrentSlot()) ? state.ownerPid : 0;
}

ExclusiveUse::ExclusiveUse(std::unique_ptr<Device> device,
                           std::unique_ptr<Oryx::Platform::SharedStateFile::ByteLock> lock) noexcept
    : m_device(std::move(device)), m_lock(std::move(lock)) {}

ExclusiveUse::~ExclusiveUse() {
    const std::int32_t pid = Oryx::Platform::CurrentProcessId();
    m_device->Update([pid](DeviceState& s) {
        // The owner is cleared only if it still names this process, so a record claimed by another
        // process is left as it is.
        if (s.ownerPid == pid)
            s.ownerPid = 0;
    });
    // The lock is released only after the pid is cleared, so no other process can acquire the
    // device and then have its pid wiped.
    m_lock.reset();
}

} // namespace devsim
