#pragma once
// Posted delivery: notifications wait in a queue and are delivered into the
// queue's distributor when the GUI thread processes it. Any thread may post.
#include "ObjectBase/Notification.h"
#include "ObjectBase/NotificationDistributor.h"
#include "ObjectBase/NotificationReceiver.h"
#include "Utilities/Storage/RCPtrQueue.h"

#include <cstdint>

namespace Oryx {

// Called after every successful Post, on the posting thread and outside the
// queue's lock, so that the thread that processes the queues can be woken
// instead of looking on a timer. The hook must be callable from any thread
// and must not post. Null (the default) calls nothing.
using NotificationPostedHook = void (*)();
void SetNotificationPostedHook(NotificationPostedHook hook) noexcept;

class LNotificationQueue : public virtual LRefCountedObject {
public:
    // A receiver that posts a copy of every notification it receives to its
    // queue (hot-key tables deliver through it). Used on the GUI thread.
    class LPostingReceiver : public LNotificationReceiver {
    public:
        // Posts a fresh notification with the same identifier and parameter;
        // E_FAIL once the queue is gone.
        ORYXRESULT ReceiveNotification(LNotificationDistributor* sender, LNotification* notification) override;
        // Not a registration that can be ended from the distributor's side.
        ORYXRESULT OnDistributorRelease(LNotificationDistributor* distributor, const char16_t* id) override;

        LNotificationQueue* GetQueue() const noexcept { return m_queue; }

    private:
        friend class LNotificationQueue;
        explicit LPostingReceiver(LNotificationQueue* queue) : m_queue(queue) {}

        // Not owned: the queue owns this receiver and detaches it when it goes.
        LNotificationQueue* m_queue;
    };

    LNotificationQueue();
    ~LNotificationQueue() override;
    LNotificationQueue(const LNotificationQueue&) = delete;
    LNotificationQueue& operator=(const LNotificationQueue&) = delete;

    // 0 when queued; E_INVALIDARG for a null or already queued notification,
    // E_FAIL when the queue has no distributor. Safe from any thread.
    ORYXRESULT Post(LNotification* notification);
    ORYXRESULT Post(const RCPtr<LNotification>& notification) { return Post(notification.Get()); }

    // Delivers the notifications queued when the call starts (those posted
    // meanwhile wait for the next call), then "NID_IDLE" when `idle` is set.
    // Returns whether notifications are waiting. GUI thread only; the caller
    // holds a reference to the queue.
    bool ProcessQueue(bool idle);

    std::int32_t GetQueuedCount() const { return m_queue.GetCount(); }
    // Slots of the ring (it grows when full and never shrinks).
    std::int32_t GetRingCapacity() const { return m_queue.GetCapacity(); }

    // The distributor the queue delivers into. A distributor that is this
    // same object (a center, a root window) is held as an internal reference.
    void SetDistributor(LNotificationDistributor* distributor);
    RCPtr<LNotificationDistributor> GetDistributor() const;

    const RCPtr<LPostingReceiver>& GetPostingReceiver() const noexcept { return m_postingReceiver; }

    // Drops a self-reference to the distributor, then applies the usual test.
    ORYXRESULT ReleaseInternalReferences() override;

protected:
    // Lets go of the distributor (the self-reference included).
    void DetachDistributor() { SetDistributor(nullptr); }

private:
    bool IsSelf(const LNotificationDistributor* distributor) const noexcept;
    // Drops what is queued; used when nothing can deliver it.
    void DropQueued();

    bool m_processing = false;
    RCPtrQueue<LNotification, 256> m_queue;
    // Read and written under the queue lock (posts read it on any thread).
    RCPtr<LNotificationDistributor> m_distributor;
    bool m_selfDistributor = false;
    RCPtr<LPostingReceiver> m_postingReceiver;
    RCPtr<LNotification> m_idle;
};

} // namespace Oryx
