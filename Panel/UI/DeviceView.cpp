/*
 * Initialize finds the skin children, hooks the support button's left click, creates the versions
 * and audio status modules, and reads the installed version from the registry. Its real result is
 * kept in m_initializeStatus. Parameter values arrive through SetParamValueChild and the attached
 * state through ShowAttachedState. Every label write goes through SetLabelText, which skips
 * children that were not found.
 */
#include "UI/DeviceView.h"

#include "Controls/Button.h"
#include "Controls/Label.h"
#include "Platform/Url.h"
#include "UI/Common/DriverStandardPropertiesPanel.h"
#include "UI/Common/ViewSupport.h"
#include "Utilities/Storage/Exception.h"
#include "Utilities/Storage/RegistryKey.h"

using Oryx::LNotification;
using Oryx::LNotificationDistributor;
using Oryx::ORYXRESULT;
using Oryx::RCPtr;
using Oryx::String;
using Oryx::Variant;

namespace {

// Read under LocalMachine for its "ProductCode" text, which names the subkey of kUninstallKey
// whose "DisplayVersion" fills the version label.
constexpr const char16_t* kDriverKey = u"Software\\Tarnwell\\Audio\\Drivers\\{6A3F0C1E-4B27-4D9A-9E5C-2F81B7D04A63}";
constexpr const char16_t* kUninstallKey = u"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
// The method name in every runtime error raised during initialization, including the missing-child
// errors.
constexpr const char* kMethod = "Oryx::LDeviceView::Initialize";

// A 32-bit build of the control panel runs beside 64-bit programs, as a
// 32-bit program under WOW64 does; the installation's uninstall entry is
// then read in the 64-bit view.
constexpr bool kRunsUnderWow64 = sizeof(void*) == 4;

} // namespace

LDeviceView::LDeviceView(const RCPtr<Oryx::LControl>& parent, const String& name) : LScrollView(parent, name) {}

// Detaches the handler for a view on which Destroy never ran; after Destroy, m_handler is null and
// this does nothing.
LDeviceView::~LDeviceView() {
    if (m_handler)
        m_handler->DetachOwner();
}

RCPtr<Oryx::IControlFactoryTarget>& LDeviceView::Create(RCPtr<Oryx::IControlFactoryTarget>& result,
                                                        const RCPtr<Oryx::IControlFactoryTarget>& parent,
                                                        const RCPtr<Oryx::LControlDescriptor>& descriptor) {
    return CreateT<LDeviceView>(result, parent, descriptor);
}

// A failure is stored in m_initializeStatus but returned as S_FALSE in its place. For example, a
// missing "ProductCode" stores E_FAIL and returns S_FALSE. Success codes pass through unchanged.
ORYXRESULT LDeviceView::Initialize() {
    m_initializeStatus = InitializeDeviceView();
    return Oryx::Failed(m_initializeStatus) ? Oryx::S_FALSE : m_initializeStatus;
}

// If the base initialization or the handler creation fails, no children are looked up, but the
// modules are still created and the registry is still read.
ORYXRESULT LDeviceView::InitializeDeviceView() {
    if (Oryx::Succeeded(LScrollView::Initialize())) {
        if (ControlPanelViews::EnsureHandler(m_handler, this)) {
            try {
                // Raises at the first missing child, so later members stay null: without
                // "labelAttachedState", the version label and support button are never found and
                // the click is never registered.
                FindChildren();
                const ORYXRESULT registered =
                    m_handler->Register(m_supportButton.Get(), u"NID_LEFT_CLICK", &LDeviceView::OnSupportClick);
                if (Oryx::Failed(registered))
                    ORYX_RAISE_FAILED(registered, kMethod);
            } catch (const Oryx::RuntimeError&) {
                // The children found so far are used.
            }
        }
    }
    m_versions = LVersions::Create();
    m_audioStatus = LAudioStatus::Create();
    return ReadInstalledVersion();
}

void LDeviceView::FindChildren() {
    CONTROL_PANEL_FIND_CHILD(m_propertiesPanel, LDriverStandardPropertiesPanel, u"panelDriverStandardProperties",
                             "LDeviceView", kMethod);
    CONTROL_PANEL_FIND_CHILD(m_productName, Oryx::LLabel, u"labelProductName", "LDeviceView", kMethod);
    CONTROL_PANEL_FIND_CHILD(m_streamingStatus, Oryx::LLabel, u"labelStreamingStatus", "LDeviceView", kMethod);
    CONTROL_PANEL_FIND_CHILD(m_attachedState, Oryx::LLabel, u"labelAttachedState", "LDeviceView", kMethod);
    CONTROL_PANEL_FIND_CHILD(m_versionNumber, Oryx::LLabel, u"labelVersionNumber", "LDeviceView", kMethod);
    CONTROL_PANEL_FIND_CHILD(m_supportButton, Oryx::LButton, u"buttonSupport", "LSupportPanel", kMethod);
}

