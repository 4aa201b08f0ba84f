/*
 * Implements the glyph processor over per-font atlases. Begin finds or creates the cached font for
 * the font's unique id, uploads it when asked and binds its texture. For each glyph the caller
 * runs Query, which answers from the cache or sets m_absent, then Process. On a miss, Process
 * places the bitmap and records the glyph; it then queues a quad and widens the bounds. End draws
 * the queued quads. m_absent links each Process to the Query just before it, so the two must be
 * called in pairs for the same glyph.
 */
#include "Renderer/FontRenderer/GLGlyphRenderer.h"

#include "Platform/GL.h"
#include "Renderer/OpenGL/GLRenderer.h"
#include "Utilities/Graphics/Font.h"

#include <algorithm>
#include <cstring>

namespace Oryx {

namespace GL = Platform::GL;

LGLGlyphRenderer::LCachedFont::LCachedFont(float fontSize, std::int32_t fontTop) : m_fontTop(fontTop) {
    // The first row is at least the font size high.
    std::int32_t x = 0;
    std::int32_t y = 0;
    // Opens the first row and allocates the atlas: size 12 gives a row height of 12 and an atlas
    // 16 rows high, all marked dirty.
    Reserve(0, std::max(1, static_cast<std::int32_t>(fontSize)), x, y);
}

void LGLGlyphRenderer::LCachedFont::MarkDirty(float x, float y, float width, float height) {
    if (!IsDirty()) {
        m_dirtyX = x;
        m_dirtyY = y;
        m_dirtyWidth = width;
        m_dirtyHeight = height;
        return;
    }
    // Otherwise the dirty area becomes the union of both: (0, 0, 10, 10) and (20, 5, 4, 10) give
    // (0, 0, 24, 15).
    const float right = std::max(m_dirtyX + m_dirtyWidth, x + width);
    const float bottom = std::max(m_dirtyY + m_dirtyHeight, y + height);
    m_dirtyX = std::min(m_dirtyX, x);
    m_dirtyY = std::min(m_dirtyY, y);
    m_dirtyWidth = right - m_dirtyX;
    m_dirtyHeight = bottom - m_dirtyY;
}

void LGLGlyphRenderer::LCachedFont::Reserve(std::int32_t cellWidth, std::int32_t cellHeight, std::int32_t& x,
                                            std::int32_t& y) {
    // The row also ends when the cell would reach exactly 512. m_rowHeight then restarts at this
    // cell's height.
    if (m_x + cellWidth >= kAtlasWidth) {
        // A new row below the tallest cell of the current one.
        m_y += m_rowHeight;
        m_x = 0;
        m_rowHeight = cellHeight;
    } else {
        m_rowHeight = std::max(m_rowHeight, cellHeight);
    }
    const std::int32_t needed = m_y + m_rowHeight;
    // The height is rounded up to a power of two: a row at 30 with height 20 needs 50, giving 64.
    // resize keeps the rows already placed and zero-fills the new ones. The whole atlas is marked
    // dirty because the texture's size changes.
    if (m_atlasHeight == 0 || needed > m_atlasHeight) {
        std::int32_t height = 1;
        while (height < needed)
            height *= 2;
        m_atlas.resize(static_cast<std::size_t>(kAtlasWidth) * height, 0);
        m_atlasHeight = height;
        MarkDirty(0, 0, kAtlasWidth, static_cast<float>(height));
    }
    x = m_x;
    y = m_y;
    m_x += cellWidth;
}

void LGLGlyphRenderer::LCachedFont::Place(const std::uint8_t* pixels, std::int32_t width, std::int32_t height,
                                          std::uint16_t& atlasX, std::uint16_t& atlasY) {
    // Glyphs wider than a row are cut to it.
    const std::int32_t pitch = std::max(width, 0);
    width = std::clamp(width, 0, kAtlasWidth - 2);
    height = std::max(height, 0);
    std::int32_t x = 0;
    std::int32_t y = 0;
    // Each cell has a one-pixel zero border that keeps neighbouring glyphs' pixels apart; the
    // returned position is inside it. With null pixels the cell is only reserved.
    Reserve(width + 2, height + 2, x, y);
    for (std::int32_t row = 0; row < height && pixels != nullptr; ++row)
        std::memcpy(m_atlas.data() + static_cast<std::size_t>(y + 1 + row) * kAtlasWidth + x + 1,
                    pixels + static_cast<std::size_t>(row) * pitch, static_cast<std::size_t>(width));
    atlasX = static_cast<std::uint16_t>(x + 1);
    atlasY = static_cast<std::uint16_t>(y + 1);
    MarkDirty(static_cast<float>(x), static_cast<float>(y), static_cast<float>(width + 2),
              static_cast<float>(height + 2));
}

bool LGLGlyphRenderer::LCachedFont::Upload() {
    if (!IsDirty())
        return true;
    // The whole atlas is loaded, not just the dirty area. The dirty area is cleared even when
    // loading failed.
    const bool ok = LGLRenderer::LoadTexture(*this, GL::Alpha, kAtlasWidth, m_atlasHeight, m_atlas.data(), false,
                                             false, false);
    m_dirtyWidth = 0;
    m_dirtyHeight = 0;
    return ok;
}

LGLGlyphRenderer::LCachedFont* LGLGlyphRenderer::FindCachedFont(const LFont& font) {
    // The cached font stored under the font's unique id, as Begin stores it.
    return m_fonts.Lookup(font.GetUniqueID());
}

void LGLGlyphRenderer::Begin(const LFont& font, std::uint32_t flags) {
    m_flags = flags;
    m_quads.clear();
    // Bounds and queued quads start empty for each run.
    m_left = m_top = m_right = m_bottom = 0.0f;
    m_current = m_fonts.Lookup(font.GetUniqueID());
    if (m_current == nullptr) {
        RCPtr<LCachedFont> created(new LCachedFont(font.GetSize(), font.GetTop()));
        m_fonts.Insert(font.GetUniqueID(), created);
        m_current = created.Get();
    }
    if ((flags & kUploadFlag) != 0)
        m_current->Upload();
    if ((flags & kDrawFlag) != 0)
        GL::BindTexture(GL::Texture2D, m_current->GetName());
}

void LGLGlyphRenderer::End() {
    DrawQuads();
    m_current = nullptr;
}

void LGLGlyphRenderer::DrawQuads() {
    if (m_quads.empty())
        return;
    // Each quad as two triangles sharing its diagonal (top-left, bottom-left,
    // bottom-right; top-left, bottom-right, top-right): the rasteriser
    // recognises such pairs as rectangles and fills them row by row.
    static constexpr int kCorners[6] = {0, 1, 2, 0, 2, 3};
    GL::Begin(GL::Triangles);
    // Each quad is 16 floats: x, y, u, v for each of its four corners.
    for (std::size_t quad = 0; quad + 16 <= m_quads.size(); quad += 16) {
        for (const int corner : kCorners) {
            const float* v = m_quads.data() + quad + static_cast<std::size_t>(corner) * 4;
            GL::TexCoord(v[2], v[3]);
            GL::Vertex(v[0], v[1]);
        }
    }
    GL::End();
    m_quads.clear();
    // Pending OpenGL errors are read and discarded.
    while (GL::GetError() != GL::NoError) {
    }
}

std::uint32_t LGLGlyphRenderer::Query(GlyphInfo& info) {
    // Stays true on a miss, so the following Process adds the glyph.
    m_absent = true;
    // Without a current font, everything is needed.
    if (m_current == nullptr)
        return kLoad | kMeasure | kRender;
    const auto found = m_current->glyphs.find(info.character);
    if (found == m_current->glyphs.end())
        return kLoad | kMeasure | kRender;
    const SCachedGlyph& glyph = found->second;
    info.glyphIndex = glyph.glyphIndex;
    info.left = glyph.left;
    info.top = glyph.top;
    info.right = glyph.right;
    info.bottom = glyph.bottom;
    info.advanceX = glyph.advanceX;
    info.advanceY = glyph.advanceY;
    m_absent = false;
    return 0;
}

void LGLGlyphRenderer::Process(const GlyphInfo& info) {
    if (m_current == nullptr)
        return;
    const SCachedGlyph* glyph = nullptr;
    if (m_absent) {
        SCachedGlyph added;
        added.code = info.character;
        added.glyphIndex = info.glyphIndex;
        added.left = info.left;
        added.top = info.top;
        added.right = info.right;
        added.bottom = info.bottom;
        added.advanceX = info.advanceX;
        added.advanceY = info.advanceY;
        m_current->Place(info.bitmap != nullptr ? info.bitmap->data() : nullptr, info.bitmapWidth, info.bitmapHeight,
                         added.atlasX, added.atlasY);
        // The pointer into the map stays valid for the rest of this call, because unordered_map
        // elements do not move on insertion.
        glyph = &(m_current->glyphs[info.character] = added);
        if ((m_flags & kUploadFlag) != 0) {
            // Quads collected so far use the texture as it is now (its size may change).
            DrawQuads();
            m_current->Upload();
            GL::BindTexture(GL::Texture2D, m_current->GetName());
        }
    } else {
        glyph = &m_current->glyphs[info.character];
    }
    // Only glyphs with a non-empty box get a quad.
    if ((m_flags & kDrawFlag) != 0 && glyph->right > glyph->left && glyph->bottom > glyph->top) {
        const float fontTop = static_cast<float>(m_current->GetFontTop());
        const float x0 = m_originX + info.penX + glyph->left;
        // The font's top is subtracted so that the origin is the top of the cell: fontTop -11 and
        // glyph top -9 put the quad's top 2 pixels below the origin.
        const float y0 = m_originY + glyph->top - fontTop - info.penY;
        const float x1 = m_originX + info.penX + glyph->right;
        const float y1 = m_originY + glyph->bottom - fontTop - info.penY;
        // A texture size of zero falls back to 512 by 1, so the divisions below never divide by
        // zero.
        const float w = static_cast<float>(m_current->textureWidth > 0 ? m_current->textureWidth : kAtlasWidth);
        const float h = static_cast<float>(m_current->textureHeight > 0 ? m_current->textureHeight : 1);
        const float u0 = glyph->atlasX / w;
        const float v0 = glyph->atlasY / h;
        // The texture coordinates span the glyph's box in the atlas, starting from its top-left
        // pixel.
        const float u1 = (glyph->atlasX + glyph->right - glyph->left) / w;
        const float v1 = (glyph->atlasY + glyph->bottom - glyph->top) / h;
        // Top-left, bottom-left, bottom-right, top-right.
        m_quads.insert(m_quads.end(), {x0, y0, u0, v0, x0, y1, u0, v1, x1, y1, u1, v1, x1, y0, u1, v0});
    }
    if ((m_flags & kBoundsFlag) != 0) {
        const float left = info.penX;
        const float top = glyph->top + info.penY;
        // Advance >> 6 gives whole pixels: pen 10 and advance 448 give right 17. The height is the
        // glyph box's height.
        const float right = left + static_cast<float>(glyph->advanceX >> 6);
        const float bottom = top + static_cast<float>(glyph->bottom - glyph->top);
        // An empty box counts as no glyph yet, so the first glyph's box is taken as it is instead
        // of being merged with (0, 0, 0, 0).
        if (m_right <= m_left && m_bottom <= m_top) {
            m_left = left;
            m_top = top;
            m_right = right;
            m_bottom = bottom;
        } else {
            m_left = std::min(m_left, left);
            m_top = std::min(m_top, top);
            m_right = std::max(m_right, right);
            m_bottom = std::max(m_bottom, bottom);
        }
    }
}

RectT<float> LGLGlyphRenderer::GetBounds() const {
    // The four edges go into RectT's x, y, width and height slots in that order, which is how
    // MeasureText reads them.
    return RectT<float>{m_left, m_top, m_right, m_bottom};
}

} // namespace Oryx
