#pragma once
// The class factory of the driver's COM server and the table of classes it
// serves.
#include "ComTypes.h"

#include <cstdint>
#include <span>

class NonDelegatingUnknown;

// One class the server can create.
struct FactoryEntry {
    const wchar_t* name;
    const CLSID* classId;
    // Allocates a new object aggregated by outer (or not, when null) and
    // returns its non-delegating unknown, with a reference count of 0; null
    // when it cannot be allocated. A construction result below 0 in *result
    // means the object is to be deleted and the result returned.
    NonDelegatingUnknown* (*create)(IUnknown* outer, HRESULT* result);
};

// The classes served, in search order.
std::span<const FactoryEntry> FactoryTable() noexcept;
// The entry of classId, or null.
const FactoryEntry* FindFactoryEntry(REFCLSID classId) noexcept;

class DriverClassFactory final : public IClassFactory {
public:
    explicit DriverClassFactory(const FactoryEntry& entry) noexcept;
    DriverClassFactory(const DriverClassFactory&) = delete;
    DriverClassFactory& operator=(const DriverClassFactory&) = delete;

    HRESULT COM_STDCALL QueryInterface(REFIID iid, void** object) override;
    ULONG COM_STDCALL AddRef() override;
    // Deletes the factory when the count reaches 0.
    ULONG COM_STDCALL Release() override;
    HRESULT COM_STDCALL CreateInstance(IUnknown* outer, REFIID iid, void** object) override;
    HRESULT COM_STDCALL LockServer(BOOL lock) override;

private:
    ~DriverClassFactory() = default;

    // Hosts create objects from one thread: no interlocking.
    std::int32_t m_refCount = 0;
    const FactoryEntry* m_entry;
};
