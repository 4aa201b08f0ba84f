#pragma once
// What the font renderer hands its glyphs to: Begin and End bracket a run;
// Query asks whether a character's glyph must be loaded (and with which of
// the bits 1 load, 2 measure, 4 render), Process receives each glyph.
//
// Threads: the user-interface thread only.
#include "ObjectBase/RefCountedObject.h"
#include "Utilities/Graphics/Rect.h"

#include <cstdint>
#include <vector>

namespace Oryx {

class LFont;

class LGlyphProcessor : public virtual LRefCountedObject {
public:
    enum : std::uint32_t { kLoad = 1, kMeasure = 2, kRender = 4 };

    struct SCachedGlyph {
        long code = 0; // 0 = empty
        std::int32_t glyphIndex = 0;
        std::int8_t left = 0, top = 0, right = 0, bottom = 0;
        std::int16_t advanceX = 0, advanceY = 0; // 26.6
        std::uint16_t atlasX = 0, atlasY = 0;
        long GetUniqueID() const noexcept { return code; }
    };

    struct GlyphInfo {
        std::int32_t index = 0;
        std::int32_t character = 0;
        float penX = 0.0f;
        float penY = 0.0f;
        std::int8_t left = 0, top = 0, right = 0, bottom = 0;
        std::int16_t advanceX = 0, advanceY = 0; // 26.6
        std::int32_t glyphIndex = 0;
        // Coverage of a newly rendered glyph, one byte per pixel.
        const std::vector<std::uint8_t>* bitmap = nullptr;
        std::int32_t bitmapWidth = 0;
        std::int32_t bitmapHeight = 0;
    };

    virtual void Begin(const LFont& font, std::uint32_t flags) = 0;
    virtual void End() = 0;
    virtual std::uint32_t Query(GlyphInfo& info) = 0;
    virtual void Process(const GlyphInfo& info) = 0;
    // Left, top, right, bottom of the run.
    virtual RectT<float> GetBounds() const = 0;
    // The offset of drawn glyphs (0, 0 until set); bounds are not affected.
    virtual void SetDrawOrigin(float x, float y) {
        (void)x;
        (void)y;
    }
};

} // namespace Oryx
