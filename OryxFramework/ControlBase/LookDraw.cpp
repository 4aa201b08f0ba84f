// LLook: painting the parts and the label through the renderer.
#include "ControlBase/Look.h"

#include "Renderer/Renderer.h"
#include "Utilities/Graphics/Font.h"
#include "Utilities/Storage/Exception.h"

#include <algorithm>

namespace Oryx {

namespace {

// The intersection of two rectangles; empty (0 size) when they do not meet.
RectT<long> Intersect(const RectT<long>& a, const RectT<long>& b) {
    // Overlap is taken edge by edge. For a = {0,0,10,10} and b = {5,5,10,10}, left/top are 5 and
    // right/bottom are 10, giving {5,5,5,5}. Rectangles that do not overlap keep the computed
    // left/top but get zero size, so callers only need to test the width and height.
    const long left = std::max(a.x, b.x);
    const long top = std::max(a.y, b.y);
    const long right = std::min(a.x + a.width, b.x + b.width);
    const long bottom = std::min(a.y + a.height, b.y + b.height);
    if (right <= left || bottom <= top)
        return {left, top, 0, 0};
    return {left, top, right - left, bottom - top};
}

RectT<double> ToDouble(const RectT<long>& rect) {
    return {static_cast<double>(rect.x), static_cast<double>(rect.y), static_cast<double>(rect.width),
            static_cast<double>(rect.height)};
}

} // namespace

// Parts with an empty rectangle, or none of it in `dirty`, are skipped. Otherwise the context
// origin moves to the rectangle's top-left, so the part paints in its own coordinates at the
// rectangle's size. The clip keeps painting inside the dirty area. PushContext and PopState must
// stay paired.
void LLook::DrawPartIn(LRenderer& renderer, const LVisualPart& part, const RectT<long>& rect,
                       const RectT<long>& dirty) {
    if (rect.width <= 0 || rect.height <= 0)
        return;
    const RectT<long> clip = Intersect(rect, dirty);
    if (clip.width <= 0 || clip.height <= 0)
        return;
    renderer.PushContext(PointT<double>{static_cast<double>(rect.x), static_cast<double>(rect.y)}, ToDouble(clip),
                         RCPtr<LStencil>(), true);
    part.Draw(renderer, static_cast<double>(rect.width), static_cast<double>(rect.height));
    renderer.PopState();
}

void LLook::Draw(LRenderer& renderer, const RectT<long>& dirty) const {
    // m_partRects is indexed in step with m_parts; empty part slots are skipped.
    for (std::size_t i = 0; i < m_parts.size(); ++i) {
        if (m_parts[i])
            DrawPartIn(renderer, *m_parts[i], m_partRects[i], dirty);
    }
}

void LLook::DrawClient(LRenderer& renderer, const RectT<long>& dirty) const {
    if (m_clientPart)
        DrawPartIn(renderer, *m_clientPart, m_clientRect, dirty);
}

void LLook::DrawLabelText(LRenderer& renderer, const RectT<long>& dirty, const String& text,
                          const LFont* font, bool wrap) const {
    // Nothing is drawn without a text foreground part, without a font, or with empty text.
    if (!m_textPart || font == nullptr || text.IsEmpty())
        return;
    if (m_textPart->HasBitmap())
        ORYX_RAISE(DomainError, "Bitmap fill for text foreground part not yet implemented.",
                   "Oryx::LLook::DrawLabelText");
    const RCPtr<LColorizer>& colorizer = m_textPart->GetColorizer();
    if (colorizer && colorizer->type != LColorizer::Solid)
        ORYX_RAISE(DomainError, "Gradient fill for text foreground part not yet implemented.",
                   "Oryx::LLook::DrawLabelText");
    // The fill has just been checked to be solid (or to have no colorizer), so one sample at the
    // part's origin gives the glyph colour.
    const std::uint32_t packed =
        m_textPart->GetColorAtPoint(0.0, 0.0, m_textPart->GetWidth(), m_textPart->GetHeight());
    const RectT<long> clip = Intersect(m_textBox, dirty);
    if (clip.width <= 0 || clip.height <= 0)
        return;
    const ColorT color = ColorT::Unpack(packed);
    // The origin stays at 0,0, so every text position below is in control coordinates, built from
    // the text box's x and y.
    renderer.PushContext(PointT<double>{0.0, 0.0}, ToDouble(clip), RCPtr<LStencil>(), true);
    // Wrapped layout is only used when LFont has a measurement renderer; otherwise the label is
    // drawn as a single line.
    if (wrap && LFont::GetMeasurementRenderer() != nullptr) {
        // Lines as the text layout breaks them at the box width, placed by
        // the alignment fractions.
        if (!m_text)
            m_text = RCPtr<LFontText>(new LFontText(String(), RCPtr<LFont>()));
        m_text->SetText(text);
        m_text->SetFont(RCPtr<LFont>(const_cast<LFont*>(font)));
        m_text->SetHorizontalAlignment(m_descriptor->textHAlign);
        m_text->SetVerticalAlignment(m_descriptor->textVAlign);
        m_text->SetWrap(true);
        // The box size is passed as whole pixels and is the width the layout breaks lines at.
        m_text->SetBoxSize(static_cast<std::int32_t>(m_textBox.width), static_cast<std::int32_t>(m_textBox.height));
        const std::int32_t lines = m_text->GetLineCount();
        for (std::int32_t i = 0; i < lines; ++i) {
            const RectT<float>& line = m_text->GetLineRect(i);
            // Each line's top is the text box top plus the line's offset. A line is skipped when
            // the band from that top down one font line height lies entirely above or below the
            // clip.
            const float top = static_cast<float>(m_textBox.y) + line.y;
            const float lineHeight = static_cast<float>(font->GetLineHeight());
            if (top >= static_cast<float>(clip.y + clip.height) || top + lineHeight <= static_cast<float>(clip.y))
                continue;
            renderer.DrawText(m_text->GetLine(i), *font,
                              PointT<float>{static_cast<float>(m_textBox.x) + line.x, top}, color);
        }
    } else {
        // One line placed in the text box by the alignment fractions.
        const RectT<float> measured = renderer.MeasureText(*font, text);
        // The leftover space is shared out by the alignment fraction. With a box x of 10, a width
        // of 100, a measured width of 40 and textHAlign 0.5, x is 10 + 60 × 0.5 = 40. Vertical
        // placement works the same way with textVAlign.
        const float x = static_cast<float>(m_textBox.x) +
                        (static_cast<float>(m_textBox.width) - measured.width) * m_descriptor->textHAlign;
        const float y = static_cast<float>(m_textBox.y) +
                        (static_cast<float>(m_textBox.height) - measured.height) * m_descriptor->textVAlign;
        renderer.DrawText(text, *font, PointT<float>{x, y}, color);
    }
    // This matches the PushContext above and runs on both branches.
    renderer.PopState();
}

} // namespace Oryx
