/*
 * A versions module whose first ID must pass IsAtOffsetFromTop for kVersionsParamOffset. Local
 * reads and writes of IDs it does not own raise a logic error, and all others go to the base
 * class.
 */
#include "Engine/Versions.h"

#include "Utilities/Storage/Exception.h"

using Oryx::LogicError;
using Oryx::ORYXRESULT;
using Oryx::RCPtr;
using Oryx::Variant;

RCPtr<LVersions> LVersions::Create() {
    RCPtr<LVersions> module(new LVersions);
    module->CreateSubModules();
    return module;
}

void LVersions::SetFirstParamID(LParameterizedModule* parent, std::int32_t firstParamID) {
    IVersions::SetFirstParamID(parent, firstParamID);
    // The check runs after the base has applied the ID, so a raise leaves that ID set.
    if (!IsAtOffsetFromTop(kVersionsParamOffset))
        ORYX_RAISE(LogicError, "Invalid FirstParamID", "LVersions::SetFirstParamID");
}

ORYXRESULT LVersions::SetParamValueLocal(std::int32_t paramID, const Variant& value) {
    if (!OwnsParam(paramID))
        ORYX_RAISE(LogicError, "", "LVersions::SetParamValueLocal");
    return IVersions::SetParamValueLocal(paramID, value);
}

Variant LVersions::GetParamValueLocal(std::int32_t paramID) const {
    if (!OwnsParam(paramID))
        ORYX_RAISE(LogicError, "", "LVersions::GetParamValueLocal");
    return IVersions::GetParamValueLocal(paramID);
}

void LVersions::CreateSubModules() {}
