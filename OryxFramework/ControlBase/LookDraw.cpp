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
                          const LFont* font) const {
    if (!m_textPart || font == nullptr || text.IsEmpty())
        return;
    if (m_textPart->HasBitmap())
        ORYX_RAISE(DomainError, "Bitmap fill for text foreground part not yet implemented.",
                   "Oryx::LLook::DrawLabelText");
    const RCPtr<LColorizer>& colorizer = m_textPart->GetColorizer();
    if (colorizer && colorizer->type != LColorizer::Solid)
        ORYX_RAISE(DomainError, "Gradient fill for text foreground part not yet implemented.",
                   "Oryx::LLook::DrawLabelText");
    const std::uint32_t packed =
        m_textPart->GetColorAtPoint(0.0, 0.0, m_textPart->GetWidth(), m_textPart->GetHeight());
    const RectT<long> clip = Intersect(m_textBox, dirty);
    if (clip.width <= 0 || clip.height <= 0)
        return;
    // One line placed in the text box by the alignment fractions.
    const RectT<float> measured = renderer.MeasureText(*font, text);
    const float x = static_cast<float>(m_textBox.x) +
                    (static_cast<float>(m_textBox.width) - measured.width) * m_descriptor->textHAlign;
    const float y = static_cast<float>(m_textBox.y) +
                    (static_cast<float>(m_textBox.height) - measured.height) * m_descriptor->textVAlign;
    renderer.PushContext(PointT<double>{0.0, 0.0}, ToDouble(clip), RCPtr<LStencil>(), true);
    renderer.DrawText(text, *font, PointT<float>{x, y}, ColorT::Unpack(packed));
    renderer.PopState();
}

} // namespace Oryx
