#pragma once
// The two text-measuring operations of a renderer: all that text layout needs.
#include "ObjectBase/RefCountedObject.h"
#include "Utilities/Graphics/Rect.h"
#include "Utilities/Storage/Result.h"
#include "Utilities/Storage/String.h"

#include <cstdint>

namespace Oryx {

class LFont;

class LMeasurementRenderer : public virtual LRefCountedObject {
public:
    // Line height and the top and bottom of the font's cell relative to the
    // baseline, whole pixels (y grows downwards: top is negative). A negative
    // result leaves the outputs unchanged.
    virtual ORYXRESULT GetFontMetrics(const LFont& font, std::int32_t& lineHeight, std::int32_t& top,
                                      std::int32_t& bottom) = 0;
    // The bounding rectangle of one line of text: (x, top, width, line height).
    virtual RectT<float> MeasureText(const LFont& font, const String& text) = 0;
};

} // namespace Oryx
