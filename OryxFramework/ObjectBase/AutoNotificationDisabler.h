#pragma once
// Suspends one registration of a notification handler for the length of a
// scope, so that a programmatic change does not come back as a notification.
#include "ObjectBase/NotificationHandler.h"
#include "Utilities/Storage/Exception.h"

#include <cstdint>
#include <exception>

namespace Oryx {

template <class T> class CAutoNotificationDisabler {
public:
    // Raises a failed-result error when the handler has no entry for the
    // distributor and identifier, or when the registration does not go.
    CAutoNotificationDisabler(LNotificationHandler<T>* handler, LNotificationDistributor* distributor,
                              const char16_t* name)
        : m_handler(handler), m_distributor(distributor), m_id(RegisterNotificationID(name)),
          m_uncaught(std::uncaught_exceptions()) {
        const typename LNotificationHandler<T>::Entry* entry =
            handler != nullptr && distributor != nullptr ? handler->FindEntry(distributor, m_id) : nullptr;
        if (entry == nullptr)
            ORYX_RAISE_FAILED(E_FAIL, "CAutoNotificationDisabler");
        m_method = entry->method;
        m_flags = entry->flags;
        const ORYXRESULT result = handler->Unregister(distributor, m_id);
        if (Failed(result) || distributor->IsClientRegistered(handler, m_id))
            ORYX_RAISE_FAILED(Failed(result) ? result : E_FAIL, "CAutoNotificationDisabler");
    }

    // Registers the handler again with the remembered method and flags; a
    // failure raises unless an exception is already on its way.
    ~CAutoNotificationDisabler() noexcept(false) {
        const ORYXRESULT result = m_handler->Register(m_distributor.Get(), m_id, m_method, m_flags);
        if (Failed(result) && std::uncaught_exceptions() == m_uncaught)
            ORYX_RAISE_FAILED(result, "~CAutoNotificationDisabler");
    }

    CAutoNotificationDisabler(const CAutoNotificationDisabler&) = delete;
    CAutoNotificationDisabler& operator=(const CAutoNotificationDisabler&) = delete;

private:
    RCPtr<LNotificationHandler<T>> m_handler;
    RCPtr<LNotificationDistributor> m_distributor;
    const char16_t* m_id;
    typename LNotificationHandler<T>::Method m_method = nullptr;
    std::uint32_t m_flags = 0;
    int m_uncaught;
};

} // namespace Oryx
