/*
 * Implements the settings store by handing each IInivault call to its proxy member with the same
 * arguments and returning the result unchanged. Every contract therefore comes from
 * CInivaultProxy, including the out-argument rules and E_FAIL while unloaded; the store adds no
 * state or checks of its own.
 */
#include "Utilities/Storage/InivaultStore.h"

namespace Oryx {

// Defaulted here rather than in the header; the destructor destroys m_proxy, whose own destructor
// unloads the library.
LInivault::LInivault() noexcept = default;
LInivault::~LInivault() = default;

// S_FALSE when already loaded and E_FAIL when the library or an export is missing, as the proxy
// decides.
ORYXRESULT LInivault::Load(const String& folder) {
    return m_proxy.Load(folder);
}

ORYXRESULT LInivault::Unload() {
    return m_proxy.Unload();
}

ORYXRESULT LInivault::OpenIniFile(const String& path, const String& version, const String& application,
                                  std::int32_t& handle) {
    return m_proxy.OpenIniFile(path, version, application, handle);
}

ORYXRESULT LInivault::WriteIniFile(std::int32_t handle) {
    return m_proxy.WriteIniFile(handle);
}

bool LInivault::DoesNodeExist(std::int32_t handle, const String& node) {
    return m_proxy.DoesNodeExist(handle, node);
}

ORYXRESULT LInivault::CloseIniFile(std::int32_t handle, std::int32_t flags) {
    return m_proxy.CloseIniFile(handle, flags);
}

ORYXRESULT LInivault::GetIniValueInt(std::int32_t handle, const String& key, std::int32_t defaultValue,
                                     std::int32_t& value) {
    return m_proxy.GetIniValueInt(handle, key, defaultValue, value);
}

ORYXRESULT LInivault::SetIniValueInt(std::int32_t handle, const String& key, std::int32_t value) {
    return m_proxy.SetIniValueInt(handle, key, value);
}

// text follows the proxy's rule: the value on INIVAULT_OK, defaultText on other library results,
// untouched while unloaded.
ORYXRESULT LInivault::GetIniValueStr(std::int32_t handle, const String& key, const String& defaultText,
                                     String& text) {
    return m_proxy.GetIniValueStr(handle, key, defaultText, text);
}

ORYXRESULT LInivault::SetIniValueStr(std::int32_t handle, const String& key, const String& text) {
    return m_proxy.SetIniValueStr(handle, key, text);
}

ORYXRESULT LInivault::GetKeyCount(std::int32_t handle, const String& node, std::int32_t& count) {
    return m_proxy.GetKeyCount(handle, node, count);
}

ORYXRESULT LInivault::GetKeyNameAt(std::int32_t handle, const String& node, std::int32_t index,
                                   String& name) {
    return m_proxy.GetKeyNameAt(handle, node, index, name);
}

ORYXRESULT LInivault::GetArrayCount(std::int32_t handle, const String& key, std::int32_t& count) {
    return m_proxy.GetArrayCount(handle, key, count);
}

ORYXRESULT LInivault::SetArrayCount(std::int32_t handle, const String& key, std::int32_t count) {
    return m_proxy.SetArrayCount(handle, key, count);
}

ORYXRESULT LInivault::GetArrayItemAt(std::int32_t handle, const String& key, std::int32_t index,
                                     String& text) {
    return m_proxy.GetArrayItemAt(handle, key, index, text);
}

// Index and text pass straight through; no range is checked at this layer.
ORYXRESULT LInivault::SetArrayItemAt(std::int32_t handle, const String& key, std::int32_t index,
                                     const String& text) {
    return m_proxy.SetArrayItemAt(handle, key, index, text);
}

ORYXRESULT LInivault::RemoveArrayItemAt(std::int32_t handle, const String& key, std::int32_t index) {
    return m_proxy.RemoveArrayItemAt(handle, key, index);
}

} // namespace Oryx
