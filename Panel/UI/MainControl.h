#pragma once
// LMainControl ("ControlPanel.MainControl"): the top control of the
// window and the root of the view-side module tree. It holds the device
// view "viewDevice" and is the only view that sends values to the engine:
// it receives every changed parameter as "NID_PARAM_MODULE_STATE_CHANGE"
// from the notification center "application", hands it down the view tree
// with SetParamValueLocal, and sends the user's changes (ParamValueChanged)
// with the engine's SetParamValue, except while a value from the engine is
// being applied, so that what came from the engine (and what the views show
// because of it) is never sent back.
//
// Thread rule: user-interface thread only. Notifications arrive through the
// center's queue on that thread.
#include "ControlBase/Control.h"
#include "Engine/ModuleInterfaces.h"
#include "ObjectBase/NotificationHandler.h"

#include <cstdint>

class LDeviceView;

class LMainControl : public Oryx::LControl, public IRootModule {
public:
    LMainControl(const Oryx::RCPtr<Oryx::LControl>& parent, const Oryx::String& name);
    ~LMainControl() override;

    static Oryx::RCPtr<Oryx::IControlFactoryTarget>& Create(Oryx::RCPtr<Oryx::IControlFactoryTarget>& result,
                                                            const Oryx::RCPtr<Oryx::IControlFactoryTarget>& parent,
                                                            const Oryx::RCPtr<Oryx::LControlDescriptor>& descriptor);

    // Finds "viewDevice", registers for the engine's changes, wires the view
    // tree from ID 0 and asks the engine for the attached state and IDs 0
    // to 10. Returns E_FAIL without a device view (the creation goes on).
    Oryx::ORYXRESULT Initialize() override;
    // The status of the last Initialize as the class defines it (creation
    // itself never fails on it).
    Oryx::ORYXRESULT GetInitializeStatus() const noexcept { return m_initializeStatus; }
    void Destroy() override;

    // IRootModule: a user change. Not sent while an engine value is being
    // applied (its echoes); otherwise the engine's SetParamValue. When the engine refuses the
    // change, its current value is applied to the views again, so that they
    // keep showing what the device has.
    Oryx::ORYXRESULT ParamValueChanged(std::int32_t paramID, const Oryx::Variant& value) override;
    Oryx::RCPtr<IDevice> GetDevice() const override;

    // The ID of the value being applied from the engine; -1 when none.
    std::int32_t GetApplyingParamID() const noexcept { return m_applyingID; }

    // Applies one engine change (the handler of
    // "NID_PARAM_MODULE_STATE_CHANGE"): the attached state goes to the
    // device view (an empty one means the device interface library is
    // missing: one error box, then "NID_APP_EXIT_REQ"); other values to the
    // module that owns their ID. Empty values are dropped. Returns 1.
    Oryx::ORYXRESULT ApplyEngineValue(std::int32_t paramID, const Oryx::Variant& value);

private:
    Oryx::ORYXRESULT InitializeMainControl();
    Oryx::ORYXRESULT OnParamModuleStateChange(Oryx::LNotificationDistributor* sender,
                                              Oryx::LNotification* notification);
    void ShowConfigurationErrorAndExit();

    Oryx::RCPtr<Oryx::LNotificationHandler<LMainControl>> m_handler;
    Oryx::RCPtr<LDeviceView> m_deviceView;
    std::int32_t m_applyingID = -1;
    Oryx::ORYXRESULT m_initializeStatus = Oryx::S_OK;
    // The configuration error is shown once, however many empty attached
    // states arrive.
    bool m_configurationErrorShown = false;
};
