// LToolTip: size from the text, place by the owner.
#include "Controls/ToolTip.h"

#include "ControlBase/Look.h"
#include "Utilities/Graphics/Font.h"
#include "Utilities/Graphics/FontText.h"

#include <algorithm>
#include <cmath>

namespace Oryx {

// Hit-test transparency lets the pointer pass through to the controls underneath.
LToolTip::LToolTip(const RCPtr<LControl>& parent, const String& name) : LControl(parent, name) {
    LControl::SetNotFocusable(true);
    SetHitTestTransparent(true);
}

void LToolTip::OnCreateComplete() {
    LControl::OnCreateComplete();
    // Repeated after the base's create step, so the tip comes out of creation not focusable.
    LControl::SetNotFocusable(true);
    // A tip without text is not sized or placed.
    if (!GetLabel().IsEmpty())
        Place();
}

void LToolTip::SetLabel(const String& label) {
    LControl::SetLabel(label);
    // Before creation, OnCreateComplete does the placing.
    if (IsCreated())
        Place();
}

void LToolTip::Place() {
    const RCPtr<LControl>& owner = GetParent();
    const RCPtr<LLayoutDescriptor>& layout = GetLayout();
    LMeasurementRenderer* measure = LFont::GetMeasurementRenderer();
    // Nothing changes without an owner, a layout or a font.
    if (!owner || !layout || !GetFont())
        return;
    // The look's margins: the control's size less its text box.
    double marginX = 8.0;
    double marginY = 4.0;
    if (const RCPtr<LLook>& look = GetLook(GetCurrentLookIndex()); look && look->HasText()) {
        const RectT<double> bounds = GetBounds();
        // Example: bounds of 100x24 with a text box of 84x16 give margins of 16 and 8, each
        // clamped at zero.
        marginX = std::max(0.0, bounds.width - static_cast<double>(look->GetTextBox().width));
        marginY = std::max(0.0, bounds.height - static_cast<double>(look->GetTextBox().height));
    }
    // Rounded up to whole units; zero when there is no measurement renderer.
    const double textWidth = measure != nullptr ? std::ceil(LFontText::TextWidth(GetLabel(), *GetFont(), *measure)) : 0.0;
    IRootWindow* window = FindRootWindow();
    // Without a root window the area is effectively unbounded.
    const RectT<double> area = window != nullptr ? window->GetTopLevelFrame() : RectT<double>{0, 0, 1e9, 1e9};
    const double width = std::min(textWidth + marginX, area.width);
    const double height = GetFont()->GetLineHeight() + marginY;
    const PointD at = owner->GetWindowPosition();
    const RectT<double> ownerBounds = owner->GetBounds();
    double y = at.y + ownerBounds.height + kGap;
    // Example: owner at y 500, 20 high, area 540 high, tip 24 high: below gives y 522, whose
    // bottom is 546, past 540; above gives 474, which is not negative, so the tip flips.
    if (y + height > area.height && at.y - kGap - height >= 0.0)
        y = at.y - kGap - height;
    y = std::clamp(y, 0.0, std::max(0.0, area.height - height));
    // The tip lines up with the owner's left edge, then is shifted to stay inside the area.
    const double x = std::clamp(at.x, 0.0, std::max(0.0, area.width - width));
    const RectT<double> ownerClient = owner->GetClientRect();
    layout->xPosition = LLayoutDescriptor::Position{};
    layout->yPosition = LLayoutDescriptor::Position{};
    // The layout is relative to the owner's client origin, so the window coordinates are converted
    // back.
    layout->xPosition.abs = x - at.x - ownerClient.x;
    layout->yPosition.abs = y - at.y - ownerClient.y;
    layout->xSize = LLayoutDescriptor::Size{};
    layout->ySize = LLayoutDescriptor::Size{};
    layout->xSize.abs = width;
    layout->ySize.abs = height;
    // Limits are cleared so they cannot override the absolute size.
    layout->xMin = LLayoutDescriptor::Limit{};
    layout->yMin = LLayoutDescriptor::Limit{};
    layout->xMax = LLayoutDescriptor::Limit{};
    layout->yMax = LLayoutDescriptor::Limit{};
    // Not clipped to the owner, and a z order of 1001 keeps it above siblings with lower orders.
    layout->clipToParent = false;
    layout->zOrder = 1001;
    owner->GetChildren().Invalidate();
    Layout();
    Invalidate();
}

} // namespace Oryx
