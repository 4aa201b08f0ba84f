#pragma once
// A look: how one state of a control is painted. A client part, non-client
// parts docked to the control's edges, and where the label text goes.
#include "ControlBase/VisualPartDescriptor.h"
#include "ObjectBase/RefCountedObject.h"
#include "Utilities/Storage/Array.h"
#include "Utilities/Storage/String.h"

#include <cstdint>

namespace Oryx {

// A part placed against the control's edges. Offsets are distances from the
// left, top, right and bottom edges; positive values point right and down.
class LDockedPart : public virtual LRefCountedObject {
public:
    enum Anchor : std::int32_t { Left = 1, Top = 2, Right = 4, Bottom = 8, All = 15 };

    RCPtr<LVisualPartDescriptor> part;
    std::int32_t anchors = 0;
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;
    bool hasFixedWidth = false;
    std::int32_t width = 0;
    bool hasFixedHeight = false;
    std::int32_t height = 0;
};

class LLookDescriptor : public virtual LRefCountedObject {
public:
    String name;
    // Anchored on all four edges.
    RCPtr<LDockedPart> clientPart;
    // In document order.
    RCPtrArray<LDockedPart> nonClientParts;

    // The text box: edge = relative factor x control size + absolute pixels.
    float textLeftRel = 0.0f;
    std::int32_t textLeftAbs = 0;
    float textRightRel = 0.0f;
    std::int32_t textRightAbs = 0;
    float textHAlign = 0.0f;
    float textTopRel = 0.0f;
    std::int32_t textTopAbs = 0;
    float textBottomRel = 0.0f;
    std::int32_t textBottomAbs = 0;
    float textVAlign = 0.0f;
    // The part whose fill paints the glyphs.
    RCPtr<LVisualPartDescriptor> textForegroundPart;
    // False: the look draws no text.
    bool hasTextProperties = false;
};

// The looks of a control, one slot per state; a slot may be empty.
using LLookList = LRCPtrArray<LLookDescriptor>;

} // namespace Oryx
