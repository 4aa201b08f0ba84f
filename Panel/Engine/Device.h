#pragma once
// LDevice: the device module of the engine's tree. It owns no parameters; it
// holds the versions, driver standard properties and audio status modules
// and routes IDs 0 to 10 to them.
#include "Engine/AudioStatus.h"
#include "Engine/DriverStandardProperties.h"
#include "Engine/ModuleInterfaces.h"
#include "Engine/Versions.h"

#include <cstdint>

class LDevice : public IDevice {
public:
    // Creates the device and its three children.
    static Oryx::RCPtr<LDevice> Create();

    // Wires the children, then checks that the first ID is the top-most
    // module's (a logic error otherwise).
    void SetFirstParamID(LParameterizedModule* parent, std::int32_t firstParamID) override;
    // The device owns no parameter: both always raise a logic error.
    Oryx::ORYXRESULT SetParamValueLocal(std::int32_t paramID, const Oryx::Variant& value) override;
    Oryx::Variant GetParamValueLocal(std::int32_t paramID) const override;

    Oryx::RCPtr<IVersions> GetVersions() const override;
    Oryx::RCPtr<IDriverStandardProperties> GetDriverStandardProperties() const override;
    Oryx::RCPtr<IAudioStatus> GetAudioStatus() const override;

    // Creates the versions, driver standard properties and audio status
    // children, in this order.
    virtual void CreateSubModules();

protected:
    LDevice() noexcept = default;
    ~LDevice() override = default;

private:
    Oryx::RCPtr<LVersions> m_versions;
    Oryx::RCPtr<LDriverStandardProperties> m_driverStandardProperties;
    Oryx::RCPtr<LAudioStatus> m_audioStatus;
};
