// LKnob: create parameters, gestures and keys.
#include "Controls/Knob.h"

#include "Controls/StateLook.h"
#include "ObjectBase/NotificationParams.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>

namespace Oryx {

namespace {
// strtol and strtod need narrow text, so the UTF-16 parameter is passed through UTF-8.
std::string Narrow(const String& text) { return text.ToUTF8().ToStd(); }
} // namespace

LKnob::LKnob(const RCPtr<LControl>& parent, const String& name) : LControl(parent, name) {}

double LKnob::ToRadians(double degrees) { return degrees * std::numbers::pi / 180.0; }

ORYXRESULT LKnob::Initialize() {
    const ORYXRESULT result = LControl::Initialize();
    if (Failed(result))
        return result;
    double start = 0.0;
    double end = 0.0;
    double fine = 0.0;
    if (const RCPtr<LControlDescriptor> descriptor = GetDescriptor()) {
        // Text that cannot be parsed gives 0, and a range of 0 or less later falls back to
        // kDefaultFullRange.
        if (const String* text = descriptor->GetCreateParameter(String(u"LINEAR_GESTURE_FULL_RANGE")))
            m_fullRange = static_cast<std::int32_t>(std::strtol(Narrow(*text).c_str(), nullptr, 10));
        if (const String* text = descriptor->GetCreateParameter(String(u"RADIAL_GESTURE_START_ANGLE")))
            start = std::strtod(Narrow(*text).c_str(), nullptr);
        if (const String* text = descriptor->GetCreateParameter(String(u"RADIAL_GESTURE_END_ANGLE")))
            end = std::strtod(Narrow(*text).c_str(), nullptr);
        if (const String* text = descriptor->GetCreateParameter(String(u"FINE_ADJUST_MULTIPLIER")))
            fine = std::strtod(Narrow(*text).c_str(), nullptr);
    }
    // Either angle being non-zero switches on radial mode, for example start -135 and end 135.
    m_radial = start != 0.0 || end != 0.0;
    m_startAngle = ToRadians(start);
    m_endAngle = ToRadians(end);
    // Zero, NaN or infinity gives the default of 0.25. Any other value is kept as it is, including
    // a negative one.
    m_fineAdjust = fine != 0.0 && std::isfinite(fine) ? fine : kDefaultFineAdjust;
    SetValueRange(0.0, 127.0, 0);
    return result;
}

void LKnob::OnLeftDown(LMouseButtonParam* param) {
    LControl::OnLeftDown(param);
    // Remembers where the press happened, because linear travel is measured from the last point
    // seen.
    m_last = {static_cast<double>(param->x), static_cast<double>(param->y)};
    m_tracking = true;
}

void LKnob::OnMouseMoved(LPointWithModifiersParam* param) {
    LControl::OnMouseMoved(param);
    // Once the button is neither down nor dragging, tracking ends, so a later move with the button
    // up does nothing.
    if ((GetConditions() & (kLeftDown | kLeftDrag)) == 0) {
        m_tracking = false;
        return;
    }
    if (!m_tracking)
        return;
    const PointD now{static_cast<double>(param->x), static_cast<double>(param->y)};
    // Equal angles would divide by zero, so they fall back to the linear gesture. The radial value
    // comes from where the pointer is, not from how far it moved, and Shift has no effect on it.
    if (m_radial && m_endAngle != m_startAngle) {
        const PointD origin = GetWindowPosition();
        const RectT<double> bounds = GetBounds();
        const double dx = now.x - (origin.x + bounds.width / 2);
        const double dy = now.y - (origin.y + bounds.height / 2);
        // At the exact centre the angle is undefined, so the value is left as it is.
        if (dx == 0.0 && dy == 0.0)
            return;
        // Clockwise from straight up.
        const double angle = std::atan2(dx, -dy);
        SetValue((angle - m_startAngle) / (m_endAngle - m_startAngle));
    } else {
        const double range = m_fullRange > 0 ? m_fullRange : kDefaultFullRange;
        // Moving right or up adds travel. With a range of 200, moving 10 px up adds 10 / 200 =
        // 0.05, and with Shift at 0.25 it adds 0.0125.
        double travel = (now.x - m_last.x) - (now.y - m_last.y);
        if ((param->modifiers & kMouseShift) != 0)
            travel *= m_fineAdjust;
        SetValue(GetValue() + travel / range);
    }
    // Updated after each move, so travel is counted step by step and not from the press point.
    m_last = now;
}

ORYXRESULT LKnob::OnKey(LKeyParam* key) {
    // Handles only plain navigation keys, with no character and no Alt or Ctrl. Any other key goes
    // to the base class.
    if (key != nullptr && key->IsKeyDown() && key->GetCharacter() == 0 && !key->IsAlt() && !key->IsCtrl()) {
        // One step of the 0..127 range, as a fraction of the whole range.
        const double unit = 1.0 / 127.0;
        switch (key->GetVirtualKey()) {
        // Windows virtual keys: Up and Right raise the value, Left and Down lower it, and Page Up
        // and Page Down move it by a tenth.
        case 0x26:
        case 0x27:
            SetValue(GetValue() + unit);
            return S_OK;
        case 0x25:
        case 0x28:
            SetValue(GetValue() - unit);
            return S_OK;
        case 0x21:
            SetValue(GetValue() + 0.1);
            return S_OK;
        case 0x22:
            SetValue(GetValue() - 0.1);
            return S_OK;
        default:
            break;
        }
    }
    return LControl::OnKey(key);
}

void LKnob::OnConditionsChanged(LConditionsParam* param) {
    LControl::OnConditionsChanged(param);
    // Runs after the base has recorded the new conditions, so the look reflects them.
    UpdateStateLook(*this);
}

} // namespace Oryx
