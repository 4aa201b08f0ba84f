#pragma once
// LRootModule: the root of the engine's module tree and the engine's link to
// the device. It loads the device interface library, connects the first
// device, keeps the last known value of parameters 0 to 10 in a cache and
// reports every change through its change callback. Values reach it from
// its modules (writes to the device) and from the library's value callback,
// which may run on a thread of the library's; one re-entrant lock guards the
// cache.
#include "Engine/Device.h"
#include "HwlinkBinding/Hwlink.h"
#include "Engine/ModuleInterfaces.h"
#include "Platform/RecursiveLock.h"

#include <cstddef>
#include <cstdint>
#include <string>

// Reports a changed value: (context, absolute parameter ID, value) -> status.
using ParamChangeCallback = Oryx::ORYXRESULT (*)(void* context, std::int32_t paramID, const Oryx::Variant* value);

class LRootModule : public IRootModule {
public:
    // The library looked for in the program's folder when no path is given.
    static constexpr const char16_t* kDefaultLibraryName = u"libHwlink.so";
    // Room for that path, its terminating zero included.
    static constexpr std::size_t kDefaultPathBufferChars = 261;

    // Creates the root and its device tree and loads the library at
    // `libraryPath` (UTF-16), or, with a null path, the library of the
    // default name in the program's folder. A library that cannot be loaded
    // leaves the root without one; every library call then fails.
    static Oryx::RCPtr<LRootModule> Create(const char16_t* libraryPath);

    // The root owns no parameter: both always raise a logic error.
    Oryx::ORYXRESULT SetParamValueLocal(std::int32_t paramID, const Oryx::Variant& value) override;
    Oryx::Variant GetParamValueLocal(std::int32_t paramID) const override;
    // Writes the value to the device; the library's status.
    Oryx::ORYXRESULT SetParamValueChild(std::int32_t paramID, const Oryx::Variant& value) override;
    // The cached value.
    Oryx::Variant GetParamValueChild(std::int32_t paramID) const override;
    // IDs first ... first + 10: caches a value that differs from the cached
    // one (same kind, same content) and reports it; returns 0. Other IDs:
    // -1, nothing changes.
    Oryx::ORYXRESULT StoreParamValue(std::int32_t paramID, const Oryx::Variant& value) override;
    // A copy of the cached value; empty for IDs outside first ... first + 10.
    Oryx::Variant GetStoredParamValue(std::int32_t paramID) const override;

    // Calls the change callback; its status (0 without a callback).
    Oryx::ORYXRESULT ParamValueChanged(std::int32_t paramID, const Oryx::Variant& value) override;
    // Latencies (first - 248): the library's answer, online or not. Attached
    // state (first - 2): false while offline, else the library's answer.
    // Other IDs as every root answers them.
    Oryx::Variant GetParamValue(std::int32_t paramID) override;
    // As every root, except that the attached state is asked of the library
    // even while offline (empty without a library).
    Oryx::ORYXRESULT RefreshParamValues(std::int32_t firstParamID, std::int32_t count) override;
    Oryx::RCPtr<IDevice> GetDevice() const override;

    // Creates the device child.
    virtual void CreateSubModules();

    // Sets the function that reports changed values, and its context.
    void SetChangeCallback(ParamChangeCallback callback, void* context);
    // Connects the first device the library finds and reads parameters 0 to
    // 10 into the cache. Without a connected device afterwards (no library,
    // no device, a failed connection) the root is offline for good.
    void ConnectFirstDevice();
    // Disconnects the connected device; the library's status.
    Oryx::ORYXRESULT DisconnectDevice();

    bool IsLibraryLoaded() const noexcept { return m_hwlink.IsLoaded(); }
    // The path the library was loaded from or looked for (UTF-8); empty when
    // there was none to try.
    const std::string& GetLibraryPath() const noexcept { return m_libraryPath; }
    const XDI_DeviceID& GetDeviceID() const noexcept { return m_deviceID; }

    // The value callback given to the library (`context` is the root): may
    // run on any thread. Parameters 0 to 10 that differ from the cache are
    // cached and reported twice; the attached state (-2) is reported once
    // and not cached; other IDs are ignored.
    static void ValueCallback(void* context, const XDI_DeviceID* device, std::int32_t paramID,
                              const Oryx::Variant* value);

    // The default library's path in the program's folder (UTF-8), or empty
    // when it does not fit the path buffer.
    static std::string GetDefaultLibraryPath();

private:
    explicit LRootModule(const char16_t* libraryPath);
    ~LRootModule() override;

    void OnDeviceValue(std::int32_t deviceParamID, const Oryx::Variant& value);
    // The cache slot of an absolute ID, or -1.
    std::int32_t CacheIndex(std::int32_t paramID) const noexcept;
    // The library's answer for a parameter of the device (relative ID).
    Oryx::Variant ReadLibraryValue(std::int32_t deviceParamID);

    Oryx::RCPtr<LDevice> m_device;
    Oryx::Variant m_cache[kDeviceParamCount]; // under m_lock
    ParamChangeCallback m_changeCallback = nullptr; // under m_lock
    void* m_changeContext = nullptr;                // under m_lock
    XDI_Hwlink m_hwlink;
    XDI_DeviceID m_deviceID{};
    std::string m_libraryPath;
    mutable Oryx::Platform::RecursiveLock m_lock;
};
