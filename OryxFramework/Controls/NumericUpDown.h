#pragma once
// LNumericUpDown ("Framework.NumericUpDown"): a whole number in a text box
// "textBox" with the auto-repeating buttons "buttonUp" and "buttonDown".
// The value is the control value over its range (0..100 unless the owner
// sets another); the box shows the scaled value with "%0.0f" and accepts
// the characters "0123456789". A confirmed text ("NID_TEXTBOX_VALIDATED")
// becomes the value, held to the range; the box then shows the value
// again, so rejected text never stays. Each "NID_BUTTON_AUTOREPEAT" of a
// button and each Up/Down key steps by one; Page Up/Down by ten.
// Value changes send the base's "NID_VALUE_CHANGE".
//
// Thread rule: user-interface thread only.
#include "Controls/Panel.h"

namespace Oryx {

class LTextBox;

class LNumericUpDown : public LPanel {
public:
    LNumericUpDown(const RCPtr<LControl>& parent, const String& name);
    ~LNumericUpDown() override;
    static RCPtr<IControlFactoryTarget>& Create(RCPtr<IControlFactoryTarget>& result,
                                                const RCPtr<IControlFactoryTarget>& parent,
                                                const RCPtr<LControlDescriptor>& descriptor) {
        return CreateT<LNumericUpDown>(result, parent, descriptor);
    }

    void OnCreateComplete() override;
    ORYXRESULT OnKey(LKeyParam* key) override;
    void Destroy() override;

    // The scaled value, whole.
    double GetNumber() const;
    void SetNumber(double number);
    void Step(int units);
    LTextBox* GetTextBox() const noexcept;
    // "%0.0f" of a number.
    static String Format(double number);

protected:
    void OnValueChanged() override;

private:
    ORYXRESULT OnValidated(LNotificationDistributor* sender, LNotification* notification);
    ORYXRESULT OnRepeat(LNotificationDistributor* sender, LNotification* notification);
    void ShowValue();

    RCPtr<LNotificationHandler<LNumericUpDown>> m_spinHandler;
    RCPtr<LControl> m_text;
    RCPtr<LControl> m_up;
    RCPtr<LControl> m_down;
};

} // namespace Oryx
