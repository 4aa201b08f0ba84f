/*
 * Lays out text with a font engine and feeds each glyph to the second glyph processor. The engine
 * is created with a callback that turns face ids from LFontFileInfo::GetFileID back into file
 * paths, so the file registry must be filled before text is laid out. SelectSize selects the face
 * and size before every metric query or run. RenderText then asks the processor what each glyph
 * needs, fetches only that from the engine, applies kerning and advances the pen.
 */
#include "Renderer/FontRenderer/FreetypeFontRenderer.h"

#include "Platform/FontFiles.h"
#include "Renderer/FontRenderer/FontFileInfo.h"
#include "Utilities/Graphics/Font.h"

#include <algorithm>

namespace Oryx {

LFreetypeFontRenderer::LFreetypeFontRenderer(RCPtr<LGlyphProcessor> first, RCPtr<LGlyphProcessor> second,
                                             bool scanFolders)
    : m_first(std::move(first)), m_second(std::move(second)), m_ownsRegistry(scanFolders) {
    if (scanFolders)
        LFontFileInfo::ScanFontFolders();
    m_engine = Platform::FontEngine::Create([](std::uintptr_t faceId) { return LFontFileInfo::PathOf(faceId); });
}

LFreetypeFontRenderer::~LFreetypeFontRenderer() {
    // The engine is released first, before the registry that its path callback reads is emptied.
    m_engine.reset();
    if (m_ownsRegistry)
        LFontFileInfo::Clear();
}

bool LFreetypeFontRenderer::SelectSize(const LFont& font, bool& hasKerning, long* ascender, long* descender,
                                       long* height) {
    if (!m_engine)
        return false;
    const std::int32_t faceId = LFontFileInfo::GetFileID(font);
    Platform::FontEngine::SizeMetrics metrics;
    // The size is passed in 26.6 fixed point: 12 points becomes 768.
    if (!m_engine->SelectSize(static_cast<std::uintptr_t>(faceId), static_cast<long>(font.GetSize() * 64.0f), metrics))
        return false;
    hasKerning = metrics.hasKerning;
    if (ascender != nullptr)
        *ascender = metrics.ascender;
    if (descender != nullptr)
        *descender = metrics.descender;
    if (height != nullptr)
        *height = metrics.height;
    return true;
}

ORYXRESULT LFreetypeFontRenderer::GetFontMetrics(const LFont& font, std::int32_t& lineHeight, std::int32_t& top,
                                                 std::int32_t& bottom) {
    bool kerning = false;
    long ascender = 0;
    long descender = 0;
    long height = 0;
    if (!SelectSize(font, kerning, &ascender, &descender, &height))
        return E_FAIL;
    // Engine metrics are 26.6, and >> 6 drops the fraction. Top and bottom are the negated
    // ascender and descender. The line height is the largest of three values: the font's height,
    // the size at 96 per 72 (12 points gives 16), and the cell. For example, ascender 704,
    // descender -192 and height 896 give top -11, bottom 3 and lineHeight max(14, 16, 14) = 16.
    top = -static_cast<std::int32_t>(ascender >> 6);
    bottom = -static_cast<std::int32_t>(descender >> 6);
    lineHeight = std::max({static_cast<std::int32_t>(height >> 6),
                           static_cast<std::int32_t>(96.0f * font.GetSize() / 72.0f), bottom - top});
    return S_OK;
}

std::int32_t LFreetypeFontRenderer::RenderText(const String& text, const LFont& font, std::uint32_t flags) {
    bool hasKerning = false;
    // Without a processor or a selectable face, the run does nothing and reports 0 characters;
    // Begin and End are not called.
    if (m_second.IsNull() || !SelectSize(font, hasKerning))
        return 0;
    LGlyphProcessor& processor = *m_second;
    processor.Begin(font, flags);
    float penX = 0.0f;
    float penY = 0.0f;
    std::uint32_t previous = 0;
    bool first = true;
    // One coverage buffer is reused for every glyph, so the processor must take its pixels in
    // Process before the next glyph overwrites them.
    std::vector<std::uint8_t> coverage;
    // Fonts under 8 points ask RenderGlyph for its mono output.
    const bool mono = font.GetSize() < 8.0f;
    const std::int32_t length = text.GetLength();
    for (std::int32_t i = 0; i < length; ++i) {
        LGlyphProcessor::GlyphInfo info;
        info.index = i;
        info.character = text.GetString()[i];
        info.penX = penX;
        info.penY = penY;
        // A zero result means the processor filled the glyph's index, box and advances from its
        // cache, so the engine is not consulted.
        const std::uint32_t need = processor.Query(info);
        if (need != 0)
            info.glyphIndex = static_cast<std::int32_t>(m_engine->GetCharIndex(static_cast<std::uint32_t>(info.character)));
        // Index 0 means there is no glyph for the character; it is skipped and the pen does not
        // move.
        if (info.glyphIndex == 0)
            continue;
        if (need != 0) {
            Platform::FontEngine::Glyph glyph;
            if (!m_engine->LoadGlyph(static_cast<std::uint32_t>(info.glyphIndex), glyph))
                continue;
            info.advanceX = static_cast<std::int16_t>(glyph.advanceX);
            info.advanceY = static_cast<std::int16_t>(glyph.advanceY);
            if ((need & (LGlyphProcessor::kMeasure | LGlyphProcessor::kRender)) != 0) {
                // The box is in whole pixels, with y turned to grow downward: yMin -3 and yMax 9
                // give top -9 and bottom 3.
                info.left = static_cast<std::int8_t>(glyph.xMin);
                info.top = static_cast<std::int8_t>(-glyph.yMax);
                info.right = static_cast<std::int8_t>(glyph.xMax);
                info.bottom = static_cast<std::int8_t>(-glyph.yMin);
            }
            if ((need & LGlyphProcessor::kRender) != 0) {
                if (!m_engine->RenderGlyph(mono, coverage, info.bitmapWidth, info.bitmapHeight))
                    continue;
                info.bitmap = &coverage;
            }
        }
        // Kerning in 26.6 between the previous glyph and this one moves the pen. A first glyph
        // with a negative left bearing is shifted right, so its ink starts at the pen origin.
        if (hasKerning) {
            if (!first) {
                penX += static_cast<float>(m_engine->GetKerningX(previous, static_cast<std::uint32_t>(info.glyphIndex))) / 64.0f;
            } else if (info.left < 0) {
                penX -= static_cast<float>(info.left);
            }
            info.penX = penX;
        }
        processor.Process(info);
        // Advances are in 26.6: an advance of 448 moves the pen by 7 pixels.
        penX += static_cast<float>(info.advanceX) / 64.0f;
        penY += static_cast<float>(info.advanceY) / 64.0f;
        previous = static_cast<std::uint32_t>(info.glyphIndex);
        first = false;
    }
    processor.End();
    // The full length is returned even when some glyphs were skipped.
    return length;
}

void LFreetypeFontRenderer::SetDrawOrigin(float x, float y) {
    if (!m_second.IsNull())
        m_second->SetDrawOrigin(x, y);
}

RectT<float> LFreetypeFontRenderer::GetLastBounds() const {
    if (m_second.IsNull())
        return RectT<float>{};
    return m_second->GetBounds();
}

} // namespace Oryx
