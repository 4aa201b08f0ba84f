#include "ObjectBase/RefCountedObject.h"

#include "Utilities/Storage/String.h"

#include <typeinfo>

namespace Oryx {

String LRefCountedObject::ToString() const {
    // The dynamic type's name as the run-time type information gives it.
    return String(TypeDisplayName(typeid(*this), true).c_str());
}

std::int32_t LRefCountedObject::Release() const {
    bool hookRan = false;
    std::uint64_t counts = m_counts.load(std::memory_order_acquire);
    for (;;) {
        const std::int32_t internal = Internal(counts);
        if (!hookRan && internal > 0 && Total(counts) == internal + 1 &&
            m_releaseHookNesting.load(std::memory_order_acquire) == 0) {
            // The caller holds the only outside reference: drop the internal
            // ones (which lowers both counts) while it still holds it.
            hookRan = true;
            m_releaseHookNesting.fetch_add(1, std::memory_order_acq_rel);
            (void)const_cast<LRefCountedObject*>(this)->ReleaseInternalReferences();
            m_releaseHookNesting.fetch_sub(1, std::memory_order_acq_rel);
            counts = m_counts.load(std::memory_order_acquire);
            continue;
        }
        // Decided on this very pair: a change in between makes us look again.
        if (m_counts.compare_exchange_weak(counts, counts - kOneReference, std::memory_order_acq_rel,
                                           std::memory_order_acquire))
            break;
    }
    const std::int32_t remaining = Total(counts) - 1;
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
