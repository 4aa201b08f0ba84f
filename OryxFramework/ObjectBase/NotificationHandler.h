#pragma once
// A notification client that routes each delivery, by sender distributor and
// identifier, to a member function of its owner.
#include "ObjectBase/Notification.h"
#include "ObjectBase/NotificationClient.h"
#include "ObjectBase/NotificationDistributor.h"
#include "ObjectBase/NotificationID.h"
#include "Utilities/Storage/Array.h"

#include <cstdint>
#include <functional>

namespace Oryx {

// What a notification method returns when it has dealt with the notification.
inline constexpr ORYXRESULT kNotificationHandled = S_FALSE;

template <class T> class LNotificationHandler : public LNotificationClient {
public:
    using Method = ORYXRESULT (T::*)(LNotificationDistributor* sender, LNotification* notification);

    struct Entry {
        const LNotificationDistributor* distributor;
        const char16_t* id;
        Method method;
        std::uint32_t flags;
    };

    // `owner` is not owned: the owner owns the handler and calls DetachOwner
    // when it goes.
    explicit LNotificationHandler(T* owner) noexcept : m_owner(owner) {}

    using LNotificationClient::Register;
    // Registers with `distributor` for `name` and routes what it sends under
    // that identifier to `method`. 0 for a new registration, 1 when there was
    // one (its method and flags are then replaced), E_INVALIDARG for a null
    // distributor or method or an empty name.
    ORYXRESULT Register(LNotificationDistributor* distributor, const char16_t* name, Method method,
                        std::uint32_t flags = 0) {
        const char16_t* id = RegisterNotificationID(name);
        if (distributor == nullptr || id == nullptr || method == nullptr)
            return E_INVALIDARG;
        std::int32_t index = LowerBound(distributor, id);
        const bool existed = index < m_entries.GetCount() && Matches(m_entries[index], distributor, id);
        const Entry previous = existed ? m_entries[index] : Entry{};
        if (existed)
            m_entries[index] = Entry{distributor, id, method, flags};
        else
            m_entries.Insert(index, Entry{distributor, id, method, flags});
        ORYXRESULT result;
        try {
            result = AddRegistration(distributor, id, flags);
        } catch (...) {
            Restore(index, existed, previous);
            throw;
        }
        if (Failed(result))
            Restore(index, existed, previous);
        return result;
    }

    // The entry for (distributor, identifier or name), or null.
    const Entry* FindEntry(const LNotificationDistributor* distributor, const char16_t* name) const {
        const char16_t* id = RegisterNotificationID(name);
        if (id == nullptr)
            return nullptr;
        const std::int32_t index = LowerBound(distributor, id);
        if (index < m_entries.GetCount() && Matches(m_entries[index], distributor, id))
            return &m_entries[index];
        return nullptr;
    }

    // The routing table, ordered by distributor pointer, then identifier pointer.
    const Array<Entry>& GetEntries() const noexcept { return m_entries; }
    T* GetOwner() const noexcept { return m_owner; }

    // Ends every registration and stops calling the owner.
    void DetachOwner() {
        m_owner = nullptr;
        UnregisterAll();
    }

    // Routes the delivery (see Route). An owner that checks deliveries itself
    // overrides this to call its own ReceiveNotification, which then routes.
    ORYXRESULT ReceiveNotification(LNotificationDistributor* sender, LNotification* notification) override {
        return Route(sender, notification);
    }

    // Calls the method registered for the sender and the notification's
    // identifier and returns its result; 1 when there is none or no owner.
    ORYXRESULT Route(LNotificationDistributor* sender, LNotification* notification) {
        if (notification == nullptr || m_owner == nullptr)
            return S_FALSE;
        const Entry* entry = FindEntry(sender, notification->GetID());
        if (entry == nullptr)
            return S_FALSE;
        const Method method = entry->method;
        return (m_owner->*method)(sender, notification);
    }

protected:
    void OnRegistrationsRemoved(const LNotificationDistributor* distributor, const char16_t* id) override {
        if (id != nullptr) {
            const std::int32_t index = LowerBound(distributor, id);
            if (index < m_entries.GetCount() && Matches(m_entries[index], distributor, id))
                m_entries.RemoveRange(index, 1);
            return;
        }
        const std::int32_t first = LowerBound(distributor, nullptr);
        std::int32_t last = first;
        while (last < m_entries.GetCount() && m_entries[last].distributor == distributor)
            ++last;
        m_entries.RemoveRange(first, last - first);
    }

private:
    static bool Matches(const Entry& entry, const LNotificationDistributor* distributor, const char16_t* id) noexcept {
        return entry.distributor == distributor && entry.id == id;
    }
    // Entries are ordered by distributor pointer, then identifier pointer.
    static bool Before(const Entry& entry, const LNotificationDistributor* distributor, const char16_t* id) noexcept {
        if (entry.distributor != distributor)
            return std::less<const LNotificationDistributor*>()(entry.distributor, distributor);
        return std::less<const char16_t*>()(entry.id, id);
    }
    std::int32_t LowerBound(const LNotificationDistributor* distributor, const char16_t* id) const noexcept {
        std::int32_t low = 0;
        std::int32_t high = m_entries.GetCount();
        while (low < high) {
            const std::int32_t middle = low + (high - low) / 2;
            if (Before(m_entries[middle], distributor, id))
                low = middle + 1;
            else
                high = middle;
        }
        return low;
    }
    void Restore(std::int32_t index, bool existed, const Entry& previous) {
        if (existed)
            m_entries[index] = previous;
        else
            m_entries.RemoveRange(index, 1);
    }

    T* m_owner;
    Array<Entry> m_entries;
};

} // namespace Oryx
