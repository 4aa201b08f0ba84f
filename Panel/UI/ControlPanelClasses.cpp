/*
 * Registers each skin class name with its Create function from a fixed table, in table order.
 */
#include "UI/ControlPanelClasses.h"

#include "UI/Common/BufferSizePanel.h"
#include "UI/Common/DriverStandardPropertiesPanel.h"
#include "UI/Common/SampleRatePanel.h"
#include "UI/DeviceView.h"
#include "UI/MainControl.h"

Oryx::ORYXRESULT RegisterControlPanelClasses(Oryx::LControlFactory& factory) {
    // Each entry pairs the name a skin uses with the static Create that builds that control.
    const struct {
        const char16_t* name;
        Oryx::CreateFunction create;
    } classes[] = {
        {u"ControlPanel.MainControl", &LMainControl::Create},
        {u"ControlPanel.Panel.DriverStandardProperties", &LDriverStandardPropertiesPanel::Create},
        {u"ControlPanel.View.Device", &LDeviceView::Create},
        {u"ControlPanel.Panel.SampleRate", &LSampleRatePanel::Create},
        {u"ControlPanel.Panel.BufferSize", &LBufferSizePanel::Create},
    };
    for (const auto& entry : classes) {
        const Oryx::ORYXRESULT result = factory.RegisterControlClass(Oryx::String(entry.name), entry.create);
        // Stops at the first failure: classes earlier in the table stay registered, and later ones
        // are not tried.
        if (Oryx::Failed(result))
            return result;
    }
    return Oryx::S_OK;
}
