/*
 * Implements the counting base. The constructor counts the object live and picks its owner,
 * queries answer only IID_IUnknown here, and Release deletes the object when the count reaches 0,
 * which uncounts it through the destructor.
 */
#include "NonDelegatingUnknown.h"

#include "ModuleCounters.h"

#include <algorithm>

NonDelegatingUnknown::NonDelegatingUnknown(const wchar_t* name, IUnknown* outer) noexcept
    : m_name(name), m_owner(outer != nullptr ? outer : static_cast<IUnknown*>(this)) {
    Auralis::CountObjectConstructed();
}

NonDelegatingUnknown::~NonDelegatingUnknown() {
    Auralis::CountObjectDestroyed();
}

HRESULT NonDelegatingUnknown::NonDelegatingQueryInterface(REFIID iid, void** object) {
    if (object == nullptr)
        return E_POINTER;
    if (IsEqualGUID(iid, IID_IUnknown))
        return GetInterface(static_cast<IUnknown*>(this), object);
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG NonDelegatingUnknown::NonDelegatingAddRef() {
    const std::int32_t count = m_refCount.fetch_add(1, std::memory_order_acq_rel) + 1;
    // The count starts at 0, so the first AddRef returns 1; the clamp keeps a negative count from
    // becoming a huge unsigned value.
    return static_cast<ULONG>(std::max(count, 1));
}

ULONG NonDelegatingUnknown::NonDelegatingRelease() {
    const std::int32_t count = m_refCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (count == 0) {
        // Calls made while the object destroys itself must not destroy it
        // a second time.
        m_refCount.store(1, std::memory_order_release);
        delete this;
        return 0;
    }
    return static_cast<ULONG>(std::max(count, 1));
}

HRESULT NonDelegatingUnknown::GetInterface(IUnknown* iface, void** object) noexcept {
    *object = iface;
    // Virtual, so an interface of a derived class forwards this AddRef to its owner.
    iface->AddRef();
    return S_OK;
}
