// The eight exported functions: argument checks, then the library's state.
// No exception leaves through the C interface.
#include "Hwlink/Hwlink.h"
#include "Hwlink/Library.h"

#include <new>
#include <type_traits>

// extern "C" keeps the names unmangled and default visibility exports them even when the build
// hides symbols by default, so callers can resolve them by name.
#define XDI_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using hwlink::Library;
using hwlink::ValueAbi;

// The caller's Variant is reinterpreted in place through the shared layout; nothing is copied or
// converted.
ValueAbi* Abi(Oryx::Variant* value) {
    return reinterpret_cast<ValueAbi*>(value);
}
const ValueAbi* Abi(const Oryx::Variant* value) {
    return reinterpret_cast<const ValueAbi*>(value);
}

// Turns every exception from body into a status: bad_alloc becomes XDI_E_NO_MEMORY and anything
// else XDI_E_FAIL, so nothing unwinds through a C caller.
template <class Body> std::int32_t Guarded(Body&& body) noexcept {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return XDI_E_NO_MEMORY;
    } catch (...) {
        return XDI_E_FAIL;
    }
}

} // namespace

XDI_EXPORT int32_t XDI_FindDevices(Oryx::Variant* devices) {
    // Arguments are checked before Library::Get, so a null pointer is refused without creating the
    // library's state.
    if (devices == nullptr)
        return XDI_E_INVALID_ARG;
    // The shared_ptr from Get lives to the end of the call, so a ReleaseAll on another thread
    // cannot destroy the Library while it is in use.
    return Guarded([&] { return Library::Get()->FindDevices(*Abi(devices)); });
}

XDI_EXPORT int32_t XDI_ConnectDevice(const XDI_DeviceID* id, XDI_ParamCallback callback, void* context) {
    if (id == nullptr)
        return XDI_E_INVALID_ARG;
    // A null callback is refused inside Library::Connect.
    return Guarded([&] { return Library::Get()->Connect(*id, callback, context); });
}

XDI_EXPORT int32_t XDI_RequestParamValues(const XDI_DeviceID* id, int32_t firstParamId, int32_t count) {
    if (id == nullptr)
        return XDI_E_INVALID_ARG;
    // The count range is checked by RequestValues.
    return Guarded([&] { return Library::Get()->RequestValues(*id, firstParamId, count); });
}

XDI_EXPORT int32_t XDI_GetParamValue(const XDI_DeviceID* id, int32_t paramId, Oryx::Variant* value) {
    if (id == nullptr || value == nullptr)
        return XDI_E_INVALID_ARG;
    return Guarded([&] { return Library::Get()->GetValue(*id, paramId, *Abi(value)); });
}

XDI_EXPORT int32_t XDI_SetParamValue(const XDI_DeviceID* id, int32_t paramId, const Oryx::Variant* value) {
    if (id == nullptr || value == nullptr)
        return XDI_E_INVALID_ARG;
    return Guarded([&] { return Library::Get()->SetValue(*id, paramId, *Abi(value)); });
}

XDI_EXPORT int32_t XDI_DisconnectDevice(const XDI_DeviceID* id) {
    if (id == nullptr)
        return XDI_E_INVALID_ARG;
    return Guarded([&] { return Library::Get()->Disconnect(*id); });
}

XDI_EXPORT int32_t XDI_IsDeviceConnected(const XDI_DeviceID* id) {
    if (id == nullptr)
        return XDI_E_INVALID_ARG;
    return Guarded([&] { return Library::Get()->IsConnected(*id); });
}

XDI_EXPORT int32_t XDI_ReleaseAll(void) {
    // ReleaseAll is static and works on whatever instance exists, creating none.
    return Guarded([] { return Library::ReleaseAll(); });
}

// The exports have exactly the types callers resolve them as.
static_assert(std::is_same_v<decltype(&XDI_FindDevices), XDI_FindDevicesFn>);
static_assert(std::is_same_v<decltype(&XDI_ConnectDevice), XDI_ConnectDeviceFn>);
static_assert(std::is_same_v<decltype(&XDI_RequestParamValues), XDI_RequestParamValuesFn>);
static_assert(std::is_same_v<decltype(&XDI_GetParamValue), XDI_GetParamValueFn>);
static_assert(std::is_same_v<decltype(&XDI_SetParamValue), XDI_SetParamValueFn>);
static_assert(std::is_same_v<decltype(&XDI_DisconnectDevice), XDI_DisconnectDeviceFn>);
static_assert(std::is_same_v<decltype(&XDI_IsDeviceConnected), XDI_IsDeviceConnectedFn>);
static_assert(std::is_same_v<decltype(&XDI_ReleaseAll), XDI_ReleaseAllFn>);
