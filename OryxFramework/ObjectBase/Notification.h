#pragma once
// The notification object: an interned identifier and an optional parameter.
// Notifications are recycled through a process-wide pool while the pool is
// switched on.
#include "ObjectBase/NotificationID.h"
#include "ObjectBase/RefCountedObject.h"

#include <atomic>
#include <cstdint>

namespace Oryx {

class LNotification;

// A notification for the identifier `name` (interned here) carrying `param`;
// null for a null or empty name. Taken from the pool when it holds one.
RCPtr<LNotification> CreateNotification(const char16_t* name,
                                        const ConstRCPtr<LRefCountedObject>& param = ConstRCPtr<LRefCountedObject>());

// Switches the notification pool on or off; switching it off empties it.
// While it is off, notifications are created and destroyed as usual.
void EnableNotificationPool(bool enable);
bool IsNotificationPoolEnabled();
// Notifications waiting in the pool.
std::int32_t GetNotificationPoolCount();

class LNotification : public virtual LRefCountedObject {
public:
    // Never null for a created notification.
    const char16_t* GetID() const noexcept { return m_id; }
    const ConstRCPtr<LRefCountedObject>& GetParam() const noexcept { return m_param; }
    // The parameter as a P, or null when there is none or it is of another class.
    template <class P> const P* GetParamAs() const noexcept { return dynamic_cast<const P*>(m_param.Get()); }
    // True from the moment a queue accepts the notification until it has
    // delivered it.
    bool IsQueued() const noexcept { return m_queued.load(std::memory_order_acquire); }

    // The last owner returns the notification to the pool; a queued
    // notification keeps its parameter until the queue has delivered it.
    std::int32_t Release() const override;

    // The serial of the last post of this notification, and the latest
    // serial handed out: registrations remember the latter, so that a
    // posted-only registration is served the posts made after it.
    std::uint64_t GetPostSerial() const noexcept { return m_postSerial; }
    static std::uint64_t GetCurrentPostSerial() noexcept;

    // Notification objects alive in the process (pooled ones included).
    static std::int32_t GetLiveCount() noexcept;

    ~LNotification() override;

private:
    friend RCPtr<LNotification> CreateNotification(const char16_t*, const ConstRCPtr<LRefCountedObject>&);
    friend class LNotificationQueue;

    LNotification(const char16_t* id, const ConstRCPtr<LRefCountedObject>& param);
    LNotification(const LNotification&) = delete;
    LNotification& operator=(const LNotification&) = delete;

    void ReturnToPool() const;

    // Queue side: marks the notification queued and stamps it with a new
    // post serial; false when it is queued already.
    bool BeginPost() noexcept;
    void EndDelivery() noexcept { m_queued.store(false, std::memory_order_release); }

    const char16_t* m_id;
    mutable ConstRCPtr<LRefCountedObject> m_param;
    std::atomic<bool> m_queued{false};
    mutable std::atomic<bool> m_recycling{false};
    std::uint64_t m_postSerial = 0;
};

} // namespace Oryx
