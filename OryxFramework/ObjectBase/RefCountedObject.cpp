#include "ObjectBase/RefCountedObject.h"

#include "Utilities/Storage/String.h"

#include <typeinfo>

namespace Oryx {

String LRefCountedObject::ToString() const {
    // The dynamic type's name as the run-time type information gives it.
    return String(TypeDisplayName(typeid(*this), true).c_str());
}

std::int32_t LRefCountedObject::Release() const {
    const std::int32_t count = m_refCount.load(std::memory_order_acquire);
    const std::int32_t internal = m_internalRefCount.load(std::memory_order_acquire);
    if (count == internal + 1 && internal > 0 && m_releaseHookNesting.load(std::memory_order_acquire) == 0) {
        // The caller holds the only outside reference: drop the back
        // references, which lowers both counts.
        m_releaseHookNesting.fetch_add(1, std::memory_order_acq_rel);
        (void)const_cast<LRefCountedObject*>(this)->ReleaseInternalReferences();
        m_releaseHookNesting.fetch_sub(1, std::memory_order_acq_rel);
    }
    const std::int32_t remaining = m_refCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (remaining == 0)
        delete this;
    return remaining;
}

ORYXRESULT LRefCountedObject::ReleaseInternalReferences() {
    return GetInternalRefCount() == 0 && GetRefCount() == 1 ? S_OK : E_FAIL;
}

void LRefCountedObject::SetUnshareable(bool unshareable) {
    if (unshareable && GetRefCount() > 1)
        ORYX_RAISE(RuntimeError, "", "Oryx::LRefCountedObject::SetUnshareable");
    m_shareable = !unshareable;
}

} // namespace Oryx
