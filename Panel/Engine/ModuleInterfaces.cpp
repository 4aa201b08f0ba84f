/*
 * Routing for the two container levels of the parameter tree. A root passes its first ID to its
 * device, and the device passes fixed offsets on to its three children. An ID then descends from
 * the root's GetModuleForParam through the device's range table to the owning leaf. The root's
 * SetParamValue, GetParamValue and RefreshParamValues sit on top of that routing, or bypass it
 * while offline.
 */
#include "Engine/ModuleInterfaces.h"

#include <algorithm>
#include <cstdint>

using Oryx::ConstRCPtr;
using Oryx::ORYXRESULT;
using Oryx::RCPtr;
using Oryx::Variant;

// ---- IDevice ---------------------------------------------------------------

void IDevice::SetFirstParamID(LParameterizedModule* parent, std::int32_t firstParamID) {
    // Stored before the children are wired, so their own position checks can walk up through this
    // device to the top module.
    LParameterizedModule::SetFirstParamID(parent, firstParamID);
    if (const RCPtr<IVersions> versions = GetVersions())
        versions->SetFirstParamID(this, firstParamID + kVersionsParamOffset);
    if (const RCPtr<IDriverStandardProperties> properties = GetDriverStandardProperties())
        properties->SetFirstParamID(this, firstParamID + kDriverStandardPropertiesParamOffset);
    if (const RCPtr<IAudioStatus> audioStatus = GetAudioStatus())
        audioStatus->SetFirstParamID(this, firstParamID + kAudioStatusParamOffset);
}

LParameterizedModule* IDevice::ChildForParam(std::int32_t paramID, RCPtr<LParameterizedModule>& holder) const {
    const std::int64_t offset = std::int64_t{paramID} - GetFirstParamID();
    // With the device at 100, ID 105 is offset 5, at least 2 and below 9, so it goes to the driver
    // standard properties; ID 111 is offset 11 and goes nowhere.
    if (offset < 0 || offset >= kDeviceParamCount)
        holder = nullptr;
    else if (offset < kDriverStandardPropertiesParamOffset)
        holder = GetVersions();
    else if (offset < kAudioStatusParamOffset)
        holder = GetDriverStandardProperties();
    else
        holder = GetAudioStatus();
    // The holder keeps the child alive while the caller uses the raw pointer.
    return holder.Get();
}

ConstRCPtr<LParameterizedModule> IDevice::GetModuleForParam(std::int32_t paramID) const {
    RCPtr<LParameterizedModule> child;
    if (const LParameterizedModule* module = ChildForParam(paramID, child))
        return module->GetModuleForParam(paramID);
    return nullptr;
}

RCPtr<LParameterizedModule> IDevice::GetModuleForParam(std::int32_t paramID) {
    RCPtr<LParameterizedModule> child;
    if (LParameterizedModule* module = ChildForParam(paramID, child))
        return module->GetModuleForParam(paramID);
    return nullptr;
}

// ---- IRootModule -----------------------------------------------------------

void IRootModule::SetFirstParamID(LParameterizedModule* parent, std::int32_t firstParamID) {
    LParameterizedModule::SetFirstParamID(parent, firstParamID);
    if (const RCPtr<IDevice> device = GetDevice())
        device->SetFirstParamID(this, firstParamID);
}

ConstRCPtr<LParameterizedModule> IRootModule::GetModuleForParam(std::int32_t paramID) const {
    const std::int64_t offset = std::int64_t{paramID} - GetFirstParamID();
    if (offset < 0 || offset >= kDeviceParamCount)
        return nullptr;
    const RCPtr<IDevice> device = GetDevice();
    if (!device)
        return nullptr;
    // The cast selects the const overload of the device's lookup.
    return static_cast<const LParameterizedModule&>(*device).GetModuleForParam(paramID);
}

RCPtr<LParameterizedModule> IRootModule::GetModuleForParam(std::int32_t paramID) {
    const std::int64_t offset = std::int64_t{paramID} - GetFirstParamID();
    if (offset < 0 || offset >= kDeviceParamCount)
        return nullptr;
    const RCPtr<IDevice> device = GetDevice();
    if (!device)
        return nullptr;
    return device->GetModuleForParam(paramID);
}

ORYXRESULT IRootModule::SetParamValue(std::int32_t paramID, const Variant& value) {
    if (IsOffline())
        return StoreParamValue(paramID, value);
    const RCPtr<LParameterizedModule> module = GetModuleForParam(paramID);
    if (!module)
        return Oryx::E_FAIL;
    // The module applies the value first; it is stored only when that did not fail.
    const ORYXRESULT status = module->SetParamValueLocal(paramID, value);
    if (Oryx::Failed(status))
        return status;
    return StoreParamValue(paramID, value);
}

Variant IRootModule::GetParamValue(std::int32_t paramID) {
    if (IsOffline())
        return GetStoredParamValue(paramID);
    const ConstRCPtr<LParameterizedModule> module = static_cast<const IRootModule&>(*this).GetModuleForParam(paramID);
    if (!module)
        return Variant();
    return module->GetParamValueLocal(paramID);
}

ORYXRESULT IRootModule::RefreshParamValues(std::int32_t firstParamID, std::int32_t count) {
    // IDs beyond the 32-bit range are not asked for.
    const std::int64_t end = std::min<std::int64_t>(std::int64_t{firstParamID} + count, std::int64_t{INT32_MAX} + 1);
    for (std::int64_t id = firstParamID; id < end; ++id) {
        const auto paramID = static_cast<std::int32_t>(id);
        // The result of ParamValueChanged is ignored, and IDs outside the tree are reported too,
        // with whatever GetParamValue gives (empty while online).
        ParamValueChanged(paramID, GetParamValue(paramID));
    }
    return Oryx::S_OK;
}
