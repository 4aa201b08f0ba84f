#pragma once
// LDeviceView ("ControlPanel.View.Device"): the device of the view-side
// module tree. It shows the product, whether the hardware is attached and
// streaming, the installed driver version and a link to the maker's
// support page, and holds the driver standard properties panel. The
// versions and audio status parameters reach it through plain engine leaf
// modules (LVersions, LAudioStatus) that it creates and owns; the panel
// owns parameters 2 to 8.
//
// Thread rule: user-interface thread only.
#include "ControlBase/ScrollView.h"
#include "Engine/AudioStatus.h"
#include "Engine/ModuleInterfaces.h"
#include "Engine/Versions.h"
#include "ObjectBase/NotificationHandler.h"

#include <cstdint>

namespace Oryx {
class LButton;
class LLabel;
} // namespace Oryx

class LDriverStandardPropertiesPanel;

class LDeviceView : public Oryx::LScrollView, public IDevice {
public:
    LDeviceView(const Oryx::RCPtr<Oryx::LControl>& parent, const Oryx::String& name);
    ~LDeviceView() override;

    static Oryx::RCPtr<Oryx::IControlFactoryTarget>& Create(Oryx::RCPtr<Oryx::IControlFactoryTarget>& result,
                                                            const Oryx::RCPtr<Oryx::IControlFactoryTarget>& parent,
                                                            const Oryx::RCPtr<Oryx::LControlDescriptor>& descriptor);

    // Finds its children, listens to the support button, creates the
    // versions and audio status modules and reads the installed version
    // from the registry. Returns the status of the "ProductCode" read.
    Oryx::ORYXRESULT Initialize() override;
    Oryx::ORYXRESULT GetInitializeStatus() const noexcept { return m_initializeStatus; }
    void Destroy() override;

    // IDevice.
    Oryx::RCPtr<IVersions> GetVersions() const override;
    Oryx::RCPtr<IDriverStandardProperties> GetDriverStandardProperties() const override;
    Oryx::RCPtr<IAudioStatus> GetAudioStatus() const override;
    // Values of the versions and audio status leaves: the streaming status
    // (relative ID 9) sets the streaming label; 0, 1 and 10 are taken and
    // not shown; anything else is a logic error.
    Oryx::ORYXRESULT SetParamValueChild(std::int32_t paramID, const Oryx::Variant& value) override;

    // "Hardware Connected" or "Hardware Not Connected"; the properties panel
    // is disabled while the hardware is not attached.
    void ShowAttachedState(bool attached);

private:
    Oryx::ORYXRESULT InitializeDeviceView();
    void FindChildren();
    Oryx::ORYXRESULT ReadInstalledVersion();
    Oryx::ORYXRESULT OnSupportClick(Oryx::LNotificationDistributor* sender, Oryx::LNotification* notification);
    void SetLabelText(const Oryx::RCPtr<Oryx::LLabel>& label, const Oryx::String& text);

    Oryx::RCPtr<Oryx::LNotificationHandler<LDeviceView>> m_handler;
    Oryx::RCPtr<LDriverStandardPropertiesPanel> m_propertiesPanel;
    Oryx::RCPtr<LVersions> m_versions;
    Oryx::RCPtr<LAudioStatus> m_audioStatus;
    Oryx::RCPtr<Oryx::LLabel> m_productName;
    Oryx::RCPtr<Oryx::LLabel> m_streamingStatus;
    Oryx::RCPtr<Oryx::LLabel> m_attachedState;
    Oryx::RCPtr<Oryx::LLabel> m_versionNumber;
    Oryx::RCPtr<Oryx::LButton> m_supportButton;
    Oryx::ORYXRESULT m_initializeStatus = Oryx::S_OK;
};
