#pragma once
// The placement rules of one control, read from its SubControl element.
// Controls lay themselves out from a private clone of it.
#include "ObjectBase/RefCountedObject.h"
#include "Utilities/Storage/String.h"

#include <cstdint>

namespace Oryx {

class LLayoutDescriptor : public virtual LRefCountedObject {
public:
    // Reference rectangle of a position.
    enum PositionReference : std::int32_t { PositionParent = 0, PositionClient = 1, PositionControl = 2 };
    // Reference of a size.
    enum SizeReference : std::int32_t { SizeParent = 0, SizeClient = 1, SizeSelf = 2, SizeControl = 3 };
    enum TextOverflow : std::int32_t { OverflowClip = 0, OverflowExpand = 1, OverflowWrap = 2 };

    // Position on one axis: the control's anchor point goes to
    // rel x reference size + abs (plus the reference's origin).
    struct Position {
        float anchor = 0.0f;
        std::int32_t reference = PositionClient;
        String referenceName; // for PositionControl
        float rel = 0.0f;
        double abs = 0.0;
    };
    // Size on one axis; with SizeSelf the size is abs alone.
    struct Size {
        std::int32_t reference = SizeSelf;
        String referenceName; // for SizeControl
        float rel = 0.0f;
        double abs = 0.0;
    };
    // A minimum or maximum; without a named reference the limit is abs alone
    // (a maximum of 0 means none).
    struct Limit {
        bool named = false;
        String referenceName;
        float rel = 0.0f;
        double abs = 0.0;
    };

    LLayoutDescriptor() {
        xSize.abs = 16.0;
        ySize.abs = 40.0;
    }

    // A copy that shares nothing with this one.
    RCPtr<LLayoutDescriptor> Clone() const { return RCPtr<LLayoutDescriptor>(new LLayoutDescriptor(*this)); }

    bool clipToParent = true;
    std::int32_t zOrder = 0;
    std::int32_t tabStop = 0;
    bool visible = true;
    bool enabled = true; // not read from the skin
    bool xDocked = false;
    bool yDocked = false;
    Position xPosition;
    Position yPosition;
    Size xSize;
    Size ySize;
    Limit xMin;
    Limit yMin;
    Limit xMax;
    Limit yMax;
    String textDecoration;
    std::int32_t textOverflowX = OverflowClip;
    std::int32_t textOverflowY = OverflowClip;
    std::int32_t layoutOrder = 0;
};

} // namespace Oryx
