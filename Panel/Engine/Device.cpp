/*
 * Device module with no parameters of its own. Create builds its three children, and IDevice wires
 * and routes IDs to them through the getters defined here.
 */
#include "Engine/Device.h"

#include "Utilities/Storage/Exception.h"

using Oryx::LogicError;
using Oryx::ORYXRESULT;
using Oryx::RCPtr;
using Oryx::Variant;

RCPtr<LDevice> LDevice::Create() {
    RCPtr<LDevice> device(new LDevice);
    device->CreateSubModules();
    return device;
}

void LDevice::SetFirstParamID(LParameterizedModule* parent, std::int32_t firstParamID) {
    IDevice::SetFirstParamID(parent, firstParamID);
    // The device must share the top module's first ID; its children have already been wired and
    // checked by this point.
    if (!IsAtOffsetFromTop(0))
        ORYX_RAISE(LogicError, "Invalid FirstParamID", "LDevice::SetFirstParamID");
}

ORYXRESULT LDevice::SetParamValueLocal(std::int32_t, const Variant&) {
    // Any value request that reaches the device itself raises, since every device ID belongs to
    // one of its children.
    ORYX_RAISE(LogicError, "", "LDevice::SetParamValueLocal");
}

Variant LDevice::GetParamValueLocal(std::int32_t) const {
    ORYX_RAISE(LogicError, "", "LDevice::GetParamValueLocal");
}

RCPtr<IVersions> LDevice::GetVersions() const {
    return m_versions;
}

RCPtr<IDriverStandardProperties> LDevice::GetDriverStandardProperties() const {
    return m_driverStandardProperties;
}

RCPtr<IAudioStatus> LDevice::GetAudioStatus() const {
    return m_audioStatus;
}

void LDevice::CreateSubModules() {
    // The children exist from here on but have no parent or first ID until SetFirstParamID runs.
    m_versions = LVersions::Create();
    m_driverStandardProperties = LDriverStandardProperties::Create();
    m_audioStatus = LAudioStatus::Create();
}
