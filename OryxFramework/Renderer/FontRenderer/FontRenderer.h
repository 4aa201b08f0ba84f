#pragma once
// The text half of the OpenGL renderer: measures fonts and text and runs the
// glyphs of a text through a glyph processor that draws them.
//
// Threads: the user-interface thread only (that of the renderer using it).
#include "ObjectBase/RefCountedObject.h"
#include "Utilities/Graphics/Rect.h"
#include "Utilities/Storage/String.h"

#include <cstdint>

namespace Oryx {

class LFont;

class LFontRenderer : public virtual LRefCountedObject {
public:
    // Flags of RenderText: 2 accumulates bounds, 4 keeps the glyph texture
    // uploaded, 8 draws; measuring passes 3, drawing 15.
    enum : std::uint32_t { kMeasureFlags = 3, kDrawFlags = 15 };

    // One line's box relative to the pen origin on the baseline.
    virtual RectT<float> MeasureText(const String& text, const LFont& font);
    // Line height and the top and bottom of the font's cell relative to the baseline.
    virtual ORYXRESULT GetFontMetrics(const LFont& font, std::int32_t& lineHeight, std::int32_t& top,
                                      std::int32_t& bottom) = 0;
    // Runs the glyphs of `text` with `flags`; the number of characters processed.
    virtual std::int32_t RenderText(const String& text, const LFont& font, std::uint32_t flags) = 0;
    // Bounds of the last run: left, top, right, bottom.
    virtual RectT<float> GetLastBounds() const = 0;
    // Where drawn runs put their pen origin, in the drawing's coordinates
    // (0, 0 until set); measuring is not affected.
    virtual void SetDrawOrigin(float x, float y) {
        (void)x;
        (void)y;
    }
};

// The font renderer of the OpenGL renderer: FreeType glyphs in texture atlases.
RCPtr<LFontRenderer> CreateDefaultFontRenderer();

} // namespace Oryx
