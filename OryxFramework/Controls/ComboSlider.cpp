// LComboSlider: the drop-down slider and the value it shows.
#include "Controls/ComboSlider.h"

#include "Controls/NumericUpDown.h"
#include "Controls/Slider.h"

namespace Oryx {

LComboSlider::LComboSlider(const RCPtr<LControl>& parent, const String& name) : LDropDownControl(parent, name) {}

LComboSlider::~LComboSlider() {
    if (m_sliderHandler)
        m_sliderHandler->DetachOwner();
}

void LComboSlider::Destroy() {
    if (m_sliderHandler) {
        m_sliderHandler->DetachOwner();
        m_sliderHandler.Reset();
    }
    m_panel.Reset();
    m_slider.Reset();
    LDropDownControl::Destroy();
}

LSlider* LComboSlider::GetSlider() const noexcept { return dynamic_cast<LSlider*>(m_slider.Get()); }

void LComboSlider::OnCreateComplete() {
    LDropDownControl::OnCreateComplete();
    // The slider sits in the drop-down panel (or directly in the control).
    m_slider = FindChild(String(u"slider"));
    // Only direct children are searched. The first one holding a "slider" supplies it and becomes
    // the panel.
    for (std::int32_t i = 0; !m_slider && i < GetChildren().GetCount(); ++i) {
        const RCPtr<LControl>& child = GetChildren().GetAt(i);
        if (RCPtr<LControl> slider = child->FindChild(String(u"slider"))) {
            m_slider = slider;
            m_panel = child;
        }
    }
    if (!m_slider)
        return;
    // With the slider directly under the control, the slider itself is shown and hidden as the
    // drop-down.
    if (!m_panel)
        m_panel = m_slider;
    m_panel->SetVisible(false);
    if (m_panel->GetLayout()) {
        // Unclipped, the panel can draw outside the combo slider's bounds.
        m_panel->GetLayout()->clipToParent = false;
        GetChildren().Invalidate();
    }
    m_sliderHandler = RCPtr<LNotificationHandler<LComboSlider>>(new LNotificationHandler<LComboSlider>(this));
    m_sliderHandler->Register(m_slider.Get(), u"NID_VALUE_CHANGE", &LComboSlider::OnSliderValue);
    ShowValue();
}

void LComboSlider::ShowValue() {
    if (!m_slider)
        return;
    // Range, scale and value are mirrored from the slider, so the combo's own value follows it.
    const double scaled = m_slider->GetScaledValue(m_slider->GetValue());
    SetValueRange(m_slider->GetMinimum(), m_slider->GetMaximum(), m_slider->GetScale());
    SetValue(m_slider->GetValue());
    const String text = LNumericUpDown::Format(scaled);
    // The label is reset and redrawn only when the formatted text changes. With the "%0.0f"
    // format, 41.6 and 42.4 both show "42".
    if (text != GetLabel()) {
        SetLabel(text);
        Invalidate();
    }
}

ORYXRESULT LComboSlider::OnSliderValue(LNotificationDistributor*, LNotification*) {
    ShowValue();
    return S_OK;
}

bool LComboSlider::IsDropDownOpen() const { return m_panel && m_panel->IsVisible(); }

ORYXRESULT LComboSlider::SetDropDownOpen(bool open) {
    if (!m_panel)
        return E_FAIL;
    // Asking for the current state does nothing, so "NID_DROPDOWN_OPENING" is not sent twice.
    if (open == IsDropDownOpen())
        return S_OK;
    if (open)
        Send(u"NID_DROPDOWN_OPENING");
    // The focus comes back before the slider goes out of sight.
    if (!open && ContainsFocus())
        SetFocus();
    m_panel->SetVisible(open);
    // m_slider is set whenever m_panel is, so this call has a target.
    if (open)
        m_slider->SetFocus();
    Invalidate();
    return S_OK;
}

void LComboSlider::OnLeftDown(LMouseButtonParam* param) {
    LDropDownControl::OnLeftDown(param);
    SetDropDownOpen(!IsDropDownOpen());
}

ORYXRESULT LComboSlider::OnKey(LKeyParam* key) {
    if (key != nullptr && key->IsKeyDown() && key->GetCharacter() == 0 && !key->IsAlt() && !key->IsCtrl()) {
        const std::uint32_t vk = key->GetVirtualKey();
        if (!IsDropDownOpen() && (vk == 0x28 || vk == 0x0D)) {
            SetDropDownOpen(true);
            return S_OK;
        }
        // Return opens a closed drop-down and closes an open one. Escape only closes, and Shift is
        // allowed.
        if (IsDropDownOpen() && (vk == 0x1B || vk == 0x0D)) {
            SetDropDownOpen(false);
            return S_OK;
        }
    }
    return LDropDownControl::OnKey(key);
}

} // namespace Oryx
