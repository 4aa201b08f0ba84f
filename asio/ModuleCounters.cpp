#include "ModuleCounters.h"

#include "DriverThreads.h"

#include <atomic>

namespace Auralis {

namespace {

std::atomic<std::int32_t> g_liveObjects{0};
std::int32_t g_serverLocks = 0;

} // namespace

void CountObjectConstructed() noexcept {
    g_liveObjects.fetch_add(1, std::memory_order_acq_rel);
}

void CountObjectDestroyed() noexcept {
    g_liveObjects.fetch_sub(1, std::memory_order_acq_rel);
}

std::int32_t LiveObjectCount() noexcept {
    return g_liveObjects.load(std::memory_order_acquire);
}

void ChangeServerLock(bool lock) noexcept {
    g_serverLocks += lock ? 1 : -1;
}

std::int32_t ServerLockCount() noexcept {
    return g_serverLocks;
}

bool CanUnloadNow() noexcept {
    // The threads of destroyed objects must have ended too: they run the
    // library's code until they are joined.
    constexpr int kOrphanWaitMs = 200;
    return g_serverLocks <= 0 && LiveObjectCount() == 0 && ReapOrphans(kOrphanWaitMs);
}

} // namespace Auralis
