// LNumericUpDown: the number, its text, the step buttons and keys.
#include "Controls/NumericUpDown.h"

#include "Controls/Button.h"
#include "Controls/TextBox.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace Oryx {

// Shows a whole number in a child text box and changes it through buttons, keys or typed text. The
// number is the base control value scaled and rounded. SetNumber turns a number back into a
// normalized control value, and ShowValue then rewrites the box from GetNumber after every change,
// whether it came from Step, validated text or OnValueChanged. The box and buttons are found only
// in OnCreateComplete.
LNumericUpDown::LNumericUpDown(const RCPtr<LControl>& parent, const String& name) : LPanel(parent, name) {}

LNumericUpDown::~LNumericUpDown() {
    if (m_spinHandler)
        m_spinHandler->DetachOwner();
}

void LNumericUpDown::Destroy() {
    if (m_spinHandler) {
        m_spinHandler->DetachOwner();
        m_spinHandler.Reset();
    }
    m_text.Reset();
    m_up.Reset();
    m_down.Reset();
    LPanel::Destroy();
}

LTextBox* LNumericUpDown::GetTextBox() const noexcept { return dynamic_cast<LTextBox*>(m_text.Get()); }

String LNumericUpDown::Format(double number) {
    char text[64];
    // "%0.0f" rounds to no decimals, so 42.6 becomes "43"; the resulting characters are copied one
    // by one into the UTF-16 text.
    std::snprintf(text, sizeof text, "%0.0f", number);
    String result;
    for (const char* c = text; *c != '\0'; ++c)
        result += static_cast<char16_t>(*c);
    return result;
}

void LNumericUpDown::OnCreateComplete() {
    LPanel::OnCreateComplete();
    // An equal minimum and maximum is treated as an unset range and replaced by 0 to 100.
    if (GetMinimum() == GetMaximum())
        SetValueRange(0.0, 100.0, 0);
    m_spinHandler = RCPtr<LNotificationHandler<LNumericUpDown>>(new LNotificationHandler<LNumericUpDown>(this));
    m_text = FindChild(String(u"textBox"));
    if (LTextBox* box = GetTextBox()) {
        box->SetAcceptedCharacters(String(u"0123456789"));
        box->SetMaxLength(15);
        m_spinHandler->Register(box, u"NID_TEXTBOX_VALIDATED", &LNumericUpDown::OnValidated);
    }
    m_up = FindChild(String(u"buttonUp"));
    m_down = FindChild(String(u"buttonDown"));
    for (const RCPtr<LControl>& control : {m_up, m_down}) {
        if (auto* button = dynamic_cast<LButton*>(control.Get())) {
            button->SetAutoRepeat(true);
            // The keys reach the box; the buttons are for the mouse.
            button->SetNotFocusable(true);
            m_spinHandler->Register(button, u"NID_BUTTON_AUTOREPEAT", &LNumericUpDown::OnRepeat);
        }
    }
    ShowValue();
}

double LNumericUpDown::GetNumber() const { return std::round(GetScaledValue(GetValue())); }

void LNumericUpDown::SetNumber(double number) {
    SetValue(GetNormalizedValue(number));
    ShowValue();
}

void LNumericUpDown::Step(int units) {
    // When the maximum is below the minimum the sign flips, so Step(1) lowers the number by one.
    const double direction = GetMaximum() >= GetMinimum() ? 1.0 : -1.0;
    SetNumber(GetNumber() + units * direction);
}

void LNumericUpDown::ShowValue() {
    if (LTextBox* box = GetTextBox()) {
        const String text = Format(GetNumber());
        // The label is set only when the text differs, so an unchanged value leaves the box alone.
        if (box->GetText() != text)
            box->SetLabel(text);
    }
}

void LNumericUpDown::OnValueChanged() {
    LPanel::OnValueChanged();
    ShowValue();
}

ORYXRESULT LNumericUpDown::OnValidated(LNotificationDistributor*, LNotification*) {
    if (LTextBox* box = GetTextBox()) {
        const std::string digits = box->GetText().ToUTF8().ToStd();
        // Empty text keeps the old value, and strtod reads the leading digits; either way,
        // ShowValue then rewrites the box from the stored value.
        if (!digits.empty())
            SetValue(GetNormalizedValue(std::strtod(digits.c_str(), nullptr)));
    }
    ShowValue();
    return S_OK;
}

ORYXRESULT LNumericUpDown::OnRepeat(LNotificationDistributor* sender, LNotification*) {
    // Senders other than the two buttons are ignored.
    if (sender == static_cast<LNotificationDistributor*>(m_up.Get()))
        Step(1);
    else if (sender == static_cast<LNotificationDistributor*>(m_down.Get()))
        Step(-1);
    return S_OK;
}

ORYXRESULT LNumericUpDown::OnKey(LKeyParam* key) {
    if (key != nullptr && key->IsKeyDown() && key->GetCharacter() == 0 && !key->IsAlt() && !key->IsCtrl()) {
        switch (key->GetVirtualKey()) {
        case kUp: Step(1); return S_OK;
        case kDown: Step(-1); return S_OK;
        case 0x21: Step(10); return S_OK;
        case 0x22: Step(-10); return S_OK;
        default: break;
        }
    }
    return LPanel::OnKey(key);
}

} // namespace Oryx
