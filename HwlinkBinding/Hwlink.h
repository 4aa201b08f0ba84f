#pragma once
// XDI_Hwlink: the binding of the device interface library. Loads the library
// by path, resolves its eight functions by name and calls them, passing the
// identifier of the device it connected. Shared by the control panel's engine
// and the ASIO driver.
//
// While no library is loaded every operation returns -1 (is connected:
// false); an export that the library lacks makes only that operation fail
// with -1.
#include "Hwlink/Hwlink.h"
#include "Platform/Module.h"

#include <cstdint>
#include <string>

namespace Oryx {
class Variant;
}

class XDI_Hwlink {
public:
    XDI_Hwlink() noexcept;
    // Loads the library at path (see Load).
    explicit XDI_Hwlink(const std::string& path);
    // Unloads the library (see Unload).
    virtual ~XDI_Hwlink();
    XDI_Hwlink(const XDI_Hwlink&) = delete;
    XDI_Hwlink& operator=(const XDI_Hwlink&) = delete;

    // Operations in their slot order.
    virtual std::int32_t FindDevices(Oryx::Variant& devices);
    // Keeps a copy of id and connects the device it names; later operations
    // pass that copy.
    virtual std::int32_t ConnectDevice(const XDI_DeviceID& id, XDI_ParamCallback callback, void* context);
    virtual std::int32_t RequestParamValues(std::int32_t firstParamId, std::int32_t count);
    virtual std::int32_t GetParamValue(std::int32_t paramId, Oryx::Variant& value);
    virtual std::int32_t SetParamValue(std::int32_t paramId, const Oryx::Variant& value);
    virtual bool IsDeviceConnected();
    virtual const XDI_DeviceID& GetConnectedDeviceID() const;
    virtual std::int32_t DisconnectDevice();

    // Unloads any library held, then loads the one at path and resolves its
    // functions. False (ErrorText says why) when it cannot be loaded.
    bool Load(const std::string& path);
    // Calls XDI_ReleaseAll and unloads the library, when one is loaded.
    void Unload() noexcept;
    bool IsLoaded() const noexcept { return m_module.IsLoaded(); }
    std::int32_t ReleaseAll();
    const std::string& ErrorText() const noexcept { return m_module.ErrorText(); }

private:
    void ForgetFunctions() noexcept;

    Oryx::Platform::Module m_module;
    XDI_FindDevicesFn m_findDevices = nullptr;
    XDI_ConnectDeviceFn m_connectDevice = nullptr;
    XDI_RequestParamValuesFn m_requestParamValues = nullptr;
    XDI_GetParamValueFn m_getParamValue = nullptr;
    XDI_SetParamValueFn m_setParamValue = nullptr;
    XDI_DisconnectDeviceFn m_disconnectDevice = nullptr;
    XDI_IsDeviceConnectedFn m_isDeviceConnected = nullptr;
    XDI_ReleaseAllFn m_releaseAll = nullptr;
    XDI_DeviceID m_device;
};
