// LLabel: text measurement for the layout and painting of the label.
#include "Controls/Label.h"

#include <cmath>

namespace Oryx {

LLabel::LLabel(const RCPtr<LControl>& parent, const String& name)
    : LControl(parent, name), m_text(new LFontText(String(), RCPtr<LFont>())) {
    LControl::SetNotFocusable(true);
}

void LLabel::OnCreateComplete() {
    // Focus is forced off again here because creation may have changed it.
    LControl::SetNotFocusable(true);
    m_text->SetText(GetLabel());
    m_text->SetFont(GetFont());
}

void LLabel::SetLabel(const String& label) {
    LControl::SetLabel(label);
    m_text->SetText(label);
}

void LLabel::OnFontChanged() { m_text->SetFont(GetFont()); }

PointD LLabel::MeasureLabelText(double width) const {
    if (GetLabel().IsEmpty() || !GetFont())
        return {0.0, 0.0};
    // Loads the current label and font before measuring, so the result does not depend on earlier
    // calls.
    m_text->SetText(GetLabel());
    m_text->SetFont(GetFont());
    const double oneLine = m_text->GetTextWidth();
    // The width is floored and never negative, so 120.7 becomes 120. With no width, the text wraps
    // at its own one-line width, which gives its unwrapped height.
    const auto box = static_cast<std::int32_t>(std::max(0.0, std::floor(width)));
    m_text->SetWrap(true);
    const double height = m_text->GetHeightForWidth(box > 0 ? box : static_cast<std::int32_t>(std::ceil(oneLine)));
    // Wrapping is switched off again after measuring.
    m_text->SetWrap(false);
    return {oneLine, height};
}

void LLabel::PaintContent(LRenderer& renderer, const RectT<long>& dirty) { DrawLabel(renderer, dirty); }

} // namespace Oryx
