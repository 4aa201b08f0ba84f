/*
 * Turns a measuring run's bounds into a box, and builds the default renderer around one OpenGL
 * glyph renderer.
 */
#include "Renderer/FontRenderer/FontRenderer.h"

#include "Renderer/FontRenderer/FreetypeFontRenderer.h"
#include "Renderer/FontRenderer/GLGlyphRenderer.h"
#include "Utilities/Graphics/Font.h"

#include <algorithm>

namespace Oryx {

RectT<float> LFontRenderer::MeasureText(const String& text, const LFont& font) {
    RenderText(text, font, kMeasureFlags);
    const RectT<float> bounds = GetLastBounds(); // left, top, right, bottom
    const float top = static_cast<float>(font.GetTop());
    const float bottom = static_cast<float>(font.GetBottom());
    // Right is inclusive, hence the +1, and the vertical extent is stretched to the font's cell:
    // bounds (0, -10, 20, 3) with top -12 and bottom 4 give x 0, y -12, width 21, height 16.
    RectT<float> box;
    box.x = bounds.x;
    box.y = std::min(bounds.y, top);
    box.width = bounds.width - bounds.x + 1.0f;
    box.height = std::max(bounds.height, bottom) - box.y;
    return box;
}

RCPtr<LFontRenderer> CreateDefaultFontRenderer() {
    // One glyph renderer serves as both processors.
    RCPtr<LGlyphProcessor> glyphs(new LGLGlyphRenderer());
    return RCPtr<LFontRenderer>(new LFreetypeFontRenderer(glyphs, glyphs));
}

} // namespace Oryx