ORYXRESULT LDeviceView::ReadInstalledVersion() {
    const RCPtr<Oryx::LRegistryKey> driver(
        new Oryx::LRegistryKey(Oryx::Platform::RegistryRoot::LocalMachine, String(kDriverKey)));
    RCPtr<Oryx::LRegistryValue> productCode;
    const ORYXRESULT status = driver->GetValue(String(u"ProductCode"), productCode);
    // A successful read that yields no value returns E_FAIL; a failed read returns its own status.
    if (Oryx::Failed(status) || !productCode)
        return Oryx::Failed(status) ? status : Oryx::E_FAIL;
    const String code = productCode->GetValue().IsString() ? productCode->GetValue().GetWideText() : String();
    const RCPtr<Oryx::LRegistryKey> uninstall(new Oryx::LRegistryKey(
        Oryx::Platform::RegistryRoot::LocalMachine, String(kUninstallKey) + u"\\" + code, kRunsUnderWow64));
    RCPtr<Oryx::LRegistryValue> version;
    // A failed "DisplayVersion" read or a missing version label only leaves the label unchanged
    // and does not alter the returned status; a non-string value shows empty text.
    if (Oryx::Succeeded(uninstall->GetValue(String(u"DisplayVersion"), version)) && version && m_versionNumber)
        SetLabelText(m_versionNumber,
                     version->GetValue().IsString() ? version->GetValue().GetWideText() : String());
    return status;
}

void LDeviceView::Destroy() {
    if (m_handler)
        m_handler->DetachOwner();
    m_handler.Reset();
    m_propertiesPanel.Reset();
    m_productName.Reset();
    m_streamingStatus.Reset();
    m_attachedState.Reset();
    m_versionNumber.Reset();
    m_supportButton.Reset();
    LScrollView::Destroy();
}

RCPtr<IVersions> LDeviceView::GetVersions() const {
    return RCPtr<IVersions>(m_versions.Get());
}

// Null when the skin has no properties panel or the lookup stopped before reaching it.
RCPtr<IDriverStandardProperties> LDeviceView::GetDriverStandardProperties() const {
    return RCPtr<IDriverStandardProperties>(m_propertiesPanel.Get());
}

RCPtr<IAudioStatus> LDeviceView::GetAudioStatus() const {
    return RCPtr<IAudioStatus>(m_audioStatus.Get());
}

ORYXRESULT LDeviceView::SetParamValueChild(std::int32_t paramID, const Variant& value) {
    // Computed in 64 bits so the subtraction cannot overflow; for example, a first ID of 20 and a
    // paramID of 29 give d = 9.
    const std::int64_t d = std::int64_t{paramID} - GetFirstParamID();
    if (d == PARAM_STREAMING_STATUS) {
        SetLabelText(m_streamingStatus, ControlPanelViews::ApplicationText(
                                            value.ToBool() ? u"STREAMING_STATUS_STREAMING"
                                                           : u"STREAMING_STATUS_NOT_STREAMING"));
        return Oryx::S_OK;
    }
    if (d == PARAM_VERSION_A || d == PARAM_VERSION_B || d == PARAM_AUDIO_STATUS_B)
        return Oryx::S_OK;
    // Every other relative ID raises a LogicError instead of returning.
    ORYX_RAISE(Oryx::LogicError, "", "Oryx::LDeviceView::SetParamValueChild");
}

void LDeviceView::ShowAttachedState(bool attached) {
    SetLabelText(m_attachedState, ControlPanelViews::ApplicationText(attached ? u"ATTACHED_STATE_ATTACHED"
                                                                              : u"ATTACHED_STATE_NOT_ATTACHED"));
    // Nothing can be changed on a detached device: its settings stay in
    // view, greyed, until it comes back.
    if (m_propertiesPanel)
        m_propertiesPanel->SetEnabled(attached);
}

ORYXRESULT LDeviceView::OnSupportClick(LNotificationDistributor* sender, LNotification*) {
    // Only the support button's own click opens the support page; any other sender is ignored, and
    // the notification counts as handled either way.
    if (sender != nullptr && sender == static_cast<LNotificationDistributor*>(m_supportButton.Get())) {
        // The result is not looked at: a refused or unopenable address
        // changes nothing here.
        Oryx::Platform::OpenUrl(ControlPanelViews::ApplicationText(u"URL_SUPPORT").ToUTF8().ToStd());
    }
    return Oryx::kNotificationHandled;
}

void LDeviceView::SetLabelText(const RCPtr<Oryx::LLabel>& label, const String& text) {
    // Labels not found during initialization are null and are skipped here.
    if (label)
        ControlPanelViews::SetControlText(*label, text);
}
