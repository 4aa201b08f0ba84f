#pragma once
// The COM binary interface that the driver serves and that hosts call:
// GUIDs in their Windows field layout, the result codes in use, and
// IUnknown and IClassFactory with the Windows slot order.
//
// The interfaces are abstract classes without a virtual destructor, so that
// their virtual tables hold exactly the methods, in declaration order.
#include <cstddef>
#include <cstdint>
#include <cstring>

// Calling conventions of the binary interfaces. On 32-bit x86 Windows the
// methods of IUnknown and IClassFactory and the exports of a COM server are
// stdcall (STDMETHODCALLTYPE), the ASIO interface's methods use the
// compiler's default for member functions (thiscall, as MSVC-built hosts
// call them; mingw's GCC does the same on i686) and ASIO's callbacks are
// cdecl. Every other target has one convention and the macros are empty.
// Every declaration of such a function, overrides included, carries its macro.
#if defined(_WIN32) && defined(__i386__)
#define COM_STDCALL __attribute__((stdcall))
#define ASIO_CDECL __attribute__((cdecl))
#else
#define COM_STDCALL
#define ASIO_CDECL
#endif

struct GUID {
    std::uint32_t Data1;
    std::uint16_t Data2;
    std::uint16_t Data3;
    std::uint8_t Data4[8];
};
static_assert(sizeof(GUID) == 16 && alignof(GUID) == 4);
static_assert(offsetof(GUID, Data2) == 4 && offsetof(GUID, Data3) == 6 && offsetof(GUID, Data4) == 8);

using IID = GUID;
using CLSID = GUID;
using REFIID = const IID&;
using REFCLSID = const CLSID&;

inline bool IsEqualGUID(const GUID& a, const GUID& b) noexcept {
    return std::memcmp(&a, &b, sizeof(GUID)) == 0;
}

using HRESULT = std::int32_t;
using ULONG = std::uint32_t;
using BOOL = std::int32_t;

inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
inline constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003u);
inline constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
inline constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
inline constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = static_cast<HRESULT>(0x80040111u);
// Self-registration (DllRegisterServer, DllUnregisterServer) failed for the
// type library or for the class.
inline constexpr HRESULT SELFREG_E_TYPELIB = static_cast<HRESULT>(0x80040200u);
inline constexpr HRESULT SELFREG_E_CLASS = static_cast<HRESULT>(0x80040201u);

// {00000000-0000-0000-C000-000000000046}
inline constexpr IID IID_IUnknown{0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
// {00000001-0000-0000-C000-000000000046}
inline constexpr IID IID_IClassFactory{0x00000001, 0x0000, 0x0000,
                                       {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
// {00020400-0000-0000-C000-000000000046}
inline constexpr IID IID_IDispatch{0x00020400, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

class IUnknown {
public:
    virtual HRESULT COM_STDCALL QueryInterface(REFIID iid, void** object) = 0;
    virtual ULONG COM_STDCALL AddRef() = 0;
    virtual ULONG COM_STDCALL Release() = 0;

protected:
    IUnknown() = default;
    ~IUnknown() = default;
    IUnknown(const IUnknown&) = default;
    IUnknown& operator=(const IUnknown&) = default;
};

class IClassFactory : public IUnknown {
public:
    virtual HRESULT COM_STDCALL CreateInstance(IUnknown* outer, REFIID iid, void** object) = 0;
    virtual HRESULT COM_STDCALL LockServer(BOOL lock) = 0;

protected:
    IClassFactory() = default;
    ~IClassFactory() = default;
    IClassFactory(const IClassFactory&) = default;
    IClassFactory& operator=(const IClassFactory&) = default;
};

// The exports of an in-process server, as a host resolves them by name. The
// ids are passed by address.
extern "C" {
using DllGetClassObjectFunction = HRESULT(COM_STDCALL*)(const CLSID* clsid, const IID* iid, void** object);
using DllCanUnloadNowFunction = HRESULT(COM_STDCALL*)();
using DllRegisterServerFunction = HRESULT(COM_STDCALL*)();
using DllUnregisterServerFunction = HRESULT(COM_STDCALL*)();
}
