/*
 * Audio status leaf module. Create builds it and runs the empty CreateSubModules. SetFirstParamID
 * and both value methods add range checks in front of the defaults, which hand the value up the
 * parent chain.
 */
#include "Engine/AudioStatus.h"

#include "Utilities/Storage/Exception.h"

using Oryx::LogicError;
using Oryx::ORYXRESULT;
using Oryx::RCPtr;
using Oryx::Variant;

RCPtr<LAudioStatus> LAudioStatus::Create() {
    RCPtr<LAudioStatus> module(new LAudioStatus);
    module->CreateSubModules();
    return module;
}

void LAudioStatus::SetFirstParamID(LParameterizedModule* parent, std::int32_t firstParamID) {
    IAudioStatus::SetFirstParamID(parent, firstParamID);
    // Checked after the base has stored the parent and ID; with the top module at 100, the first
    // ID here must be 109.
    if (!IsAtOffsetFromTop(kAudioStatusParamOffset))
        ORYX_RAISE(LogicError, "Invalid FirstParamID", "LAudioStatus::SetFirstParamID");
}

ORYXRESULT LAudioStatus::SetParamValueLocal(std::int32_t paramID, const Variant& value) {
    if (!OwnsParam(paramID))
        ORYX_RAISE(LogicError, "", "LAudioStatus::SetParamValueLocal");
    return IAudioStatus::SetParamValueLocal(paramID, value);
}

Variant LAudioStatus::GetParamValueLocal(std::int32_t paramID) const {
    if (!OwnsParam(paramID))
        ORYX_RAISE(LogicError, "", "LAudioStatus::GetParamValueLocal");
    return IAudioStatus::GetParamValueLocal(paramID);
}

void LAudioStatus::CreateSubModules() {}
