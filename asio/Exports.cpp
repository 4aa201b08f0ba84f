// The exports of the in-process COM server. Only these four names leave the
// library (exports.map on ELF targets, Auralis.def on Windows).
#include "ComTypes.h"
#include "DriverClassFactory.h"
#include "ModuleCounters.h"
#include "Registration.h"

#include "Platform/ModulePath.h"
#include "Platform/Registry.h"

#include <new>

#if defined(_WIN32)
// The module definition file names the exports.
#define AURALIS_EXPORT extern "C"
#else
#define AURALIS_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace {

// An address inside this library, to find the library's own file by.
const char g_moduleMarker = 0;

} // namespace

AURALIS_EXPORT HRESULT COM_STDCALL DllGetClassObject(const CLSID* classId, const IID* iid, void** object) {
    if (iid == nullptr)
        return E_POINTER;
    if (!IsEqualGUID(*iid, IID_IUnknown) && !IsEqualGUID(*iid, IID_IClassFactory))
        return E_NOINTERFACE;
    if (object == nullptr || classId == nullptr)
        return E_POINTER;
    *object = nullptr;
    const FactoryEntry* entry = FindFactoryEntry(*classId);
    if (entry == nullptr)
        return CLASS_E_CLASSNOTAVAILABLE;
    auto* factory = new (std::nothrow) DriverClassFactory(*entry);
    if (factory == nullptr)
        return E_OUTOFMEMORY;
    factory->AddRef();
    *object = static_cast<IClassFactory*>(factory);
    return S_OK;
}

AURALIS_EXPORT HRESULT COM_STDCALL DllCanUnloadNow() {
    return Auralis::CanUnloadNow() ? S_OK : S_FALSE;
}

// Self-registration (regsvr32): the class with this library's own file and
// the ASIO key hosts list, in the registry view of this build (the 32-bit
// view for a 32-bit driver). The installation writes the same keys.
AURALIS_EXPORT HRESULT COM_STDCALL DllRegisterServer() {
    const std::string path = Oryx::Platform::GetModulePath(&g_moduleMarker);
    return Auralis::WriteServerRegistration(path, Oryx::Platform::RegistryView::Native).ok ? S_OK
                                                                                           : SELFREG_E_CLASS;
}

AURALIS_EXPORT HRESULT COM_STDCALL DllUnregisterServer() {
    return Auralis::RemoveServerRegistration(Oryx::Platform::RegistryView::Native).ok ? S_OK
                                                                                      : SELFREG_E_CLASS;
}
