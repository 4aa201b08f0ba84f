/*
 * Driver standard properties leaf module. It is created with no children and checks that its first
 * ID sits 2 after the top module's. Each ID it is asked to set or get must be one of its 7; the
 * value itself is then left to the parent chain.
 */
#include "Engine/DriverStandardProperties.h"

#include "Utilities/Storage/Exception.h"

using Oryx::LogicError;
using Oryx::ORYXRESULT;
using Oryx::RCPtr;
using Oryx::Variant;

RCPtr<LDriverStandardProperties> LDriverStandardProperties::Create() {
    RCPtr<LDriverStandardProperties> module(new LDriverStandardProperties);
    module->CreateSubModules();
    return module;
}

void LDriverStandardProperties::SetFirstParamID(LParameterizedModule* parent, std::int32_t firstParamID) {
    IDriverStandardProperties::SetFirstParamID(parent, firstParamID);
    if (!IsAtOffsetFromTop(kDriverStandardPropertiesParamOffset))
        ORYX_RAISE(LogicError, "Invalid FirstParamID", "LDriverStandardProperties::SetFirstParamID");
}

ORYXRESULT LDriverStandardProperties::SetParamValueLocal(std::int32_t paramID, const Variant& value) {
    // With the top module at 100, the owned IDs are 102 to 108; 109 raises.
    if (!OwnsParam(paramID))
        ORYX_RAISE(LogicError, "", "LDriverStandardProperties::SetParamValueLocal");
    return IDriverStandardProperties::SetParamValueLocal(paramID, value);
}

Variant LDriverStandardProperties::GetParamValueLocal(std::int32_t paramID) const {
    if (!OwnsParam(paramID))
        ORYX_RAISE(LogicError, "", "LDriverStandardProperties::GetParamValueLocal");
    return IDriverStandardProperties::GetParamValueLocal(paramID);
}

void LDriverStandardProperties::CreateSubModules() {}
