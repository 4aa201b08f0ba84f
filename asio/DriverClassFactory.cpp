/*
 * Serves the driver's COM class factory. A one-entry table maps the driver's class id to the
 * function that constructs it, and each factory is made for one table entry and creates objects
 * through it. CreateInstance takes the new object's non-delegating unknown, asks it for the
 * requested interface and then gives back its own temporary reference.
 */
#include "DriverClassFactory.h"

#include "CorvaneASIO.h"
#include "DriverIds.h"
#include "ModuleCounters.h"
#include "NonDelegatingUnknown.h"

#include <new>

namespace {

NonDelegatingUnknown* CreateCorvaneASIO(IUnknown* outer, HRESULT* result) {
    return new (std::nothrow) CorvaneASIO(outer, result);
}

constexpr FactoryEntry kFactoryTable[] = {
    {L"CorvaneASIO", &CLSID_CorvaneASIO, &CreateCorvaneASIO},
};

} // namespace

std::span<const FactoryEntry> FactoryTable() noexcept {
    return kFactoryTable;
}

const FactoryEntry* FindFactoryEntry(REFCLSID classId) noexcept {
    for (const FactoryEntry& entry : kFactoryTable) {
        if (IsEqualGUID(*entry.classId, classId))
            return &entry;
    }
    return nullptr;
}

DriverClassFactory::DriverClassFactory(const FactoryEntry& entry) noexcept : m_entry(&entry) {}

HRESULT COM_STDCALL DriverClassFactory::QueryInterface(REFIID iid, void** object) {
    if (object == nullptr)
        return E_POINTER;
    if (IsEqualGUID(iid, IID_IUnknown) || IsEqualGUID(iid, IID_IClassFactory)) {
        *object = static_cast<IClassFactory*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG COM_STDCALL DriverClassFactory::AddRef() {
    return static_cast<ULONG>(++m_refCount);
}

ULONG COM_STDCALL DriverClassFactory::Release() {
    // The new count is kept in a local before a possible delete, so the return reads nothing of a
    // deleted factory.
    const std::int32_t count = --m_refCount;
    if (count == 0)
        delete this;
    return static_cast<ULONG>(count);
}

HRESULT COM_STDCALL DriverClassFactory::CreateInstance(IUnknown* outer, REFIID iid, void** object) {
    if (object == nullptr)
        return E_POINTER;
    *object = nullptr;
    // An aggregated object can only hand out its non-delegating unknown.
    if (outer != nullptr && !IsEqualGUID(iid, IID_IUnknown))
        return E_NOINTERFACE;
    HRESULT result = S_OK;
    NonDelegatingUnknown* unknown = m_entry->create(outer, &result);
    if (unknown == nullptr)
        return E_OUTOFMEMORY;
    // A failed construction is deleted directly, since its count is still 0 and no release reaches
    // it.
    if (result < 0) {
        delete unknown;
        return result;
    }
    // The count is 0 after create. This reference keeps the object alive during the query and is
    // then given back, leaving only what the query handed out.
    unknown->NonDelegatingAddRef();
    result = unknown->NonDelegatingQueryInterface(iid, object);
    unknown->NonDelegatingRelease();
    return result;
}

HRESULT COM_STDCALL DriverClassFactory::LockServer(BOOL lock) {
    Auralis::ChangeServerLock(lock != 0);
    return S_OK;
}
