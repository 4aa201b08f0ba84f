/*
 * Keeps the client's side of its registrations: a list of distributors, each entry also counted as
 * an internal reference of that distributor, and a count of accepted registrations. Register
 * interns the name and goes through AddRegistration, which lists the distributor before asking it
 * to add the client and unlists it again on failure or exception. Unregister and UnregisterAll end
 * registrations on the distributor side and then report them through OnRegistrationsRemoved.
 * ReleaseInternalReferences ends everything before the base test runs.
 */
#include "ObjectBase/NotificationClient.h"

#include "ObjectBase/NotificationID.h"

#include <utility>

namespace Oryx {

LNotificationClient::~LNotificationClient() {
    // Registrations reference this client, so none are left; entries that a
    // distributor-side removal left in the list are released here.
    for (std::int32_t i = m_distributors.GetCount() - 1; i >= 0; --i) {
        RCPtr<LNotificationDistributor> distributor;
        m_distributors.RemoveItem(i, distributor);
        distributor->RemoveInternalReferences(1);
    }
}

const char16_t* LNotificationClient::Register(LNotificationDistributor* distributor, const char16_t* name,
                                              std::uint32_t flags) {
    const char16_t* id = RegisterNotificationID(name);
    if (distributor == nullptr || id == nullptr)
        return nullptr;
    return Failed(AddRegistration(distributor, id, flags)) ? nullptr : id;
}

ORYXRESULT LNotificationClient::AddRegistration(LNotificationDistributor* distributor, const char16_t* id,
                                                std::uint32_t flags) {
    if (distributor == nullptr)
        return E_INVALIDARG;
    // The list entry comes first: it is the one step that may fail after
    // the distributor has taken the registration.
    bool listed = false;
    if (m_distributors.IndexOf(distributor) < 0) {
        m_distributors.Append(RCPtr<LNotificationDistributor>(distributor));
        distributor->AddInternalReferences(1);
        listed = true;
    }
    ORYXRESULT result;
    try {
        result = distributor->AddClient(this, id, flags);
    } catch (...) {
        if (listed)
            RemoveFromList(distributor);
        throw;
    }
    // Only a new registration is counted: registering twice for one identifier gives S_OK and a
    // count of 1, then S_FALSE with the count still 1.
    if (result == S_OK)
        ++m_registrationCount;
    else if (Failed(result) && listed)
        RemoveFromList(distributor);
    return result;
}

ORYXRESULT LNotificationClient::Unregister(LNotificationDistributor* distributor, const char16_t* id) {
    const char16_t* interned = RegisterNotificationID(id);
    if (distributor == nullptr || interned == nullptr)
        return E_INVALIDARG;
    // With no counted registrations the distributor is not asked at all.
    if (m_registrationCount == 0)
        return S_FALSE;
    const ORYXRESULT result = distributor->RemoveClient(this, interned);
    if (result == S_OK) {
        --m_registrationCount;
        OnRegistrationsRemoved(distributor, interned);
        // The list's reference goes last: it may be what keeps the
        // distributor alive.
        if (!distributor->IsClientRegistered(this))
            RemoveFromList(distributor);
    }
    return result;
}

std::int32_t LNotificationClient::UnregisterAll() {
    std::int32_t removed = 0;
    // The count is read anew on each pass because the calls below may shrink the list further.
    for (std::int32_t count = m_distributors.GetCount(); count > 0; count = m_distributors.GetCount()) {
        RCPtr<LNotificationDistributor> distributor;
        // The local pointer keeps the distributor alive through the calls below, even once its
        // internal reference is dropped.
        m_distributors.RemoveItem(count - 1, distributor);
        distributor->RemoveInternalReferences(1);
        removed += distributor->RemoveAllRegistrationsOf(this);
        // A null identifier tells subclasses that every registration with this distributor has
        // ended.
        OnRegistrationsRemoved(distributor.Get(), nullptr);
    }
    m_registrationCount = 0;
    return removed;
}

void LNotificationClient::RemoveFromList(LNotificationDistributor* distributor) {
    // A distributor that is not listed is left alone, so a second call has no effect.
    const std::int32_t index = m_distributors.IndexOf(distributor);
    if (index < 0)
        return;
    RCPtr<LNotificationDistributor> entry;
    m_distributors.RemoveItem(index, entry);
    entry->RemoveInternalReferences(1);
}

ORYXRESULT LNotificationClient::OnDistributorRelease(LNotificationDistributor* distributor, const char16_t* id) {
    return Unregister(distributor, id);
}

ORYXRESULT LNotificationClient::ReleaseInternalReferences() {
    UnregisterAll();
    return LRefCountedObject::ReleaseInternalReferences();
}

void LNotificationClient::OnRegistrationsRemoved(const LNotificationDistributor*, const char16_t*) {}

} // namespace Oryx
