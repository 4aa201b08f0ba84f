#include "UI/MainControl.h"

#include "Engine/RootModuleEngine.h"
#include "ObjectBase/Notification.h"
#include "ObjectBase/NotificationCenter.h"
#include "ObjectBase/NotificationCenterManager.h"
#include "UI/Common/ViewSupport.h"
#include "UI/DeviceView.h"
#include "UI/ViewEngine.h"
#include "Utilities/Storage/Exception.h"

using Oryx::LNotification;
using Oryx::LNotificationDistributor;
using Oryx::ORYXRESULT;
using Oryx::RCPtr;
using Oryx::String;
using Oryx::Variant;

namespace {

constexpr const char16_t* kApplicationCenter = u"application";
constexpr const char16_t* kExitRequest = u"NID_APP_EXIT_REQ";

} // namespace

LMainControl::LMainControl(const RCPtr<Oryx::LControl>& parent, const String& name) : LControl(parent, name) {}

LMainControl::~LMainControl() {
    if (m_handler)
        m_handler->DetachOwner();
}

RCPtr<Oryx::IControlFactoryTarget>& LMainControl::Create(RCPtr<Oryx::IControlFactoryTarget>& result,
                                                         const RCPtr<Oryx::IControlFactoryTarget>& parent,
                                                         const RCPtr<Oryx::LControlDescriptor>& descriptor) {
    return CreateT<LMainControl>(result, parent, descriptor);
}

ORYXRESULT LMainControl::Initialize() {
    m_initializeStatus = InitializeMainControl();
    // The creation goes on whatever the status: a window without its device
    // view still opens.
    return Oryx::Failed(m_initializeStatus) ? Oryx::S_FALSE : m_initializeStatus;
}

ORYXRESULT LMainControl::InitializeMainControl() {
    ORYXRESULT status = LControl::Initialize();
    if (Oryx::Failed(status))
        return status;
    if (!ControlPanelViews::EnsureHandler(m_handler, this))
        return Oryx::E_FAIL;
    try {
        m_deviceView = ControlPanelViews::FindChildAs<LDeviceView>(*this, u"viewDevice");
        status = m_deviceView ? Oryx::S_OK : Oryx::E_FAIL;
        const RCPtr<Oryx::LNotificationCenter> center =
            Oryx::GetNotificationCenterManager()->GetCenter(kApplicationCenter);
        const ORYXRESULT registered = m_handler->Register(center.Get(), NID_PARAM_MODULE_STATE_CHANGE,
                                                          &LMainControl::OnParamModuleStateChange);
        if (Oryx::Failed(registered))
            ORYX_RAISE_FAILED(registered, "Oryx::LMainControl::Initialize");
    } catch (const Oryx::RuntimeError&) {
        // A missing piece leaves the main control without it; the tree is
        // still wired below.
    }
    SetFirstParamID(nullptr, 0);
    IViewEngine& engine = GetViewEngine();
    engine.RefreshParamValues(PARAM_ATTACHED_STATE, 1);
    engine.RefreshParamValues(0, kDeviceParamCount);
    return status;
}

void LMainControl::Destroy() {
    if (m_handler)
        m_handler->DetachOwner();
    m_handler.Reset();
    m_deviceView.Reset();
    LControl::Destroy();
}

RCPtr<IDevice> LMainControl::GetDevice() const {
    return RCPtr<IDevice>(m_deviceView.Get());
}

ORYXRESULT LMainControl::ParamValueChanged(std::int32_t paramID, const Variant& value) {
    // A value the engine reported, echoed by a view while it is shown. Not
    // only the ID being applied: a list that arrives also shows the size or
    // clock index held for it, and the device must not get those back (a
    // clock source written again can upset a running stream).
    if (paramID == m_applyingID || m_applyingID != -1)
        return Oryx::S_FALSE;
    IViewEngine& engine = GetViewEngine();
    const ORYXRESULT status = engine.SetParamValue(paramID, value);
    if (Oryx::Failed(status)) {
        // Refused (a detached device, a value it does not take): show what
        // the engine has again instead of the user's choice.
        Variant current;
        if (Oryx::Succeeded(engine.GetParamValue(paramID, current)) && !current.IsEmpty())
            ApplyEngineValue(paramID, current);
    }
    return status;
}

ORYXRESULT LMainControl::ApplyEngineValue(std::int32_t paramID, const Variant& value) {
    const std::int32_t outer = m_applyingID;
    m_applyingID = paramID;
    if (paramID == GetFirstParamID() + PARAM_ATTACHED_STATE) {
        if (m_deviceView)
            m_deviceView->ShowAttachedState(value.ToBool());
        if (value.IsEmpty())
            ShowConfigurationErrorAndExit();
    } else if (!value.IsEmpty()) {
        if (const RCPtr<LParameterizedModule> module = GetModuleForParam(paramID))
            module->SetParamValueLocal(paramID, value);
    }
    m_applyingID = outer;
    return Oryx::kNotificationHandled;
}

ORYXRESULT LMainControl::OnParamModuleStateChange(LNotificationDistributor*, LNotification* notification) {
    const LParamValuePair* change = notification != nullptr ? notification->GetParamAs<LParamValuePair>() : nullptr;
    if (change == nullptr)
        return Oryx::kNotificationHandled;
    // The key is the relative ID; -2 arrives as its unsigned pattern.
    const auto relative = static_cast<std::int32_t>(change->GetKey());
    return ApplyEngineValue(relative + GetFirstParamID(), change->GetValue());
}

void LMainControl::ShowConfigurationErrorAndExit() {
    if (m_configurationErrorShown)
        return;
    m_configurationErrorShown = true;
    ControlPanelViews::ShowErrorBox(ControlPanelViews::ApplicationText(u"HARDWARE_CONFIG_ERROR_TITLE"),
                                    ControlPanelViews::ApplicationText(u"HARDWARE_CONFIG_ERROR_MESSAGE"));
    if (const RCPtr<Oryx::LNotificationCenter> center = Oryx::FindNotificationCenter(kApplicationCenter))
        center->Post(Oryx::CreateNotification(kExitRequest));
}
