#pragma once
// Units linked by their clock: a streaming unit's clock also moves the audio
// of every other unit open in this process that has buffers and no clock of
// its own running, in the same period (as units that take their word clock
// from the master do). So one driver that opens several units and starts
// only its master streams all of them in step.
//
// Each open handle has one LinkedUnit, registered for the handle's life. The
// handle changes the unit's buffers only after withdrawing it (driven false,
// then waiting until no clock uses it); a clock uses a unit only between
// raising its use count and finding it still driven. The clock side takes
// no lock and allocates nothing.
#include "asio/KernelProtocol.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace devsim {
class Device;
}

namespace devsim::kernel {

struct UnitBuffers {
    Ks::BufferTable inputs{}; // all zero for none
    Ks::BufferTable outputs{};
    std::uint32_t inputCount = 0;
    std::uint32_t outputCount = 0;

    bool Any() const noexcept;
};

struct LinkedUnit {
    explicit LinkedUnit(Device& unitDevice) noexcept : device(unitDevice) {}
    Device& device;
    UnitBuffers buffers; // changed only while withdrawn
    std::atomic<bool> driven{false};
    std::atomic<int> inUse{0};
};

// Most units one clock drives besides its own.
inline constexpr std::size_t kMaxLinkedUnits = 7;

struct LinkedSet {
    std::shared_ptr<LinkedUnit> units[kMaxLinkedUnits];
    std::size_t count = 0;
};

void RegisterUnit(const std::shared_ptr<LinkedUnit>& unit);
// Withdraws the unit and forgets it; a clock never touches it again.
void UnregisterUnit(const std::shared_ptr<LinkedUnit>& unit);
// Sets driven false and waits until no clock is inside the unit.
void WithdrawUnit(LinkedUnit& unit) noexcept;
// New buffers of the unit (per Ks::Direction); driven from then on when it
// has any and its own clock does not run.
void UpdateUnit(LinkedUnit& unit, const Ks::BufferTable (&tables)[2], bool ownClockRuns) noexcept;
// The other registered units, for a clock that starts.
LinkedSet OtherUnits(const LinkedUnit* self);

} // namespace devsim::kernel
