#include "devsim/SlotIo.h"

#include "devsim/Testing.h"

#include <cstring>

namespace devsim::testing {

namespace {
std::atomic<WriteHook> g_writeHook{nullptr};
} // namespace

void SetWriteHook(WriteHook hook) noexcept {
    g_writeHook.store(hook);
}

} // namespace devsim::testing

namespace devsim::detail {

namespace {

void RunHook(testing::WriteStage stage) {
    if (testing::WriteHook hook = testing::g_writeHook.load(std::memory_order_relaxed))
        hook(stage);
}

// Readers give up after this many overtaking writes instead of spinning.
constexpr int kReadAttempts = 1000;

} // namespace

Status ReadSlot(const SharedFile& file, std::uint32_t index, DeviceState& out) noexcept {
    if (index >= kSlotCount)
        return Status::NotFound;
    const DeviceSlot& slot = file.Slot(index);
    for (int attempt = 0; attempt < kReadAttempts; ++attempt) {
        const std::uint32_t inUse = slot.inUse.load(std::memory_order_acquire);
        if (inUse == 0)
            return Status::NotFound;
        if (inUse != 1)
            return Status::Corrupt;
        const std::uint32_t generation = slot.generation.load(std::memory_order_acquire);
        SharedFile::LoadState(slot.copies[generation & 1], out);
        // Any word written by a later writer makes the generation seen below
        // differ (that writer published past `generation` before writing).
        std::atomic_thread_fence(std::memory_order_acquire);
        if (slot.generation.load(std::memory_order_relaxed) != generation)
            continue;
        return IsValid(out) ? Status::Ok : Status::Corrupt;
    }
    return Status::Busy;
}

std::optional<std::uint32_t> FindSlot(const SharedFile& file, const DeviceId& id,
                                      std::uint32_t hint) noexcept {
    DeviceState state;
    for (std::uint32_t n = 0; n < kSlotCount; ++n) {
        const std::uint32_t index = (hint + n) % kSlotCount;
        if (ReadSlot(file, index, state) == Status::Ok &&
            std::memcmp(state.identifier, id.bytes.data(), DeviceId::kSize) == 0)
            return index;
    }
    return std::nullopt;
}

void NotifyChangeLocked(SharedFile& file, std::uint32_t index) noexcept {
    DeviceSlot& slot = file.Slot(index);
    slot.changeCounter.fetch_add(1, std::memory_order_release);
    file.WakeAll(slot.changeCounter);
    file.Header().changeCounter.fetch_add(1, std::memory_order_release);
    file.WakeAll(file.Header().changeCounter);
}

void PublishLocked(SharedFile& file, std::uint32_t index, const DeviceState& state) noexcept {
    DeviceSlot& slot = file.Slot(index);
    const std::uint32_t generation = slot.generation.load(std::memory_order_acquire);
    // Readers of the copy about to be overwritten started before `generation`
    // was published; this fence orders that publication before our writes, so
    // those readers see a new generation and read again.
    std::atomic_thread_fence(std::memory_order_release);
    std::uint32_t* target = slot.copies[(generation + 1) & 1];
    SharedFile::StoreState(target, state, 0, kStateWords / 2);
    RunHook(testing::WriteStage::HalfWritten);
    SharedFile::StoreState(target, state, kStateWords / 2, kStateWords);
    RunHook(testing::WriteStage::BeforePublish);
    // One store publishes the new copy and its generation.
    slot.generation.store(generation + 1, std::memory_order_release);
    NotifyChangeLocked(file, index);
}

Status UpdateLocked(SharedFile& file, std::uint32_t index, const DeviceId& id, ChangeFunction change,
                    void* context) {
    DeviceState current;
    const Status status = ReadSlot(file, index, current);
    if (status == Status::NotFound)
        return Status::Gone;
    if (status != Status::Ok)
        return status;
    if (std::memcmp(current.identifier, id.bytes.data(), DeviceId::kSize) != 0)
        return Status::Gone;
    DeviceState next = current;
    if (!change(context, next))
        return Status::Refused;
    if (std::memcmp(next.identifier, current.identifier, sizeof next.identifier) != 0 || !IsValid(next))
        return Status::Refused;
    // A new rate table gets a new key, so that a reader pairing the current
    // index with a table entry can tell that the table changed in between.
    if ((next.rateCount != current.rateCount ||
         std::memcmp(next.rates, current.rates, sizeof next.rates) != 0) &&
        next.rateTableKey == current.rateTableKey)
        ++next.rateTableKey;
    if (std::memcmp(&next, &current, sizeof next) != 0)
        PublishLocked(file, index, next);
    return Status::Ok;
}

} // namespace devsim::detail
