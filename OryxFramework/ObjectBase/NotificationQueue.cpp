/*
 * Queued notification delivery. Post accepts a notification from any thread, marks it as posted
 * and appends it to the ring under the ring's recursive lock, then calls the posted hook outside
 * that lock. ProcessQueue runs on the GUI thread and hands each waiting notification to the
 * distributor, ending its delivery even when the distributor raises. The distributor pointer and
 * the self flag always change together under the same lock. A distributor that is the queue itself
 * is counted as internal, so the last outside release can detach it.
 */
#include "ObjectBase/NotificationQueue.h"

#include <atomic>
#include <mutex>
#include <utility>

namespace Oryx {
namespace {

// Marks a queue as processing for the length of a pass.
class ProcessingScope {
public:
    // Clearing the flag in the destructor also covers a raising distributor, so later passes are
    // not refused.
    explicit ProcessingScope(bool& processing) noexcept : m_processing(processing) { m_processing = true; }
    ~ProcessingScope() { m_processing = false; }
    ProcessingScope(const ProcessingScope&) = delete;
    ProcessingScope& operator=(const ProcessingScope&) = delete;

private:
    bool& m_processing;
};

} // namespace

LNotificationQueue::LNotificationQueue()
    : m_postingReceiver(new LPostingReceiver(this)), m_idle(CreateNotification(u"NID_IDLE")) {}

LNotificationQueue::~LNotificationQueue() {
    // This is cleared first so that a posting receiver still held elsewhere gets E_FAIL instead of
    // reaching this queue.
    m_postingReceiver->m_queue = nullptr;
    DropQueued();
}

bool LNotificationQueue::IsSelf(const LNotificationDistributor* distributor) const noexcept {
    // Both sides are converted to the one shared virtual base, so they are equal only when they
    // are the same object.
    return distributor != nullptr &&
           static_cast<const LRefCountedObject*>(distributor) == static_cast<const LRefCountedObject*>(this);
}

void LNotificationQueue::SetDistributor(LNotificationDistributor* distributor) {
    RCPtr<LNotificationDistributor> previous;
    bool previousSelf = false;
    const bool self = IsSelf(distributor);
    {
        const std::lock_guard<std::recursive_mutex> guard(m_queue.GetLock());
        previous = std::move(m_distributor);
        previousSelf = m_selfDistributor;
        m_distributor = distributor;
        m_selfDistributor = self;
    }
    // `m_distributor` already holds the reference, so it is counted as internal only after being
    // taken, as the counting rule requires.
    if (self)
        AddInternalReferences(1);
    if (previousSelf)
        RemoveInternalReferences(1);
    // `previous` is released outside the lock, last.
}

RCPtr<LNotificationDistributor> LNotificationQueue::GetDistributor() const {
    const std::lock_guard<std::recursive_mutex> guard(m_queue.GetLock());
    return m_distributor;
}

namespace {

std::atomic<NotificationPostedHook> g_postedHook{nullptr};

} // namespace

void SetNotificationPostedHook(NotificationPostedHook hook) noexcept {
    g_postedHook.store(hook, std::memory_order_release);
}

ORYXRESULT LNotificationQueue::Post(LNotification* notification) {
    if (notification == nullptr)
        return E_INVALIDARG;
    {
        const std::lock_guard<std::recursive_mutex> guard(m_queue.GetLock());
        if (notification->IsQueued())
            return E_INVALIDARG;
        if (!m_distributor)
            return E_FAIL;
        if (!notification->BeginPost())
            return E_INVALIDARG;
        try {
            m_queue.Enqueue(RCPtr<LNotification>(notification));
        } catch (...) {
            // The mark set by BeginPost is undone before the exception passes on.
            notification->EndDelivery();
            throw;
        }
    }
    if (const NotificationPostedHook hook = g_postedHook.load(std::memory_order_acquire))
        hook();
    return S_OK;
}

bool LNotificationQueue::ProcessQueue(bool idle) {
    const RCPtr<LNotificationDistributor> distributor = GetDistributor();
    // A call made from inside a delivery pass skips delivery, but it can still send the idle
    // notification.
    if (!m_processing) {
        if (!distributor) {
            DropQueued();
        } else {
            const ProcessingScope processing(m_processing);
            // The count is fixed at the start. For example, if 3 are queued and clients post 2
            // more during the pass, this pass delivers 3 and returns true.
            for (std::int32_t count = m_queue.GetCount(); count > 0; --count) {
                const RCPtr<LNotification> notification = m_queue.Dequeue();
                // Cleared also when a client raises.
                struct DeliveryEnd {
                    LNotification* notification;
                    ~DeliveryEnd() { notification->EndDelivery(); }
                } const end{notification.Get()};
                distributor->DistributeQueued(notification.Get());
            }
        }
    }
    if (idle && distributor && m_idle)
        distributor->Distribute(distributor.Get(), m_idle.Get());
    return m_queue.GetCount() != 0;
}

void LNotificationQueue::DropQueued() {
    while (m_queue.GetCount() > 0) {
        const RCPtr<LNotification> notification = m_queue.Dequeue();
        notification->EndDelivery();
    }
}

ORYXRESULT LNotificationQueue::ReleaseInternalReferences() {
    // Detaching ends the queue's self-reference, which would otherwise keep it alive forever.
    if (m_selfDistributor)
        DetachDistributor();
    return LRefCountedObject::ReleaseInternalReferences();
}

ORYXRESULT LNotificationQueue::LPostingReceiver::ReceiveNotification(LNotificationDistributor*,
                                                                     LNotification* notification) {
    if (m_queue == nullptr)
        return E_FAIL;
    if (notification == nullptr)
        return E_INVALIDARG;
    // A fresh notification is posted because the received one may still be marked as in delivery.
    // The copy shares the parameter.
    const RCPtr<LNotification> copy = CreateNotification(notification->GetID(), notification->GetParam());
    return m_queue->Post(copy.Get());
}

ORYXRESULT LNotificationQueue::LPostingReceiver::OnDistributorRelease(LNotificationDistributor*, const char16_t*) {
    // Always refuses.
    return E_FAIL;
}

} // namespace Oryx
