#pragma once
// LComboSlider ("Framework.ComboSlider"): a drop-down that holds a slider.
// Its child panel (class "Framework.ComboSlider.DropDownPanel") holds the
// "slider"; the panel is hidden until the drop-down opens and is then
// drawn over everything below the combo slider. The combo slider shows
// the slider's scaled value with "%0.0f" as its label and takes it as its
// own value (sending the base's "NID_VALUE_CHANGE"). A press opens a
// closed drop-down and closes an open one; Down or Return open it (the
// slider then has the focus and its keys), Escape closes it and gives the
// focus back, as does a press on the combo slider.
//
// Thread rule: user-interface thread only.
#include "Controls/ComboBox.h"

namespace Oryx {

class LSlider;

class LComboSlider : public LDropDownControl {
public:
    LComboSlider(const RCPtr<LControl>& parent, const String& name);
    ~LComboSlider() override;
    static RCPtr<IControlFactoryTarget>& Create(RCPtr<IControlFactoryTarget>& result,
                                                const RCPtr<IControlFactoryTarget>& parent,
                                                const RCPtr<LControlDescriptor>& descriptor) {
        return CreateT<LComboSlider>(result, parent, descriptor);
    }
    void OnCreateComplete() override;
    ORYXRESULT OnKey(LKeyParam* key) override;
    void Destroy() override;

    bool IsDropDownOpen() const override;
    ORYXRESULT SetDropDownOpen(bool open) override;
    LSlider* GetSlider() const noexcept;

protected:
    void OnLeftDown(LMouseButtonParam* param) override;
    void PaintContent(LRenderer& renderer, const RectT<long>& dirty) override { DrawLabel(renderer, dirty); }

private:
    ORYXRESULT OnSliderValue(LNotificationDistributor* sender, LNotification* notification);
    void ShowValue();

    RCPtr<LNotificationHandler<LComboSlider>> m_sliderHandler;
    RCPtr<LControl> m_panel;
    RCPtr<LControl> m_slider;
};

} // namespace Oryx
