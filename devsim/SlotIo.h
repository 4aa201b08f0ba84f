#pragma once
// Reading and writing device records in their slots. Internal to the device
// state library.
#include "devsim/DeviceId.h"
#include "devsim/DeviceState.h"
#include "devsim/SharedFile.h"
#include "devsim/Status.h"

#include <cstdint>
#include <optional>

namespace devsim::detail {

inline constexpr auto kWriteLockTimeout = std::chrono::seconds(2);

// Lock-free read of the published record of a slot. NotFound for a free
// slot, Corrupt for a record that breaks the rules, Busy when writers kept
// overtaking the read.
Status ReadSlot(const SharedFile& file, std::uint32_t slot, DeviceState& out) noexcept;

// The slot holding the device, or nullopt. `hint` is tried first.
std::optional<std::uint32_t> FindSlot(const SharedFile& file, const DeviceId& id,
                                      std::uint32_t hint = 0) noexcept;

// With the writers' lock held: writes the record into the unpublished copy of
// the slot, publishes it and wakes the waiters.
void PublishLocked(SharedFile& file, std::uint32_t slot, const DeviceState& state) noexcept;

// With the writers' lock held: counts a change of the slot and of the file
// and wakes their waiters.
void NotifyChangeLocked(SharedFile& file, std::uint32_t slot) noexcept;

// With the writers' lock held: reads the device, applies change to a copy,
// checks the rules and publishes the result when it differs.
using ChangeFunction = bool (*)(void* context, DeviceState& state);
Status UpdateLocked(SharedFile& file, std::uint32_t slot, const DeviceId& id, ChangeFunction change,
                    void* context);

} // namespace devsim::detail
