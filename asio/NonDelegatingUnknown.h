#pragma once
// The reference-counting base of the driver's COM objects, with support for
// aggregation. The object's own IUnknown (the non-delegating unknown) does
// the real work; the interfaces that the object derives besides forward
// their IUnknown methods to the owner: the outer unknown when the object is
// aggregated, else the non-delegating unknown.
//
// Constructing an object counts it as live for the module, destroying it
// uncounts it (ModuleCounters.h).
#include "ComTypes.h"

#include <atomic>
#include <cstdint>

class NonDelegatingUnknown : public IUnknown {
public:
    // name: the object's name (kept, never shown); outer: the aggregating
    // object or null.
    NonDelegatingUnknown(const wchar_t* name, IUnknown* outer) noexcept;
    NonDelegatingUnknown(const NonDelegatingUnknown&) = delete;
    NonDelegatingUnknown& operator=(const NonDelegatingUnknown&) = delete;

    // A caller holding the non-delegating unknown as an IUnknown reaches the
    // three operations below through these.
    HRESULT COM_STDCALL QueryInterface(REFIID iid, void** object) final {
        return NonDelegatingQueryInterface(iid, object);
    }
    ULONG COM_STDCALL AddRef() final { return NonDelegatingAddRef(); }
    ULONG COM_STDCALL Release() final { return NonDelegatingRelease(); }

    // IID_IUnknown gives the non-delegating unknown itself; overrides add
    // their own interfaces and fall back to this.
    virtual HRESULT NonDelegatingQueryInterface(REFIID iid, void** object);
    // The new count, at least 1.
    virtual ULONG NonDelegatingAddRef();
    // Deletes the object when the count reaches 0 and returns 0; otherwise
    // the new count, at least 1.
    virtual ULONG NonDelegatingRelease();
    virtual ~NonDelegatingUnknown();

    // The unknown that the object's other interfaces forward to.
    IUnknown* Owner() const noexcept { return m_owner; }
    const wchar_t* Name() const noexcept { return m_name; }

protected:
    // Stores iface in *object and AddRefs it.
    static HRESULT GetInterface(IUnknown* iface, void** object) noexcept;

private:
    const wchar_t* m_name;
    IUnknown* m_owner;
    std::atomic<std::int32_t> m_refCount{0};
};
