// The exports of the in-process COM server. Only these four names leave the
// library (exports.map).
#include "ComTypes.h"
#include "DriverClassFactory.h"
#include "ModuleCounters.h"

#include <new>

#define AURALIS_EXPORT extern "C" __attribute__((visibility("default")))

AURALIS_EXPORT HRESULT DllGetClassObject(const CLSID* classId, const IID* iid, void** object) {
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

AURALIS_EXPORT HRESULT DllCanUnloadNow() {
    return Auralis::CanUnloadNow() ? S_OK : S_FALSE;
}

// Registration is the installation's business: both entry points are one
// function that changes nothing.
AURALIS_EXPORT HRESULT DllRegisterServer() {
    return S_OK;
}

AURALIS_EXPORT HRESULT DllUnregisterServer() __attribute__((alias("DllRegisterServer")));
