#pragma once
// The OpenGL glyph processor: keeps the glyphs of each font (16 fonts
// cached, by font unique id) in a 512-pixel-wide alpha texture atlas whose
// height grows in powers of two, and draws them as textured quads: the
// quads of one run are drawn together at its end (or before the atlas
// texture changes), not one draw per glyph.
//
// Threads: the user-interface thread, with the OpenGL renderer's context
// current (the renderer makes it current for measuring outside frames).
#include "Renderer/FontRenderer/GlyphProcessor.h"
#include "Renderer/OpenGL/GLResources.h"
#include "Renderer/PurgableObjectCache.h"

#include <cstdint>
#include <unordered_map>
#include <vector>

namespace Oryx {

class LGLGlyphRenderer : public LGlyphProcessor {
public:
    static constexpr std::int32_t kAtlasWidth = 512;
    static constexpr std::size_t kFontCacheCapacity = 16;
    enum : std::uint32_t { kBoundsFlag = 2, kUploadFlag = 4, kDrawFlag = 8 };

    class LCachedFont : public LGLTexture {
    public:
        explicit LCachedFont(float fontSize, std::int32_t fontTop);
        // Places a w x h coverage bitmap; returns the position of its top-left pixel.
        void Place(const std::uint8_t* pixels, std::int32_t width, std::int32_t height, std::uint16_t& atlasX,
                   std::uint16_t& atlasY);
        // Uploads the atlas when pixels changed since the last upload.
        bool Upload();
        bool IsDirty() const noexcept { return m_dirtyWidth > 1.1920929e-7f && m_dirtyHeight > 1.1920929e-7f; }
        std::int32_t GetAtlasHeight() const noexcept { return m_atlasHeight; }
        const std::vector<std::uint8_t>& GetAtlas() const noexcept { return m_atlas; }
        std::int32_t GetFontTop() const noexcept { return m_fontTop; }
        std::unordered_map<long, SCachedGlyph> glyphs;

    private:
        void Reserve(std::int32_t cellWidth, std::int32_t cellHeight, std::int32_t& x, std::int32_t& y);
        void MarkDirty(float x, float y, float width, float height);

        std::int32_t m_fontTop;
        std::vector<std::uint8_t> m_atlas;
        std::int32_t m_atlasHeight = 0;
        std::int32_t m_x = 0;
        std::int32_t m_y = 0;
        std::int32_t m_rowHeight = 0;
        float m_dirtyX = 0, m_dirtyY = 0, m_dirtyWidth = 0, m_dirtyHeight = 0;
    };

    LGLGlyphRenderer() = default;

    void Begin(const LFont& font, std::uint32_t flags) override;
    void End() override;
    std::uint32_t Query(GlyphInfo& info) override;
    void Process(const GlyphInfo& info) override;
    RectT<float> GetBounds() const override;
    void SetDrawOrigin(float x, float y) override {
        m_originX = x;
        m_originY = y;
    }

    // The cached font of `font`, when cached.
    LCachedFont* FindCachedFont(const LFont& font);

private:
    // Draws the run's collected quads.
    void DrawQuads();

    PurgableObjectCache<std::int32_t, LCachedFont, kFontCacheCapacity> m_fonts;
    // x, y, u, v of each vertex of the collected quads.
    std::vector<float> m_quads;
    LCachedFont* m_current = nullptr;
    bool m_absent = false;
    std::uint32_t m_flags = 0;
    float m_left = 0, m_top = 0, m_right = 0, m_bottom = 0;
    float m_originX = 0, m_originY = 0;
};

} // namespace Oryx
