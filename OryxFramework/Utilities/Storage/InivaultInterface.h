#pragma once
// IInivault: the settings store over the maker's ini library. The
// operations come in this fixed order; the binding (CInivaultProxy) and the
// store (LInivault) implement them alike.
//
// Handles are 32-bit integers issued by the library (0 is never valid).
// Results other than those of Load and Unload are the library's own: 0
// success, 1 success with the default, negative for failure; E_FAIL (or
// false) while the library is not loaded. Out arguments described as "set
// first" receive that value before anything else, so they hold it on every
// failure.
#include "Utilities/Storage/Result.h"
#include "Utilities/Storage/StringFwd.h"

#include <cstdint>

namespace Oryx {

class IInivault {
public:
    virtual ~IInivault() = default;

    // Loads the library from `folder` (empty: the system's search order).
    // 0, 1 when it is loaded already, E_FAIL when the library or one of its
    // exports is missing.
    virtual ORYXRESULT Load(const String& folder) = 0;
    // 0, or 1 when nothing is loaded.
    virtual ORYXRESULT Unload() = 0;

    // `handle` is set to 0 first.
    virtual ORYXRESULT OpenIniFile(const String& path, const String& version, const String& application,
                                   std::int32_t& handle) = 0;
    virtual ORYXRESULT WriteIniFile(std::int32_t handle) = 0;
    virtual bool DoesNodeExist(std::int32_t handle, const String& node) = 0;
    virtual ORYXRESULT CloseIniFile(std::int32_t handle, std::int32_t flags) = 0;
    // `value` is set to `defaultValue` first.
    virtual ORYXRESULT GetIniValueInt(std::int32_t handle, const String& key, std::int32_t defaultValue,
                                      std::int32_t& value) = 0;
    virtual ORYXRESULT SetIniValueInt(std::int32_t handle, const String& key, std::int32_t value) = 0;
    // `text` receives the value on 0 and `defaultText` on any other result
    // of the library; it is left as it was while the library is not loaded.
    virtual ORYXRESULT GetIniValueStr(std::int32_t handle, const String& key, const String& defaultText,
                                      String& text) = 0;
    virtual ORYXRESULT SetIniValueStr(std::int32_t handle, const String& key, const String& text) = 0;
    // `count` is set to 0 first.
    virtual ORYXRESULT GetKeyCount(std::int32_t handle, const String& node, std::int32_t& count) = 0;
    // `name` receives the key name on 0 and is left as it was otherwise.
    virtual ORYXRESULT GetKeyNameAt(std::int32_t handle, const String& node, std::int32_t index,
                                    String& name) = 0;
    // `count` is set to 0 first.
    virtual ORYXRESULT GetArrayCount(std::int32_t handle, const String& key, std::int32_t& count) = 0;
    virtual ORYXRESULT SetArrayCount(std::int32_t handle, const String& key, std::int32_t count) = 0;
    // `text` receives the item on 0 and is left as it was otherwise.
    virtual ORYXRESULT GetArrayItemAt(std::int32_t handle, const String& key, std::int32_t index,
                                      String& text) = 0;
    virtual ORYXRESULT SetArrayItemAt(std::int32_t handle, const String& key, std::int32_t index,
                                      const String& text) = 0;
    virtual ORYXRESULT RemoveArrayItemAt(std::int32_t handle, const String& key, std::int32_t index) = 0;
};

} // namespace Oryx
