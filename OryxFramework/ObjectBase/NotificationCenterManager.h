#pragma once
// The list of the process's notification centers, found by name.
#include "ObjectBase/NotificationCenter.h"
#include "Utilities/Storage/Array.h"
#include "Utilities/Storage/String.h"

#include <cstdint>
#include <mutex>

namespace Oryx {

class LNotificationCenterManager : public virtual LRefCountedObject {
public:
    LNotificationCenterManager() = default;
    // Releases the centers, the last first.
    ~LNotificationCenterManager() override;

    // The center named `name` (compared exactly), created on first use; null
    // for an empty name.
    RCPtr<LNotificationCenter> GetCenter(const String& name);
    RCPtr<LNotificationCenter> GetCenter(const char16_t* name);
    // The center named `name`, or null; creates none.
    RCPtr<LNotificationCenter> FindCenter(const String& name) const;

    // Lets every center, the last first, deliver its queued notifications
    // and, when `idle` is set, "NID_IDLE". Returns whether any queue still
    // holds notifications. GUI thread only.
    bool ProcessAllCenters(bool idle);

    std::int32_t GetCenterCount() const;

private:
    RCPtr<LNotificationCenter> FindLocked(const String& name) const;

    // Guards the list: posting threads may look centers up.
    mutable std::mutex m_lock;
    RCPtrArray<LNotificationCenter> m_centers;
};

// The process-wide manager, created on first use.
RCPtr<LNotificationCenterManager> GetNotificationCenterManager();
// The center named `name` of the process-wide manager; null when there is no
// manager (none made yet, or released) or no such center. Creates neither and
// takes no reference to the manager, so a thread other than the GUI thread
// never drops the manager's last reference through it.
RCPtr<LNotificationCenter> FindNotificationCenter(const char16_t* name);
// Lets go of the process-wide manager (and so of its centers, unless others
// hold them); the next GetNotificationCenterManager creates a new one.
void ReleaseNotificationCenterManager();

} // namespace Oryx
