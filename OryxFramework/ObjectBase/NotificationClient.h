#pragma once
// A receiver that registers with distributors, one identifier at a time.
// Each registration references the client from the distributor and the
// distributor from the client's list; both count as internal references, so
// the last outside release of the client ends all its registrations.
#include "ObjectBase/NotificationDistributor.h"
#include "ObjectBase/NotificationReceiver.h"
#include "Utilities/Storage/Array.h"

#include <cstdint>

namespace Oryx {

class LNotificationClient : public LNotificationReceiver {
public:
    // Registers with `distributor` for `name` (interned here). Returns the
    // interned identifier, or null when the distributor or the name is empty.
    const char16_t* Register(LNotificationDistributor* distributor, const char16_t* name, std::uint32_t flags = 0);
    // 0 when removed, 1 when this client holds no registrations at all or
    // none for `id` there, E_INVALIDARG for a null distributor or identifier.
    ORYXRESULT Unregister(LNotificationDistributor* distributor, const char16_t* id);
    // Ends every registration; returns how many were removed.
    std::int32_t UnregisterAll();

    std::int32_t GetRegistrationCount() const noexcept { return m_registrationCount; }
    // The distributors this client is registered with.
    const RCPtrArray<LNotificationDistributor>& GetDistributors() const noexcept { return m_distributors; }

    // Unregisters from `distributor` for `id`.
    ORYXRESULT OnDistributorRelease(LNotificationDistributor* distributor, const char16_t* id) override;
    // Unregisters everything first, then applies the usual test.
    ORYXRESULT ReleaseInternalReferences() override;

    ~LNotificationClient() override;

    // Registrations are not copied.
    LNotificationClient(const LNotificationClient&) = delete;
    LNotificationClient& operator=(const LNotificationClient&) = delete;

protected:
    LNotificationClient() = default;

    // Register with the distributor's result (0 new, 1 updated, negative
    // on failure). `id` may be a name or an interned identifier.
    ORYXRESULT AddRegistration(LNotificationDistributor* distributor, const char16_t* id, std::uint32_t flags);
    // Called after this client's registrations with `distributor` ended: the
    // one for `id`, or all of them when `id` is null. `distributor` may be
    // about to go and serves only as a key.
    virtual void OnRegistrationsRemoved(const LNotificationDistributor* distributor, const char16_t* id);

private:
    void RemoveFromList(LNotificationDistributor* distributor);

    std::int32_t m_registrationCount = 0;
    // No duplicates; each entry is an internal reference of its distributor.
    RCPtrArray<LNotificationDistributor> m_distributors;
};

} // namespace Oryx
