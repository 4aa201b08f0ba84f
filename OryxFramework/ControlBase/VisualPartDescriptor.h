#pragma once
// A visual part of the skin: a rectangle cut out of an image, or a
// rectangle of colour, with how it resizes and an optional colorizer.
#include "ControlBase/Colorizer.h"
#include "ObjectBase/RefCountedObject.h"
#include "Utilities/Storage/String.h"

#include <cstdint>

namespace Oryx {

// A cut-out of an image file: the file name (with the skin source prefix,
// "::Kestrel.png" or a folder path) and the source rectangle.
struct LImageReference {
    String fileName;
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;

    bool IsSet() const noexcept { return !fileName.IsEmpty(); }
};

class LVisualPartDescriptor : public virtual LRefCountedObject {
public:
    enum ResizeType : std::int32_t { Stretch = 0, Tile = 1, Center = 2 };

    String name;
    LImageReference image;
    // Natural size; the image rectangle's size when there is an image.
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t resizeType = Stretch;
    RCPtr<LColorizer> colorizer;
    float colorizerAlpha = 1.0f;
    LImageReference mask;
    // The bitmap built for the part when it is first drawn; empty until then.
    mutable ConstRCPtr<LRefCountedObject> loadedBitmap;
};

} // namespace Oryx
