#pragma once
// The skin of a control tree or of one control: its look list and font.
#include "ControlBase/LookDescriptor.h"
#include "ObjectBase/RefCountedObject.h"
#include "Utilities/Storage/String.h"

#include <cstdint>

namespace Oryx {

class LSkinDescriptor : public virtual LRefCountedObject {
public:
    String name;
    // May be empty: the control has no looks.
    RCPtr<LLookList> lookList;
    bool fontInheritsFromParent = false;
    bool fontSizeIsRelative = false;
    // Empty: inherited.
    String fontName;
    // Points; 0 (below 1 for a tree's default) = inherited.
    float fontSize = 0.0f;
    // Style bits (1 bold, 2 italic, 4 underline, 8 strike-out); -1 = inherited.
    std::int32_t fontStyle = -1;
};

} // namespace Oryx
