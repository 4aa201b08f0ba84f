#pragma once
// A named colour fill of the skin: solid, or a linear or radial gradient
// between two colours.
#include "ObjectBase/RefCountedObject.h"
#include "Utilities/Graphics/Color.h"
#include "Utilities/Storage/String.h"

#include <cstdint>

namespace Oryx {

class LColorizer : public virtual LRefCountedObject {
public:
    enum Type : std::int32_t { Solid = 0, LinearGradient = 1, RadialGradient = 2 };

    String name;
    std::int32_t type = Solid;
    // The fill colour; the start colour of a gradient.
    ColorT color;
    ColorT endColor;
    // Gradient start and end, in the part's own unit square.
    float startX = 0.0f;
    float startY = 0.0f;
    float endX = 0.0f;
    float endY = 0.0f;
};

} // namespace Oryx
