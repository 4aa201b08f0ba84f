/*
 * Holds one process-wide manager of named notification centers, created on first request and
 * dropped by ReleaseNotificationCenterManager. Within the manager, centers are looked up by name
 * under its lock; GetCenter creates one when the name is missing, and centers are never removed
 * before the manager is destroyed. ProcessAllCenters runs each center's queue without holding the
 * lock. A separate holder lock guards only the manager pointer.
 */
#include "ObjectBase/NotificationCenterManager.h"

#include <utility>

namespace Oryx {
namespace {

struct ManagerHolder {
    std::mutex lock;
    RCPtr<LNotificationCenterManager> manager;
};

ManagerHolder& Holder() {
    static ManagerHolder holder;
    return holder;
}

} // namespace

// Removes the centers from the last to the first; each removed reference is released at the end of
// its loop pass.
LNotificationCenterManager::~LNotificationCenterManager() {
    for (std::int32_t i = m_centers.GetCount() - 1; i >= 0; --i) {
        RCPtr<LNotificationCenter> center;
        m_centers.RemoveItem(i, center);
    }
}

RCPtr<LNotificationCenter> LNotificationCenterManager::GetCenter(const String& name) {
    // An empty name returns null and never creates a center.
    if (name.IsEmpty())
        return RCPtr<LNotificationCenter>();
    const std::lock_guard<std::mutex> guard(m_lock);
    // The look-up and the append happen under one lock, so two threads asking for the same new
    // name get the same center.
    if (RCPtr<LNotificationCenter> found = FindLocked(name))
        return found;
    RCPtr<LNotificationCenter> center(new LNotificationCenter(name));
    m_centers.Append(center);
    return center;
}

RCPtr<LNotificationCenter> LNotificationCenterManager::FindCenter(const String& name) const {
    if (name.IsEmpty())
        return RCPtr<LNotificationCenter>();
    const std::lock_guard<std::mutex> guard(m_lock);
    return FindLocked(name);
}

RCPtr<LNotificationCenter> LNotificationCenterManager::FindLocked(const String& name) const {
    for (const RCPtr<LNotificationCenter>& center : m_centers) {
        if (center->GetName().GetString() == name.GetString() || center->GetName().Equals(name))
            return center;
    }
    return RCPtr<LNotificationCenter>();
}

RCPtr<LNotificationCenter> LNotificationCenterManager::GetCenter(const char16_t* name) {
    // A null or empty string is refused before any String is built.
    if (name == nullptr || name[0] == 0)
        return RCPtr<LNotificationCenter>();
    return GetCenter(String(name));
}

bool LNotificationCenterManager::ProcessAllCenters(bool idle) {
    bool more = false;
    std::int32_t index;
    {
        const std::lock_guard<std::mutex> guard(m_lock);
        // The count is read once, so centers appended during this pass wait for the next call.
        index = m_centers.GetCount() - 1;
    }
    // Centers are only ever appended, so an index keeps naming its center
    // while clients run (and perhaps create centers).
    for (; index >= 0; --index) {
        RCPtr<LNotificationCenter> center;
        {
            const std::lock_guard<std::mutex> guard(m_lock);
            center = m_centers[index];
        }
        // No lock is held here, so a client may create centers. The result is true when any center
        // reports more work.
        if (center->ProcessQueue(idle))
            more = true;
    }
    return more;
}

std::int32_t LNotificationCenterManager::GetCenterCount() const {
    const std::lock_guard<std::mutex> guard(m_lock);
    return m_centers.GetCount();
}

RCPtr<LNotificationCenterManager> GetNotificationCenterManager() {
    ManagerHolder& holder = Holder();
    const std::lock_guard<std::mutex> guard(holder.lock);
    // Created lazily; after a release the next call creates a fresh manager.
    if (!holder.manager)
        holder.manager = new LNotificationCenterManager;
    return holder.manager;
}

RCPtr<LNotificationCenter> FindNotificationCenter(const char16_t* name) {
    if (name == nullptr || name[0] == 0)
        return RCPtr<LNotificationCenter>();
    const String wanted(name);
    ManagerHolder& holder = Holder();
    // The holder's lock keeps the manager alive during the look-up.
    const std::lock_guard<std::mutex> guard(holder.lock);
    return holder.manager ? holder.manager->FindCenter(wanted) : RCPtr<LNotificationCenter>();
}

void ReleaseNotificationCenterManager() {
    ManagerHolder& holder = Holder();
    RCPtr<LNotificationCenterManager> manager;
    {
        const std::lock_guard<std::mutex> guard(holder.lock);
        // The holder is left empty; the manager dies when this local goes out of scope, unless
        // others still hold it.
        manager = std::move(holder.manager);
    }
    // Released outside the lock: the centers' clients may look the manager up.
}

} // namespace Oryx
