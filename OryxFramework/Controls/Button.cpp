// LButton: look selection, toggles and radio groups, simulated clicks and
// auto repeat.
#include "Controls/Button.h"

#include "ObjectBase/Notification.h"
#include "ObjectBase/NotificationParams.h"
#include "Utilities/Storage/Exception.h"

namespace Oryx {

LButton::LButton(const RCPtr<LControl>& parent, const String& name) : LControl(parent, name) {}

// Leaves the idle-tick list so TickAll cannot call into a destroyed button, and detaches the
// notification handler from it.
LButton::~LButton() {
    LIdleTicks::Remove(this);
    if (m_handler)
        m_handler->DetachOwner();
}

// All timed state is cleared and m_ticking reset together with leaving the list, so a later
// UpdateTicking compares against the true membership.
void LButton::Destroy() {
    LIdleTicks::Remove(this);
    m_ticking = false;
    m_repeatActive = false;
    m_simulatedClickPending = false;
    if (m_handler) {
        m_handler->DetachOwner();
        m_handler.Reset();
    }
    LControl::Destroy();
}

ORYXRESULT LButton::Initialize() {
    const ORYXRESULT result = LControl::Initialize();
    if (Failed(result))
        return result;
    // The handler is created only once and reused on later calls; it routes "NID_SIMULATE_CLICK"
    // to OnSimulateClick.
    if (!m_handler)
        m_handler = RCPtr<LNotificationHandler<LButton>>(new LNotificationHandler<LButton>(this));
    ORYX_CHECK_RESULT(m_handler->Register(this, u"NID_SIMULATE_CLICK", &LButton::OnSimulateClick),
                      "Oryx::LButton::Initialize");
    if (const RCPtr<LControlDescriptor> descriptor = GetDescriptor()) {
        // Exact, case-sensitive: "True" does not switch the flag on.
        const String* autoValue = descriptor->GetCreateParameter(String(u"AUTO_VALUE_SET"));
        m_autoValueSet = autoValue != nullptr && autoValue->Equals(u"true");
        const String* radio = descriptor->GetCreateParameter(String(u"IS_RADIO"));
        m_radio = radio != nullptr && radio->Equals(u"true");
    }
    return result;
}

void LButton::OnCreateComplete() { UpdateLook(); }

void LButton::SetPassive(bool on) {
    m_passive = on;
    SetHitTestTransparent(on);
}

// Returns -1 while passive or during a simulated click, so UpdateLook keeps the current look, in
// the latter case the pressed look set by SimulateClick. A hold counts as pressed (2) only while
// hovering or as a drag handle; hold or hover alone gives 1. Example: on, hovered and focused
// gives 1 + 7 + 3 = 11.
std::int32_t LButton::ComputeLookIndex() const {
    if (m_passive || m_simulatedClickPending)
        return -1;
    const bool on = IsOn();
    if (!IsEnabled())
        return on ? 13 : 6;
    const std::uint32_t conditions = GetConditions();
    const bool held = (conditions & (kLeftDown | kLeftDrag)) != 0;
    const bool over = (conditions & kHover) != 0;
    std::int32_t state = 0;
    if (held && (over || m_dragHandle))
        state = 2;
    else if (held || over)
        state = 1;
    return state + (on ? 7 : 0) + (HasFocus() ? 3 : 0);
}

void LButton::UpdateLook() {
    const std::int32_t index = ComputeLookIndex();
    // Indices the look list cannot hold and the look already shown are skipped, so invalidation
    // happens only on a real change.
    if (index < 0 || index >= GetLookCount() || index == GetCurrentLookIndex())
        return;
    SetLookIndex(index);
    Invalidate();
}

void LButton::OnConditionsChanged(LConditionsParam* param) {
    LControl::OnConditionsChanged(param);
    const std::uint32_t held = kLeftDown | kLeftDrag;
    // Auto repeat ends when the hold bits changed and none of them remains set.
    if (m_repeatActive && param != nullptr && (param->changed & held) != 0 && (param->conditions & held) == 0)
        EndRepeat();
    UpdateLook();
}

void LButton::OnValueChanged() {
    LControl::OnValueChanged();
    // Turning a radio button on turns off every other radio sibling that is an LButton; they do
    // not cascade, as each is then off.
    if (m_radio && IsOn()) {
        if (const RCPtr<LControl>& parent = GetParent()) {
            LControl::ChildControlList& siblings = parent->GetChildren();
            for (std::int32_t i = siblings.GetCount() - 1; i >= 0; --i) {
                const RCPtr<LControl> sibling = siblings.GetAt(i);
                auto* button = dynamic_cast<LButton*>(sibling.Get());
                if (button != nullptr && button != this && button->m_radio)
                    button->SetValue(0.0);
            }
        }
    }
    UpdateLook();
}

void LButton::OnLeftClick(LMouseButtonParam* param) {
    LControl::OnLeftClick(param);
    if (!m_autoValueSet)
        return;
    // Radio buttons always go on; other buttons toggle: a value of 0.7 counts as on and becomes 0,
    // one of 0.2 becomes 1.
    SetValue(!m_radio && IsOn() ? 0.0 : 1.0);
}

void LButton::OnLeftDown(LMouseButtonParam* param) {
    LControl::OnLeftDown(param);
    // The first repeat notification goes out at once on the press; later ones come from OnIdleTick
    // after the delay and then once per interval.
    if (!m_autoRepeat || m_repeatActive || !IsEnabled())
        return;
    m_repeatActive = true;
    m_repeatCountdown = m_repeatDelay;
    m_lastRepeatCheck = LApplicationClock::Now();
    UpdateTicking();
    Send(u"NID_BUTTON_AUTOREPEAT");
}

void LButton::EndRepeat() {
    m_repeatActive = false;
    UpdateTicking();
}

ORYXRESULT LButton::OnKey(LKeyParam* key) {
    // Enter or Space without Alt or Ctrl is reported handled even on a disabled button, so it
    // never reaches LControl::OnKey.
    if (key != nullptr && key->IsKeyDown() && !key->IsAlt() && !key->IsCtrl() &&
        (key->keyCode == kEnterKey || key->keyCode == kSpaceKey)) {
        if (IsEnabled())
            SimulateClick();
        return S_OK;
    }
    return LControl::OnKey(key);
}

ORYXRESULT LButton::OnSimulateClick(LNotificationDistributor*, LNotification*) {
    if (IsEnabled())
        SimulateClick();
    return S_OK;
}

void LButton::DeliverClick() {
    // Holds a reference to the button so a click handler that drops its own cannot free it
    // mid-call.
    const RCPtr<LControl> self(this);
    if (m_autoRepeat)
        Send(u"NID_BUTTON_AUTOREPEAT");
    // A left click at the pointer: the centre of the button in window terms.
    const PointD origin = GetWindowPosition();
    const RectT<double> bounds = GetBounds();
    // Example: a button at window position (100, 40), 60 by 20 in size, is clicked at (130, 50);
    // halves are truncated.
    const RCPtr<LMouseButtonParam> click =
        CreateMouseButtonParam(static_cast<std::int32_t>(origin.x + bounds.width / 2),
                               static_cast<std::int32_t>(origin.y + bounds.height / 2), 0, 1, 0, 0);
    OnClick(click.Get());
}

void LButton::SimulateClick() {
    const RCPtr<LControl> self(this);
    // A second simulated click during the hold delivers the first at once and restarts the hold,
    // so no click is lost.
    if (m_simulatedClickPending) {
        m_simulatedClickPending = false;
        DeliverClick();
    }
    m_simulatedClickPending = true;
    m_simulatedClickStart = LApplicationClock::Now();
    if (IRootWindow* window = FindRootWindow())
        window->SetCaptureControl(this);
    // The pressed look without the focus offset: 2 when off, 9 (2 + 7) when on.
    const std::int32_t pressed = IsOn() ? 9 : 2;
    if (pressed < GetLookCount())
        SetLookIndex(pressed);
    Invalidate();
    UpdateTicking();
}

void LButton::OnIdleTick(double now) {
    const RCPtr<LControl> self(this);
    // After the hold, capture is released only if the real left button is not also held; the look
    // is recomputed before the click, since ComputeLookIndex returned -1 while the click was
    // pending.
    if (m_simulatedClickPending && now - m_simulatedClickStart >= kSimulatedClickHold) {
        m_simulatedClickPending = false;
        const std::uint32_t conditions = GetConditions();
        if ((conditions & (kLeftDown | kLeftDrag)) == 0) {
            if (IRootWindow* window = FindRootWindow())
                window->ReleaseCaptureControl(this);
        }
        UpdateLook();
        DeliverClick();
    }
    if (m_repeatActive) {
        if ((GetConditions() & kHover) != 0 && IsEnabled()) {
            // Example: with delay 0.3 and ticks 0.1 apart while hovered, the countdown goes 0.2,
            // 0.1, 0.0 and the third tick sends the notification and restarts it at the interval;
            // any overshoot below zero is dropped.
            m_repeatCountdown -= now - m_lastRepeatCheck;
            if (m_repeatCountdown <= 0.0) {
                m_repeatCountdown = m_repeatInterval;
                Send(u"NID_BUTTON_AUTOREPEAT");
            }
        }
        // Outside the button only the check time moves: the countdown pauses.
        m_lastRepeatCheck = now;
    }
    UpdateTicking();
}

// m_ticking mirrors membership of the tick list, so Add and Remove run only on transitions.
void LButton::UpdateTicking() {
    const bool want = m_repeatActive || m_simulatedClickPending;
    if (want == m_ticking)
        return;
    m_ticking = want;
    if (want)
        LIdleTicks::Add(this);
    else
        LIdleTicks::Remove(this);
}

} // namespace Oryx
