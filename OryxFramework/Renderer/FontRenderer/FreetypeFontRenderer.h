#pragma once
// The FreeType font renderer: scans the font folders at construction,
// rasterises glyphs with FreeType (through its cache manager) and passes
// them to the glyph processor.
//
// Threads: the user-interface thread only.
#include "Renderer/FontRenderer/FontRenderer.h"
#include "Renderer/FontRenderer/GlyphProcessor.h"

#include <memory>

namespace Oryx {

namespace Platform {
class FontEngine;
}

class LFreetypeFontRenderer : public LFontRenderer {
public:
    // Every operation uses `second`; `first` is kept. With `scanFolders` the
    // renderer scans the font folders into the file registry and empties it
    // when destroyed; without, it uses the registry as it is.
    LFreetypeFontRenderer(RCPtr<LGlyphProcessor> first, RCPtr<LGlyphProcessor> second, bool scanFolders = true);
    ~LFreetypeFontRenderer() override;

    ORYXRESULT GetFontMetrics(const LFont& font, std::int32_t& lineHeight, std::int32_t& top,
                              std::int32_t& bottom) override;
    std::int32_t RenderText(const String& text, const LFont& font, std::uint32_t flags) override;
    RectT<float> GetLastBounds() const override;
    void SetDrawOrigin(float x, float y) override;

private:
    bool SelectSize(const LFont& font, bool& hasKerning, long* ascender = nullptr, long* descender = nullptr,
                    long* height = nullptr);

    RCPtr<LGlyphProcessor> m_first;
    RCPtr<LGlyphProcessor> m_second;
    std::unique_ptr<Platform::FontEngine> m_engine;
    bool m_ownsRegistry;
};

} // namespace Oryx
