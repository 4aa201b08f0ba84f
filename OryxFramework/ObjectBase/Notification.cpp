#include "ObjectBase/Notification.h"

#include "Utilities/Storage/Array.h"

#include <mutex>
#include <utility>

namespace Oryx {
namespace {

std::atomic<std::int32_t> g_liveNotifications{0};
std::atomic<std::uint64_t> g_postSerial{0};

// The pool: a stack of unused notifications under its own lock (posts may
// release notifications on other threads). The storage steps and slack keep
// pushes and pops from reallocating.
struct NotificationPool {
    std::mutex lock;
    bool enabled = false;
    RCPtrArray<LNotification, 256, 256> stack;

    // Switched off and emptied at exit; the object itself stays, so that
    // notifications released later are simply destroyed.
    struct ExitRelease {
        ~ExitRelease() { EnableNotificationPool(false); }
    };
};

NotificationPool& Pool() {
    static NotificationPool* const pool = new NotificationPool;
    static const NotificationPool::ExitRelease exitRelease;
    return *pool;
}

RCPtr<LNotification> TakeFromPool() {
    NotificationPool& pool = Pool();
    RCPtr<LNotification> notification;
    const std::lock_guard<std::mutex> guard(pool.lock);
    const std::int32_t count = pool.stack.GetCount();
    if (pool.enabled && count > 0)
        pool.stack.RemoveItem(count - 1, notification);
    return notification;
}

} // namespace

RCPtr<LNotification> CreateNotification(const char16_t* name, const ConstRCPtr<LRefCountedObject>& param) {
    const char16_t* id = RegisterNotificationID(name);
    if (id == nullptr)
        return RCPtr<LNotification>();
    RCPtr<LNotification> notification = TakeFromPool();
    if (notification) {
        notification->m_id = id;
        notification->m_param = param;
        notification->m_queued.store(false, std::memory_order_relaxed);
        return notification;
    }
    return RCPtr<LNotification>(new LNotification(id, param));
}

void EnableNotificationPool(bool enable) {
    NotificationPool& pool = Pool();
    RCPtrArray<LNotification, 256, 256> emptied;
    {
        const std::lock_guard<std::mutex> guard(pool.lock);
        pool.enabled = enable;
        if (!enable)
            std::swap(emptied, pool.stack);
    }
    // Destroyed outside the lock: with the pool off they do not come back.
    emptied.Clear();
}

bool IsNotificationPoolEnabled() {
    NotificationPool& pool = Pool();
    const std::lock_guard<std::mutex> guard(pool.lock);
    return pool.enabled;
}

std::int32_t GetNotificationPoolCount() {
    NotificationPool& pool = Pool();
    const std::lock_guard<std::mutex> guard(pool.lock);
    return pool.stack.GetCount();
}

LNotification::LNotification(const char16_t* id, const ConstRCPtr<LRefCountedObject>& param)
    : m_id(id), m_param(param) {
    g_liveNotifications.fetch_add(1, std::memory_order_relaxed);
}

LNotification::~LNotification() { g_liveNotifications.fetch_sub(1, std::memory_order_relaxed); }

std::int32_t LNotification::GetLiveCount() noexcept { return g_liveNotifications.load(std::memory_order_relaxed); }

std::int32_t LNotification::Release() const {
    if (!m_recycling.load(std::memory_order_relaxed) && GetRefCount() == 1)
        ReturnToPool();
    return LRefCountedObject::Release();
}

void LNotification::ReturnToPool() const {
    // The caller is the last owner; the guard keeps a release that happens
    // while the parameter goes from starting another return.
    m_recycling.store(true, std::memory_order_relaxed);
    if (!IsQueued())
        m_param.Reset();
    m_recycling.store(false, std::memory_order_relaxed);

    NotificationPool& pool = Pool();
    const std::lock_guard<std::mutex> guard(pool.lock);
    if (!pool.enabled)
        return;
    try {
        // The pool's reference keeps the object alive through the ordinary
        // release that follows.
        pool.stack.Append(RCPtr<LNotification>(const_cast<LNotification*>(this)));
    } catch (...) {
        // Out of memory: the notification is destroyed instead of kept.
    }
}

bool LNotification::BeginPost() noexcept {
    bool expected = false;
    if (!m_queued.compare_exchange_strong(expected, true, std::memory_order_acq_rel))
        return false;
    m_postSerial = g_postSerial.fetch_add(1, std::memory_order_relaxed) + 1;
    return true;
}

std::uint64_t LNotification::GetCurrentPostSerial() noexcept { return g_postSerial.load(std::memory_order_relaxed); }

} // namespace Oryx
