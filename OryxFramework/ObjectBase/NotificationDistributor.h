#pragma once
// Synchronous delivery of notifications to registered clients, with one
// client pool per identifier.
#include "ObjectBase/Notification.h"
#include "ObjectBase/RefCountedObject.h"
#include "Utilities/Storage/Array.h"
#include "Utilities/Storage/Result.h"

#include <cstdint>

namespace Oryx {

class LNotificationClient;

class LNotificationDistributor : public virtual LRefCountedObject {
public:
    // Registration flag: the client receives notifications of the identifier
    // only as they come out of a queue, once per post.
    static constexpr std::uint32_t kPostedOnly = 0x1;

private:
    // The position of one pass over a pool's registrations. Passes may nest
    // (a client distributing the same identifier again); each keeps its own
    // index, the innermost first in the pool's chain.
    struct DeliveryCursor {
        std::int32_t index;
        DeliveryCursor* outer;
    };

    // Links a cursor into a pool's chain for the length of a pass, also when
    // a client raises.
    class CursorScope {
    public:
        CursorScope(DeliveryCursor*& head, DeliveryCursor& cursor) noexcept : m_head(head), m_cursor(cursor) {
            m_cursor.outer = m_head;
            m_head = &m_cursor;
        }
        ~CursorScope() { m_head = m_cursor.outer; }
        CursorScope(const CursorScope&) = delete;
        CursorScope& operator=(const CursorScope&) = delete;

    private:
        DeliveryCursor*& m_head;
        DeliveryCursor& m_cursor;
    };

public:
    // One registration.
    class LNotificationRegisteredClientInfo : public virtual LRefCountedObject {
    public:
        LNotificationRegisteredClientInfo(LNotificationClient* client, std::uint32_t flags);
        ~LNotificationRegisteredClientInfo() override;

        LNotificationClient* GetClient() const noexcept { return m_client.Get(); }
        std::uint32_t GetFlags() const noexcept { return m_flags; }

    private:
        friend class LNotificationDistributor;

        RCPtr<LNotificationClient> m_client;
        // Post serial current when the flags were last set: a posted-only
        // registration receives the posts made after that.
        std::uint64_t m_registeredSerial;
        std::uint32_t m_flags;
    };

    // The registrations for one identifier, in registration order.
    class LNotificationClientPool : public virtual LRefCountedObject {
    public:
        explicit LNotificationClientPool(const char16_t* id);
        ~LNotificationClientPool() override;

        const char16_t* GetID() const noexcept { return m_id; }
        // Union of the flags of the registrations.
        std::uint32_t GetFlags() const noexcept { return m_flags; }
        const RCPtrArray<LNotificationRegisteredClientInfo>& GetClients() const noexcept { return m_clients; }

    private:
        friend class LNotificationDistributor;

        std::int32_t LastIndexOf(const LNotificationClient* client) const noexcept;
        void RecomputeFlags() noexcept;

        const char16_t* m_id;
        std::uint32_t m_flags = 0;
        RCPtrArray<LNotificationRegisteredClientInfo> m_clients;
        DeliveryCursor* m_cursor = nullptr;
    };

    LNotificationDistributor() = default;
    ~LNotificationDistributor() override;
    // Registrations are not copied.
    LNotificationDistributor(const LNotificationDistributor&) = delete;
    LNotificationDistributor& operator=(const LNotificationDistributor&) = delete;

    // 0 for a new registration, 1 when the client was registered for the
    // identifier already (its flags are then updated), E_INVALIDARG for a
    // null client or an empty name.
    ORYXRESULT AddClient(LNotificationClient* client, const char16_t* name, std::uint32_t flags);
    // 0 removed, 1 not registered, E_INVALIDARG for a null client or an empty name.
    ORYXRESULT RemoveClient(LNotificationClient* client, const char16_t* name);
    // Removes every registration of `client`; returns how many.
    std::int32_t RemoveAllRegistrationsOf(LNotificationClient* client);
    // Registered for any identifier, or for `name`.
    bool IsClientRegistered(const LNotificationClient* client) const noexcept;
    bool IsClientRegistered(const LNotificationClient* client, const char16_t* name) const;

    // Delivers to the registrations of the notification's identifier, the
    // most recent first. 0 when there were registrations, 1 when there were
    // none, E_INVALIDARG for a null notification. Exceptions from a client
    // propagate to the caller.
    ORYXRESULT Distribute(LNotificationDistributor* sender, LNotification* notification);

    // Asks every registered client, last to first, to let go (OnDistributorRelease).
    void ShutDownRegistrations();
    // Shuts down the registrations, then applies the usual test.
    ORYXRESULT ReleaseInternalReferences() override;

    std::int32_t GetRegistrationCount() const noexcept { return m_registrationCount; }
    // The pool for `name`, or null.
    const LNotificationClientPool* GetPool(const char16_t* name) const;

    // Distributors in the process that hold registrations.
    static std::int32_t GetDistributorsWithRegistrationsCount();

protected:
    friend class LNotificationQueue;

    // Delivery of a notification that comes out of a queue: posted-only
    // registrations made before the post are served as well.
    ORYXRESULT DistributeQueued(LNotification* notification);

private:
    ORYXRESULT Deliver(LNotificationDistributor* sender, LNotification* notification, bool fromQueue);
    LNotificationClientPool* FindPool(const char16_t* id) const noexcept;
    void RemoveRegistrationAt(LNotificationClientPool* pool, std::int32_t index);
    void AddToProcessList();
    void RemoveFromProcessList();

    RCPtrArray<LNotificationClientPool> m_pools;
    std::int32_t m_registrationCount = 0;
    // Listed in the process-wide list of distributors with registrations
    // (written under that list's lock).
    bool m_listed = false;
};

} // namespace Oryx
