#pragma once
// One reference to a tag object of the owner's choosing, released with the
// object that carries it.
#include "ObjectBase/RefCountedObject.h"

namespace Oryx {

class LTaggableObject : public virtual LRefCountedObject {
public:
    const RCPtr<LRefCountedObject>& GetTag() const noexcept { return m_tag; }
    void SetTag(const RCPtr<LRefCountedObject>& tag) { m_tag = tag; }

private:
    RCPtr<LRefCountedObject> m_tag;
};

} // namespace Oryx
