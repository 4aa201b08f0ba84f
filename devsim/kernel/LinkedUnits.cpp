/*
 * Keeps a process-wide table of weak references to the handles' units, guarded by one mutex, from
 * which a starting clock takes strong references to the other units. Updating and unregistering
 * both withdraw the unit first, so no clock is inside it while its buffers change or after it is
 * forgotten.
 */
#include "devsim/kernel/LinkedUnits.h"

#include "Platform/Thread.h"

#include <mutex>

namespace devsim::kernel {

namespace {

struct Registry {
    std::mutex mutex;
    // Sixteen slots; weak references, so a slot whose unit is gone reads as expired and is reused.
    std::weak_ptr<LinkedUnit> units[kMaxLinkedUnits + 1 + 8];
};

Registry& TheRegistry() {
    static Registry registry;
    return registry;
}

bool AnyEntry(const Ks::BufferTable& table) noexcept {
    for (const Ks::BufferTableEntry& entry : table.channels) {
        if (entry.firstHalf != 0 || entry.secondHalf != 0)
            return true;
    }
    return false;
}

} // namespace

bool UnitBuffers::Any() const noexcept {
    return AnyEntry(inputs) || AnyEntry(outputs);
}

void RegisterUnit(const std::shared_ptr<LinkedUnit>& unit) {
    Registry& registry = TheRegistry();
    const std::lock_guard lock(registry.mutex);
    for (auto& entry : registry.units) {
        if (entry.expired()) {
            entry = unit;
            return;
        }
    }
    // More handles than the table holds: this one is never driven by another.
}

void UnregisterUnit(const std::shared_ptr<LinkedUnit>& unit) {
    // Withdrawn before the slot is cleared; a clock still holding it from OtherUnits keeps it
    // alive but finds it no longer driven.
    WithdrawUnit(*unit);
    Registry& registry = TheRegistry();
    const std::lock_guard lock(registry.mutex);
    for (auto& entry : registry.units) {
        if (entry.lock() == unit)
            entry.reset();
    }
}

void WithdrawUnit(LinkedUnit& unit) noexcept {
    // Once driven is false and inUse reads zero, a clock that raises inUse later sees driven false
    // and leaves.
    unit.driven.store(false, std::memory_order_seq_cst);
    while (unit.inUse.load(std::memory_order_seq_cst) != 0)
        Oryx::Platform::YieldThread();
}

void UpdateUnit(LinkedUnit& unit, const Ks::BufferTable (&tables)[2], bool ownClockRuns) noexcept {
    WithdrawUnit(unit);
    unit.buffers.inputs = tables[Ks::kInput];
    unit.buffers.outputs = tables[Ks::kOutput];
    // Entries without buffers are skipped: the whole table may be looked at.
    unit.buffers.inputCount = Ks::kBufferTableChannels;
    unit.buffers.outputCount = Ks::kBufferTableChannels;
    // Driven only while its own clock is stopped and some entry holds a buffer half.
    unit.driven.store(!ownClockRuns && unit.buffers.Any(), std::memory_order_seq_cst);
}

LinkedSet OtherUnits(const LinkedUnit* self) {
    LinkedSet set;
    Registry& registry = TheRegistry();
    const std::lock_guard lock(registry.mutex);
    for (auto& entry : registry.units) {
        auto unit = entry.lock();
        // Skips the caller's unit and stops at kMaxLinkedUnits; the strong references keep each
        // unit alive while the set is held.
        if (unit && unit.get() != self && set.count < kMaxLinkedUnits)
            set.units[set.count++] = std::move(unit);
    }
    return set;
}

} // namespace devsim::kernel
