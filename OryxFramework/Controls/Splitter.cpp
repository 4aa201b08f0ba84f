// LSplitterBase: moving the bar between its two neighbours.
#include "Controls/Splitter.h"

#include "Controls/StateLook.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace Oryx {

LSplitterBase::LSplitterBase(const RCPtr<LControl>& parent, const String& name, bool vertical)
    : LControl(parent, name), m_vertical(vertical) {}

ORYXRESULT LSplitterBase::Initialize() {
    const ORYXRESULT result = LControl::Initialize();
    if (Failed(result))
        return result;
    if (const RCPtr<LControlDescriptor> descriptor = GetDescriptor()) {
        if (const String* text = descriptor->GetCreateParameter(String(u"MIN_AREA"))) {
            const double value = std::strtod(text->ToUTF8().ToStd().c_str(), nullptr);
            // MIN_AREA is read as a decimal number. A value below 0, one at or above 1e6, or NaN
            // (which fails both tests) leaves kDefaultMinArea in place.
            if (value >= 0.0 && value < 1e6)
                m_minArea = value;
        }
    }
    return result;
}

bool LSplitterBase::Neighbours(RCPtr<LControl>& first, RCPtr<LControl>& second) const {
    const RCPtr<LControl>& parent = GetParent();
    if (!parent)
        return false;
    const LControl::ChildControlList& siblings = parent->GetChildren();
    const std::int32_t index = siblings.IndexOf(this);
    // The bar needs a sibling on each side. As the first child (index 0), at no index below that,
    // or as the last child, it has no pair, and callers leave it where it is.
    if (index <= 0 || index + 1 >= siblings.GetCount())
        return false;
    first = siblings.GetAt(index - 1);
    second = siblings.GetAt(index + 1);
    return true;
}

void LSplitterBase::Place(LControl& control, double start, double length) const {
    if (!control.GetLayout())
        return;
    LLayoutDescriptor& layout = *control.GetLayout();
    // Only the layout along the bar's axis is replaced: position and size become plain absolute
    // values and both limits go back to their defaults. That way no earlier relative setting or
    // limit can undo the move. The other axis keeps its layout.
    LLayoutDescriptor::Position& position = m_vertical ? layout.xPosition : layout.yPosition;
    LLayoutDescriptor::Size& size = m_vertical ? layout.xSize : layout.ySize;
    LLayoutDescriptor::Limit& minimum = m_vertical ? layout.xMin : layout.yMin;
    LLayoutDescriptor::Limit& maximum = m_vertical ? layout.xMax : layout.yMax;
    position = LLayoutDescriptor::Position{};
    position.abs = start;
    size = LLayoutDescriptor::Size{};
    size.abs = length;
    minimum = LLayoutDescriptor::Limit{};
    maximum = LLayoutDescriptor::Limit{};
    control.Layout();
}

double LSplitterBase::MoveTo(double position) {
    RCPtr<LControl> first;
    RCPtr<LControl> second;
    const RectT<double> bar = GetBounds();
    if (!Neighbours(first, second))
        return Along(bar);
    const RectT<double> a = first->GetBounds();
    const RectT<double> b = second->GetBounds();
    // The two areas and the bar share the span from the first area's start to the second area's
    // end, and each area keeps at least m_minArea. Example: first at 0 width 100, bar at 100 width
    // 4, second at 104 width 96 give low 16 and high 180. MoveTo(250) clamps to 180, so the first
    // gets width 180, the bar sits at 180, and the second starts at 184 with width 16.
    const double start = Along(a);
    const double end = Along(b) + Length(b);
    const double low = start + m_minArea;
    const double high = end - m_minArea - Length(bar);
    // A span too small for both minimums leaves everything as it was.
    if (high < low)
        return Along(bar);
    const double at = std::clamp(std::round(position), low, high);
    Place(*first, start, at - start);
    Place(*this, at, Length(bar));
    Place(*second, at + Length(bar), end - at - Length(bar));
    if (const RCPtr<LControl>& parent = GetParent())
        parent->Invalidate();
    // The value is the bar's place between the limits. In the example, 180 gives (180 - 16) / 164
    // = 1; when low equals high it is 0.
    SetValue(high > low ? (at - low) / (high - low) : 0.0);
    return at;
}

void LSplitterBase::OnLeftDown(LMouseButtonParam* param) {
    LControl::OnLeftDown(param);
    if (param != nullptr) {
        const PointD at = GetWindowPosition();
        // The offset of the press inside the bar, kept so a drag moves the bar by the pointer's
        // travel instead of snapping its edge to the pointer.
        m_grab = m_vertical ? param->x - at.x : param->y - at.y;
    }
}

void LSplitterBase::OnMouseMoved(LPointWithModifiersParam* param) {
    LControl::OnMouseMoved(param);
    if (param == nullptr || (GetConditions() & (kLeftDown | kLeftDrag)) == 0)
        return;
    // The pointer in the parent's client coordinates, less the grab offset.
    const PointD at = GetWindowPosition();
    const RectT<double> bar = GetBounds();
    const double pointer = m_vertical ? param->x - at.x + bar.x : param->y - at.y + bar.y;
    // Example: with the bar at 100 and a grab of 2, a pointer 10 pixels further along asks for
    // 108.
    MoveTo(pointer - m_grab);
}

ORYXRESULT LSplitterBase::OnKey(LKeyParam* key) {
    if (key != nullptr && key->IsKeyDown() && key->GetCharacter() == 0 && !key->IsAlt()) {
        const std::uint32_t vk = key->GetVirtualKey();
        const std::uint32_t back = m_vertical ? 0x25u : 0x26u;
        const std::uint32_t forward = m_vertical ? 0x27u : 0x28u;
        // Only the two keys of the bar's own axis move it; any other key, a key with a character,
        // or one with Alt goes to the base. A handled key is consumed even when the bar already
        // sits at a limit.
        if (vk == back || vk == forward) {
            const double step = key->IsCtrl() ? 10.0 : 1.0;
            MoveTo(Along(GetBounds()) + (vk == forward ? step : -step));
            return S_OK;
        }
    }
    return LControl::OnKey(key);
}

void LSplitterBase::OnConditionsChanged(LConditionsParam* param) {
    LControl::OnConditionsChanged(param);
    // The look slot follows hover and focus, and is chosen after the base has updated the
    // conditions.
    UpdateStateLook(*this);
}

} // namespace Oryx
