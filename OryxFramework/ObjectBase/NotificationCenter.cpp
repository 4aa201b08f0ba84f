/*
 * Counts the live notification centers and makes each center the distributor of its own queue.
 * Releasing internal references shuts down the registrations and removes that self-link before the
 * base class's release test runs.
 */
#include "ObjectBase/NotificationCenter.h"

#include <atomic>

namespace Oryx {
namespace {
std::atomic<std::int32_t> g_liveCenters{0};
}

LNotificationCenter::LNotificationCenter(const String& name) : m_name(name) {
    SetDistributor(this);
    g_liveCenters.fetch_add(1, std::memory_order_relaxed);
}

LNotificationCenter::~LNotificationCenter() { g_liveCenters.fetch_sub(1, std::memory_order_relaxed); }

std::int32_t LNotificationCenter::GetLiveCount() noexcept { return g_liveCenters.load(std::memory_order_relaxed); }

ORYXRESULT LNotificationCenter::ReleaseInternalReferences() {
    ShutDownRegistrations();
    DetachDistributor();
    return LRefCountedObject::ReleaseInternalReferences();
}

} // namespace Oryx
