#include "ObjectBase/NotificationDistributor.h"

#include "ObjectBase/NotificationClient.h"
#include "ObjectBase/NotificationID.h"

#include <mutex>
#include <utility>

namespace Oryx {
namespace {

// The distributors that hold registrations. Each entry is an internal
// reference of its distributor. Never destroyed; at exit its entries are
// released and later changes are ignored.
struct DistributorList {
    std::mutex lock;
    RCPtrArray<LNotificationDistributor> entries;
    bool exited = false;

    struct ExitRelease {
        DistributorList* list;
        ~ExitRelease();
    };
};

DistributorList& ProcessList() {
    static DistributorList* const list = new DistributorList;
    static const DistributorList::ExitRelease exitRelease{list};
    return *list;
}

} // namespace

DistributorList::ExitRelease::~ExitRelease() {
    RCPtrArray<LNotificationDistributor> released;
    {
        const std::lock_guard<std::mutex> guard(list->lock);
        list->exited = true;
        std::swap(released, list->entries);
    }
    for (std::int32_t i = released.GetCount() - 1; i >= 0; --i) {
        RCPtr<LNotificationDistributor> distributor;
        released.RemoveItem(i, distributor);
        distributor->RemoveInternalReferences(1);
    }
}

// --- LNotificationRegisteredClientInfo -------------------------------------

LNotificationDistributor::LNotificationRegisteredClientInfo::LNotificationRegisteredClientInfo(
    LNotificationClient* client, std::uint32_t flags)
    : m_client(client), m_registeredSerial(LNotification::GetCurrentPostSerial()), m_flags(flags) {}

LNotificationDistributor::LNotificationRegisteredClientInfo::~LNotificationRegisteredClientInfo() = default;

// --- LNotificationClientPool -----------------------------------------------

LNotificationDistributor::LNotificationClientPool::LNotificationClientPool(const char16_t* id) : m_id(id) {}

LNotificationDistributor::LNotificationClientPool::~LNotificationClientPool() = default;

std::int32_t LNotificationDistributor::LNotificationClientPool::LastIndexOf(
    const LNotificationClient* client) const noexcept {
    for (std::int32_t i = m_clients.GetCount() - 1; i >= 0; --i) {
        if (m_clients[i]->m_client.Get() == client)
            return i;
    }
    return -1;
}

void LNotificationDistributor::LNotificationClientPool::RecomputeFlags() noexcept {
    std::uint32_t flags = 0;
    for (const auto& info : m_clients)
        flags |= info->m_flags;
    m_flags = flags;
}

// --- LNotificationDistributor ----------------------------------------------

LNotificationDistributor::~LNotificationDistributor() {
    // Registrations reference this object, so none are left here; only an
    // entry of the process list could remain after an exit release.
    if (m_listed)
        RemoveFromProcessList();
}

LNotificationDistributor::LNotificationClientPool* LNotificationDistributor::FindPool(
    const char16_t* id) const noexcept {
    for (const auto& pool : m_pools) {
        if (pool->m_id == id)
            return const_cast<LNotificationClientPool*>(pool.Get());
    }
    return nullptr;
}

const LNotificationDistributor::LNotificationClientPool* LNotificationDistributor::GetPool(const char16_t* name) const {
    const char16_t* id = RegisterNotificationID(name);
    return id != nullptr ? FindPool(id) : nullptr;
}

ORYXRESULT LNotificationDistributor::AddClient(LNotificationClient* client, const char16_t* name, std::uint32_t flags) {
    if (client == nullptr)
        return E_INVALIDARG;
    const char16_t* id = RegisterNotificationID(name);
    if (id == nullptr)
        return E_INVALIDARG;

    LNotificationClientPool* pool = FindPool(id);
    if (pool != nullptr) {
        const std::int32_t index = pool->LastIndexOf(client);
        if (index >= 0) {
            LNotificationRegisteredClientInfo* info = pool->m_clients[index].Get();
            if (info->m_flags != flags) {
                info->m_flags = flags;
                // Posts made before the change are not picked up by it.
                info->m_registeredSerial = LNotification::GetCurrentPostSerial();
                pool->RecomputeFlags();
            }
            return S_FALSE;
        }
    }

    // A new registration. Everything that allocates comes first, so a
    // failure leaves the counts as they were.
    RCPtr<LNotificationRegisteredClientInfo> info(new LNotificationRegisteredClientInfo(client, flags));
    if (pool == nullptr) {
        RCPtr<LNotificationClientPool> created(new LNotificationClientPool(id));
        m_pools.Append(created);
        pool = created.Get();
    }
    pool->m_clients.Append(std::move(info));
    pool->m_flags |= flags;

    // The registration's reference to the client is internal to the client;
    // the reference taken here for the client's list is internal to this
    // distributor.
    client->AddInternalReferences(1);
    AddRef();
    AddInternalReferences(1);
    if (++m_registrationCount == 1)
        AddToProcessList();
    return S_OK;
}

void LNotificationDistributor::RemoveRegistrationAt(LNotificationClientPool* pool, std::int32_t index) {
    RCPtr<LNotificationRegisteredClientInfo> info;
    pool->m_clients.RemoveItem(index, info);
    for (DeliveryCursor* cursor = pool->m_cursor; cursor != nullptr; cursor = cursor->outer) {
        if (index < cursor->index)
            --cursor->index;
    }
    pool->RecomputeFlags();
    // Every count is lowered before the references go, so that a release
    // below that turns out to be the last outside one sees consistent counts.
    info->m_client->RemoveInternalReferences(1);
    const bool last = --m_registrationCount == 0;
    RemoveInternalReferences(1);
    if (last)
        RemoveFromProcessList();
    info.Reset();
    Release();
}

ORYXRESULT LNotificationDistributor::RemoveClient(LNotificationClient* client, const char16_t* name) {
    if (client == nullptr)
        return E_INVALIDARG;
    const char16_t* id = RegisterNotificationID(name);
    if (id == nullptr)
        return E_INVALIDARG;
    LNotificationClientPool* pool = FindPool(id);
    if (pool == nullptr)
        return S_FALSE;
    const std::int32_t index = pool->LastIndexOf(client);
    if (index < 0)
        return S_FALSE;
    RemoveRegistrationAt(pool, index);
    return S_OK;
}

std::int32_t LNotificationDistributor::RemoveAllRegistrationsOf(LNotificationClient* client) {
    if (client == nullptr)
        return 0;
    // Each removal may end in releases that change this object's pools.
    const RCPtr<LNotificationDistributor> self(this);
    std::int32_t removed = 0;
    for (std::int32_t p = m_pools.GetCount() - 1; p >= 0; --p) {
        const RCPtr<LNotificationClientPool> pool = m_pools[p];
        for (std::int32_t index = pool->LastIndexOf(client); index >= 0; index = pool->LastIndexOf(client)) {
            RemoveRegistrationAt(pool.Get(), index);
            ++removed;
        }
    }
    return removed;
}

bool LNotificationDistributor::IsClientRegistered(const LNotificationClient* client) const noexcept {
    for (const auto& pool : m_pools) {
        if (pool->LastIndexOf(client) >= 0)
            return true;
    }
    return false;
}

bool LNotificationDistributor::IsClientRegistered(const LNotificationClient* client, const char16_t* name) const {
    const LNotificationClientPool* pool = GetPool(name);
    return pool != nullptr && pool->LastIndexOf(client) >= 0;
}

ORYXRESULT LNotificationDistributor::Distribute(LNotificationDistributor* sender, LNotification* notification) {
    return Deliver(sender, notification, false);
}

ORYXRESULT LNotificationDistributor::DistributeQueued(LNotification* notification) {
    return Deliver(this, notification, true);
}

ORYXRESULT LNotificationDistributor::Deliver(LNotificationDistributor* sender, LNotification* notification,
                                             bool fromQueue) {
    if (notification == nullptr)
        return E_INVALIDARG;
    LNotificationClientPool* found = FindPool(notification->GetID());
    if (found == nullptr || found->m_clients.GetCount() == 0)
        return S_FALSE;

    // Only the pool is touched after a client has run: a client may release
    // the last owner of this distributor.
    const RCPtr<LNotificationClientPool> pool(found);
    DeliveryCursor cursor{pool->m_clients.GetCount() - 1, nullptr};
    const CursorScope scope(pool->m_cursor, cursor);
    for (; cursor.index >= 0; --cursor.index) {
        const LNotificationRegisteredClientInfo* info = pool->m_clients[cursor.index].Get();
        if ((info->m_flags & kPostedOnly) != 0 &&
            !(fromQueue && info->m_registeredSerial < notification->GetPostSerial()))
            continue;
        const RCPtr<LNotificationClient> client = info->m_client;
        client->ReceiveNotification(sender, notification);
        // Removals during the call have moved the cursor to where the
        // served registration is now (or to just above the gap it left).
        if (cursor.index > pool->m_clients.GetCount())
            cursor.index = pool->m_clients.GetCount();
    }
    return S_OK;
}

void LNotificationDistributor::ShutDownRegistrations() {
    for (std::int32_t p = m_pools.GetCount() - 1; p >= 0; --p) {
        const RCPtr<LNotificationClientPool> pool = m_pools[p];
        DeliveryCursor cursor{pool->m_clients.GetCount() - 1, nullptr};
        const CursorScope scope(pool->m_cursor, cursor);
        for (; cursor.index >= 0; --cursor.index) {
            const RCPtr<LNotificationClient> client = pool->m_clients[cursor.index]->m_client;
            client->OnDistributorRelease(this, pool->m_id);
            if (cursor.index > pool->m_clients.GetCount())
                cursor.index = pool->m_clients.GetCount();
        }
    }
}

ORYXRESULT LNotificationDistributor::ReleaseInternalReferences() {
    ShutDownRegistrations();
    return LRefCountedObject::ReleaseInternalReferences();
}

void LNotificationDistributor::AddToProcessList() {
    DistributorList& list = ProcessList();
    const std::lock_guard<std::mutex> guard(list.lock);
    if (list.exited || m_listed)
        return;
    try {
        list.entries.Append(RCPtr<LNotificationDistributor>(this));
    } catch (...) {
        // Out of memory: the list is informational, the registration stands.
        return;
    }
    AddInternalReferences(1);
    m_listed = true;
}

void LNotificationDistributor::RemoveFromProcessList() {
    DistributorList& list = ProcessList();
    RCPtr<LNotificationDistributor> entry;
    {
        const std::lock_guard<std::mutex> guard(list.lock);
        if (!m_listed)
            return;
        m_listed = false;
        const std::int32_t index = list.entries.IndexOf(this);
        if (index < 0)
            return;
        list.entries.RemoveItem(index, entry);
    }
    RemoveInternalReferences(1);
    // `entry` goes last; the caller holds its own reference.
}

std::int32_t LNotificationDistributor::GetDistributorsWithRegistrationsCount() {
    DistributorList& list = ProcessList();
    const std::lock_guard<std::mutex> guard(list.lock);
    return list.entries.GetCount();
}

} // namespace Oryx
