#pragma once
// The module-wide counters that decide whether the library may be unloaded:
// the number of live COM objects (changed atomically, from any thread) and
// the server lock count of IClassFactory::LockServer (hosts lock from one
// thread).
#include <cstdint>

namespace Auralis {

void CountObjectConstructed() noexcept;
void CountObjectDestroyed() noexcept;
std::int32_t LiveObjectCount() noexcept;

// +1 for true, -1 for false.
void ChangeServerLock(bool lock) noexcept;
std::int32_t ServerLockCount() noexcept;

// True when no object is alive, no lock is held and no thread of a
// destroyed object still runs; never on a thread of the driver's own.
bool CanUnloadNow() noexcept;

} // namespace Auralis
