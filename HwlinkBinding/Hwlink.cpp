/*
 * Forwards each operation to a function resolved from the loaded library and returns -1 for any
 * whose pointer is null. Load must come before the operations. ConnectDevice must come before the
 * ones that name a device, because it stores the identifier in m_device, whose address every later
 * call passes. Unload runs the library's ReleaseAll, clears the pointers and the identifier, then
 * unloads the module.
 */
#include "HwlinkBinding/Hwlink.h"

namespace {

constexpr std::int32_t kNotAvailable = -1;

} // namespace

XDI_Hwlink::XDI_Hwlink() noexcept : m_device{} {}

XDI_Hwlink::XDI_Hwlink(const std::string& path) : m_device{} {
    // The result of Load is dropped here; IsLoaded and ErrorText tell whether it worked.
    Load(path);
}

XDI_Hwlink::~XDI_Hwlink() {
    Unload();
}

bool XDI_Hwlink::Load(const std::string& path) {
    // Unloading first lets the previous library run its ReleaseAll before its code goes away.
    Unload();
    if (!m_module.Load(path))
        return false;
    // A missing export leaves only its own pointer null; Load still returns true.
    m_findDevices = m_module.ResolveFunction<XDI_FindDevicesFn>("XDI_FindDevices");
    m_connectDevice = m_module.ResolveFunction<XDI_ConnectDeviceFn>("XDI_ConnectDevice");
    m_requestParamValues = m_module.ResolveFunction<XDI_RequestParamValuesFn>("XDI_RequestParamValues");
    m_getParamValue = m_module.ResolveFunction<XDI_GetParamValueFn>("XDI_GetParamValue");
    m_setParamValue = m_module.ResolveFunction<XDI_SetParamValueFn>("XDI_SetParamValue");
    m_disconnectDevice = m_module.ResolveFunction<XDI_DisconnectDeviceFn>("XDI_DisconnectDevice");
    m_isDeviceConnected = m_module.ResolveFunction<XDI_IsDeviceConnectedFn>("XDI_IsDeviceConnected");
    m_releaseAll = m_module.ResolveFunction<XDI_ReleaseAllFn>("XDI_ReleaseAll");
    return true;
}

void XDI_Hwlink::Unload() noexcept {
    // ReleaseAll is called before the module is unloaded, while its address still points into
    // loaded code.
    if (m_module.IsLoaded() && m_releaseAll != nullptr)
        m_releaseAll();
    // The pointers are cleared before the module goes, so no later call can reach the unloaded
    // library.
    ForgetFunctions();
    m_module.Unload();
    m_device = XDI_DeviceID{};
}

void XDI_Hwlink::ForgetFunctions() noexcept {
    m_findDevices = nullptr;
    m_connectDevice = nullptr;
    m_requestParamValues = nullptr;
    m_getParamValue = nullptr;
    m_setParamValue = nullptr;
    m_disconnectDevice = nullptr;
    m_isDeviceConnected = nullptr;
    m_releaseAll = nullptr;
}

std::int32_t XDI_Hwlink::FindDevices(Oryx::Variant& devices) {
    return m_findDevices != nullptr ? m_findDevices(&devices) : kNotAvailable;
}

std::int32_t XDI_Hwlink::ConnectDevice(const XDI_DeviceID& id, XDI_ParamCallback callback, void* context) {
    if (m_connectDevice == nullptr)
        return kNotAvailable;
    // Stored before the call, so the pointer handed over stays valid after this call returns and
    // is the same one later operations pass.
    m_device = id;
    return m_connectDevice(&m_device, callback, context);
}

std::int32_t XDI_Hwlink::RequestParamValues(std::int32_t firstParamId, std::int32_t count) {
    return m_requestParamValues != nullptr ? m_requestParamValues(&m_device, firstParamId, count)
                                           : kNotAvailable;
}

std::int32_t XDI_Hwlink::GetParamValue(std::int32_t paramId, Oryx::Variant& value) {
    return m_getParamValue != nullptr ? m_getParamValue(&m_device, paramId, &value) : kNotAvailable;
}

std::int32_t XDI_Hwlink::SetParamValue(std::int32_t paramId, const Oryx::Variant& value) {
    return m_setParamValue != nullptr ? m_setParamValue(&m_device, paramId, &value) : kNotAvailable;
}

bool XDI_Hwlink::IsDeviceConnected() {
    // Connected only when the library reports 0; a missing export or any other result gives false.
    return m_isDeviceConnected != nullptr && m_isDeviceConnected(&m_device) == 0;
}

const XDI_DeviceID& XDI_Hwlink::GetConnectedDeviceID() const {
    return m_device;
}

std::int32_t XDI_Hwlink::DisconnectDevice() {
    return m_disconnectDevice != nullptr ? m_disconnectDevice(&m_device) : kNotAvailable;
}

std::int32_t XDI_Hwlink::ReleaseAll() {
    return m_releaseAll != nullptr ? m_releaseAll() : kNotAvailable;
}
