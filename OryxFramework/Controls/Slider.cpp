// LSlider: the thumb, its track, dragging, paging and keys.
#include "Controls/Slider.h"

#include "ControlBase/ControlFactory.h"
#include "Controls/Button.h"
#include "ObjectBase/Notification.h"
#include "ObjectBase/NotificationParams.h"

#include <algorithm>
#include <cmath>

namespace Oryx {

LSlider::LSlider(const RCPtr<LControl>& parent, const String& name) : LPanel(parent, name) {}

LSlider::~LSlider() {
    if (m_handler)
        m_handler->DetachOwner();
}

void LSlider::Destroy() {
    if (m_handler) {
        m_handler->DetachOwner();
        m_handler.Reset();
    }
    // Destroy drops the thumb and the marker references along with the handler.
    m_thumb.Reset();
    m_thumbStart.Reset();
    m_thumbEnd.Reset();
    LPanel::Destroy();
}

void LSlider::OnCreateComplete() {
    // The panel is completed first; the thumb is then built from the "thumbStart" marker.
    LPanel::OnCreateComplete();
    m_handler = RCPtr<LNotificationHandler<LSlider>>(new LNotificationHandler<LSlider>(this));
    m_thumbStart = FindChild(String(u"thumbStart"));
    m_thumbEnd = FindChild(String(u"thumbEnd"));
    // The markers only mark the track's ends.
    for (const RCPtr<LControl>& marker : {m_thumbStart, m_thumbEnd}) {
        if (marker) {
            marker->SetVisible(false);
            marker->SetNotFocusable(true);
        }
    }
    LControlFactory* factory = GetFactory();
    // The thumb is a new control with the same class, skin and parameters as "thumbStart", named
    // "thumb" and parented to this slider. Its layout is a clone, so resetting the positions and
    // visibility leaves the marker's own layout untouched.
    if (m_thumbStart && m_thumbStart->GetDescriptor() && factory != nullptr) {
        const RCPtr<LControlDescriptor>& source = m_thumbStart->GetDescriptor();
        RCPtr<LControlDescriptor> descriptor(new LControlDescriptor());
        descriptor->className = source->className;
        descriptor->name = String(u"thumb");
        descriptor->parent = source->parent;
        descriptor->skin = source->skin;
        descriptor->createParameters = source->createParameters;
        descriptor->layout = source->layout ? source->layout->Clone() : RCPtr<LLayoutDescriptor>(new LLayoutDescriptor());
        descriptor->layout->xPosition = LLayoutDescriptor::Position{};
        descriptor->layout->yPosition = LLayoutDescriptor::Position{};
        descriptor->layout->visible = true;
        const RCPtr<IControlFactoryTarget> created = factory->CreateControl(descriptor, RCPtr<IControlFactoryTarget>(this));
        // A created object that is not an LControl leaves m_thumb empty, and the thumb features
        // below stay off.
        m_thumb = RCPtr<LControl>(created ? dynamic_cast<LControl*>(created.Get()) : nullptr);
    }
    // A press records the grab, the drag-condition change starts and ends the drag, moves set the
    // value while dragging, and a click focuses the slider.
    if (auto* thumb = dynamic_cast<LButton*>(m_thumb.Get())) {
        thumb->SetDragHandle(true);
        // The slider takes the focus and the keys; the thumb is no tab stop.
        thumb->SetNotFocusable(true);
        m_handler->Register(thumb, u"NID_MOUSE_MOVE", &LSlider::OnThumbMove);
        m_handler->Register(thumb, u"NID_LEFT_CLICK", &LSlider::OnThumbClick);
        m_handler->Register(thumb, u"NID_MOUSE_DOWN", &LSlider::OnThumbDown);
        m_handler->Register(thumb, u"NID_LEFT_DRAG_CONDITION_CHANGE", &LSlider::OnThumbDrag);
    }
    PlaceThumb();
}

void LSlider::SetSquareLaw(bool on) {
    m_squareLaw = on;
    PlaceThumb();
}

// The track runs from the top-left corner of "thumbStart" to that of "thumbEnd"; the thumb's
// top-left corner is placed along it.
bool LSlider::Track(PointD& start, PointD& end) const {
    if (!m_thumbStart || !m_thumbEnd)
        return false;
    const RectT<double> a = m_thumbStart->GetBounds();
    const RectT<double> b = m_thumbEnd->GetBounds();
    start = {a.x, a.y};
    end = {b.x, b.y};
    return true;
}

// Without markers the current value is kept; a zero-length or NaN-length track gives 0.
double LSlider::ValueAt(PointD corner) const {
    PointD start;
    PointD end;
    if (!Track(start, end))
        return GetValue();
    const double dx = end.x - start.x;
    const double dy = end.y - start.y;
    const double length = std::hypot(dx, dy);
    if (!(length > 0.0))
        return 0.0;
    // The pointer's distance along the track (projected, so that a pointer
    // before the start gives 0 rather than a positive distance).
    const double along = ((corner.x - start.x) * dx + (corner.y - start.y) * dy) / length;
    const double fraction = std::clamp(along / length, 0.0, 1.0);
    return m_squareLaw ? fraction * fraction : fraction;
}

PointD LSlider::CornerFor(double value) const {
    PointD start;
    PointD end;
    if (!Track(start, end))
        return {};
    const double v = std::clamp(value, 0.0, 1.0);
    // The square root undoes ValueAt's square, so value 0.25 under the square law sits at the
    // track's midpoint and the two methods round-trip.
    const double fraction = m_squareLaw ? std::sqrt(v) : v;
    return {start.x + (end.x - start.x) * fraction, start.y + (end.y - start.y) * fraction};
}

void LSlider::PlaceThumb() {
    if (!m_thumb || !m_thumb->GetLayout() || m_placing)
        return;
    m_placing = true;
    const PointD corner = CornerFor(GetValue());
    LLayoutDescriptor& layout = *m_thumb->GetLayout();
    // Both positions are reset and set to the corner rounded to whole pixels.
    layout.xPosition = LLayoutDescriptor::Position{};
    layout.yPosition = LLayoutDescriptor::Position{};
    layout.xPosition.abs = std::round(corner.x);
    layout.yPosition.abs = std::round(corner.y);
    m_thumb->Layout();
    m_placing = false;
}

void LSlider::OnValueChanged() {
    LPanel::OnValueChanged();
    PlaceThumb();
}

void LSlider::OnBoundsChanged() {
    LPanel::OnBoundsChanged();
    PlaceThumb();
}

ORYXRESULT LSlider::OnThumbDrag(LNotificationDistributor*, LNotification* notification) {
    const auto* param = notification != nullptr ? notification->GetParamAs<LConditionsParam>() : nullptr;
    if (param == nullptr || !m_thumb)
        return S_FALSE;
    const bool dragging = (param->conditions & kLeftDrag) != 0;
    // Only transitions count: entering the drag starts it and leaving it ends it, and repeated
    // reports of the same state do nothing.
    if (dragging && !m_dragging) {
        m_dragging = true;
        // The grab point is where the press was (the drag starts a few
        // pixels later); without a press seen, where the drag started.
        if (!m_pressSeen) {
            const PointD at = m_thumb->GetWindowPosition();
            m_grab = {param->x - at.x, param->y - at.y};
        }
        m_pressSeen = false;
        // The start value is saved to compare against at the end, and NID_VALUE_CHANGE_CAPTURE is
        // sent both when the drag starts and when it ends.
        m_dragStartValue = GetValue();
        Send(u"NID_VALUE_CHANGE_CAPTURE");
    } else if (!dragging && m_dragging) {
        m_dragging = false;
        const double before = m_dragStartValue;
        m_dragStartValue = -1.0;
        // One NID_VALUE_CHANGE is sent at the end, and only if a saved start in 0..1 differs from
        // the final value; -1 marks that no drag is in progress.
        if (before >= 0.0 && before <= 1.0 && GetValue() != before)
            Send(u"NID_VALUE_CHANGE", CreateValueParam(GetValue(), GetScaledValue(GetValue())));
        // The thumb snaps back onto the position for the final value.
        PlaceThumb();
        Send(u"NID_VALUE_CHANGE_CAPTURE");
    }
    return S_OK;
}

ORYXRESULT LSlider::OnThumbMove(LNotificationDistributor*, LNotification* notification) {
    const auto* move = notification != nullptr ? notification->GetParamAs<LPointWithModifiersParam>() : nullptr;
    if (move == nullptr || !m_dragging)
        return S_FALSE;
    const PointD origin = GetWindowPosition();
    const RectT<double> client = GetClientRect();
    // The corner is the pointer less the grab, moved from window coordinates to the slider's
    // client area, and becomes the candidate thumb corner for ValueAt.
    const PointD corner{move->x - m_grab.x - origin.x - client.x, move->y - m_grab.y - origin.y - client.y};
    SetValue(ValueAt(corner));
    return S_OK;
}

ORYXRESULT LSlider::OnThumbDown(LNotificationDistributor*, LNotification* notification) {
    const auto* press = notification != nullptr ? notification->GetParamAs<LMouseButtonParam>() : nullptr;
    if (press == nullptr || press->button != 1 || !m_thumb)
        return S_FALSE;
    const PointD at = m_thumb->GetWindowPosition();
    // The grab from the press is kept: m_pressSeen tells OnThumbDrag not to replace it with the
    // later drag-start point.
    m_grab = {press->x - at.x, press->y - at.y};
    m_pressSeen = true;
    return S_OK;
}

ORYXRESULT LSlider::OnThumbClick(LNotificationDistributor*, LNotification*) {
    // The thumb is not focusable, so a click on it focuses the slider instead.
    SetFocus();
    return S_OK;
}

void LSlider::OnLeftDown(LMouseButtonParam* param) {
    LPanel::OnLeftDown(param);
    if (param == nullptr || !m_thumb)
        return;
    // A press on the track beside the thumb: one page towards the press.
    const PointD origin = GetWindowPosition();
    const RectT<double> client = GetClientRect();
    const RectT<double> thumb = m_thumb->GetBounds();
    // Half the thumb size is subtracted so that the thumb's centre, not its corner, is compared
    // with the press.
    const PointD press{param->x - origin.x - client.x - thumb.width / 2, param->y - origin.y - client.y - thumb.height / 2};
    const double target = ValueAt(press);
    const double current = GetValue();
    // A press at the current value does nothing. Otherwise the value moves at most one page toward
    // the press: value 0.2, page step 0.1 and target 0.7 give 0.3.
    if (std::fabs(target - current) < 1e-9)
        return;
    SetValue(target > current ? std::min(target, current + m_pageStep) : std::max(target, current - m_pageStep));
}

void LSlider::StepValue(int direction) {
    // With minimum 0 and maximum 10 and value 0.33, the scaled 3.3 rounds to 3, becomes 4 and is
    // normalized back. When maximum is below minimum the sign of the step is flipped. An empty
    // range steps the normalized value by 0.01.
    const double minimum = GetMinimum();
    const double maximum = GetMaximum();
    if (maximum != minimum) {
        const double scaled = std::round(GetScaledValue(GetValue())) + direction * (maximum > minimum ? 1.0 : -1.0);
        SetValue(GetNormalizedValue(scaled));
    } else {
        SetValue(GetValue() + direction * 0.01);
    }
}

ORYXRESULT LSlider::OnKey(LKeyParam* key) {
    // Arrow keys are taken on both key-down and key-up; the release ends a run.
    if (key != nullptr && key->GetCharacter() == 0 && !key->IsAlt() && !key->IsCtrl()) {
        const std::uint32_t vk = key->GetVirtualKey();
        if (vk >= kLeft && vk <= kDown) {
            if (!key->IsKeyDown()) {
                // A held arrow sends NID_VALUE_CHANGE_KEY_DOWN once at the run's start and
                // NID_VALUE_CHANGE_KEY_UP once at release, with each repeat only stepping. Up and
                // Right increase, Left and Down decrease.
                if (m_keyRun) {
                    m_keyRun = false;
                    Send(u"NID_VALUE_CHANGE_KEY_UP");
                }
                return S_OK;
            }
            if (!m_keyRun) {
                m_keyRun = true;
                Send(u"NID_VALUE_CHANGE_KEY_DOWN");
            }
            StepValue(vk == kUp || vk == kRight ? 1 : -1);
            return S_OK;
        }
        // Page Up / Page Down: one page step.
        if (key->IsKeyDown() && (vk == 0x21 || vk == 0x22)) {
            SetValue(GetValue() + (vk == 0x21 ? m_pageStep : -m_pageStep));
            return S_OK;
        }
    }
    // Other keys, such as Tab, go to the panel's focus movement.
    return LPanel::OnKey(key);
}

} // namespace Oryx
