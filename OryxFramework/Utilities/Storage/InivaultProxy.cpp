/*
 * Binds the ini library at run time and adapts its C exports to IInivault. Load opens the module,
 * resolves every export into an Exports table and installs the table only when all of them were
 * found, so a non-null table is the one sign of a usable library. Each later operation checks that
 * sign, converts its String arguments to UTF-8 and calls the export. The three text getters go
 * through CallForText, which sizes the buffer the library's way and turns the bytes back into a
 * String.
 */
#include "Utilities/Storage/InivaultProxy.h"

#include "Utilities/Storage/OryxFile.h"
#include "Utilities/Storage/String.h"

#include <Inivault.h>

#include <cstring>
#include <functional>
#include <type_traits>
#include <vector>

namespace Oryx {

// Function pointers into the library, all null until Load fills them; Load keeps a table only when
// none of them is left null.
struct CInivaultProxy::Exports {
    INIVAULT_PFN_OpenIniFile OpenIniFile = nullptr;
    INIVAULT_PFN_WriteIniFile WriteIniFile = nullptr;
    INIVAULT_PFN_DoesNodeExist DoesNodeExist = nullptr;
    INIVAULT_PFN_CloseIniFile CloseIniFile = nullptr;
    INIVAULT_PFN_GetIniValueInt GetIniValueInt = nullptr;
    INIVAULT_PFN_SetIniValueInt SetIniValueInt = nullptr;
    INIVAULT_PFN_GetIniValueStr GetIniValueStr = nullptr;
    INIVAULT_PFN_SetIniValueStr SetIniValueStr = nullptr;
    INIVAULT_PFN_GetKeyCount GetKeyCount = nullptr;
    INIVAULT_PFN_GetKeyNameAt GetKeyNameAt = nullptr;
    INIVAULT_PFN_GetArrayCount GetArrayCount = nullptr;
    INIVAULT_PFN_SetArrayCount SetArrayCount = nullptr;
    INIVAULT_PFN_GetArrayItemAt GetArrayItemAt = nullptr;
    INIVAULT_PFN_SetArrayItemAt SetArrayItemAt = nullptr;
    INIVAULT_PFN_RemoveArrayItemAt RemoveArrayItemAt = nullptr;
};

namespace {

// The first call of a text export uses a buffer of this many bytes.
constexpr std::int32_t kFirstTextBuffer = 1024;
// A value that grew again between the calls is asked for once more, up to
// this many calls in all.
constexpr int kMaxTextCalls = 4;

using TextCall = std::function<std::int32_t(char* buffer, std::int32_t size, std::int32_t* needed)>;

// Calls a text export the library's way: a 1024-byte buffer first and, when
// the library answers that it is too small, a buffer of the size it asked
// for. On 0 `text` receives the whole value.
std::int32_t CallForText(const TextCall& call, String& text) {
    // Zero-filled, so a call that writes nothing yet returns INIVAULT_OK gives an empty text.
    // Example: the library answers MOREDATA with needed 3000, so the buffer becomes 3000 bytes and
    // the second call receives the whole value.
    std::vector<char> buffer(static_cast<std::size_t>(kFirstTextBuffer), '\0');
    // Starts as MOREDATA only so that the loop makes its first call.
    std::int32_t result = INIVAULT_E_MOREDATA;
    for (int attempt = 0; attempt < kMaxTextCalls && result == INIVAULT_E_MOREDATA; ++attempt) {
        std::int32_t needed = 0;
        result = call(buffer.data(), static_cast<std::int32_t>(buffer.size()), &needed);
        if (result == INIVAULT_E_MOREDATA) {
            // Without a larger size a further call would get the same answer, so the loop stops
            // here instead of spending its remaining calls.
            if (needed <= static_cast<std::int32_t>(buffer.size()))
                return result; // the library asked for nothing larger: give up
            buffer.assign(static_cast<std::size_t>(needed), '\0');
        }
    }
    // After four MOREDATA answers, or on any failure, text keeps its old value and the library's
    // result goes back to the caller.
    if (result == INIVAULT_OK) {
        // Bounded by the buffer, whatever the library left in it.
        const auto* end = static_cast<const char*>(std::memchr(buffer.data(), '\0', buffer.size()));
        // With no terminator in the buffer the whole buffer is taken, so the length never exceeds
        // the buffer's size.
        const std::size_t length =
            end != nullptr ? static_cast<std::size_t>(end - buffer.data()) : buffer.size();
        text = String(buffer.data(), static_cast<std::int32_t>(length));
    }
    return result;
}

} // namespace

CInivaultProxy::CInivaultProxy() noexcept = default;

// Releases the library together with the proxy; when nothing is loaded, Unload just returns
// S_FALSE.
CInivaultProxy::~CInivaultProxy() {
    Unload();
}

ORYXRESULT CInivaultProxy::Load(const String& folder) {
    // A second Load keeps the current module and table rather than opening the file again.
    if (IsLoaded())
        return S_FALSE;
    const String file = CombinePath(folder, String(kLibraryName));
    // The combined path is handed to the module loader as UTF-8.
    if (!m_module.Load(file.ToUTF8().ToStd()))
        return E_FAIL;

    // Built aside so that m_exports stays null, and IsLoaded false, until every export is known.
    auto exports = std::make_unique<Exports>();
    bool complete = true;
    // function is a reference to a table member, so remove_reference yields the plain pointer type
    // that ResolveFunction is asked for. complete stays true only while every name resolves; the
    // remaining names are still looked up after a miss.
    const auto resolve = [&](auto& function, const char* name) {
        function = m_module.ResolveFunction<std::remove_reference_t<decltype(function)>>(name);
        complete = complete && function != nullptr;
    };
    resolve(exports->OpenIniFile, "OpenIniFile");
    resolve(exports->WriteIniFile, "WriteIniFile");
    resolve(exports->DoesNodeExist, "DoesNodeExist");
    resolve(exports->CloseIniFile, "CloseIniFile");
    resolve(exports->GetIniValueInt, "GetIniValueInt");
    resolve(exports->SetIniValueInt, "SetIniValueInt");
    resolve(exports->GetIniValueStr, "GetIniValueStr");
    resolve(exports->SetIniValueStr, "SetIniValueStr");
    resolve(exports->GetKeyCount, "GetKeyCount");
    resolve(exports->GetKeyNameAt, "GetKeyNameAt");
    resolve(exports->GetArrayCount, "GetArrayCount");
    resolve(exports->SetArrayCount, "SetArrayCount");
    resolve(exports->GetArrayItemAt, "GetArrayItemAt");
    resolve(exports->SetArrayItemAt, "SetArrayItemAt");
    resolve(exports->RemoveArrayItemAt, "RemoveArrayItemAt");
    // The partial table is discarded with exports on return and the module is closed, leaving the
    // proxy as it was before Load.
    if (!complete) {
        m_module.Unload();
        return E_FAIL;
    }
    m_exports = std::move(exports);
    return S_OK;
}

ORYXRESULT CInivaultProxy::Unload() {
    if (!IsLoaded())
        return S_FALSE;
    // The table goes first, so IsLoaded is already false before the module is unloaded.
    m_exports.reset();
    m_module.Unload();
    return S_OK;
}

ORYXRESULT CInivaultProxy::OpenIniFile(const String& path, const String& version, const String& application,
                                       std::int32_t& handle) {
    // Cleared before the loaded check, so the caller sees 0, never a valid handle, on every
    // failure path.
    handle = 0;
    if (!IsLoaded())
        return E_FAIL;
    // The UTF-8 temporaries live until the end of this full expression, so their pointers stay
    // valid through the call.
    return m_exports->OpenIniFile(path.ToUTF8().GetString(), version.ToUTF8().GetString(),
                                  application.ToUTF8().GetString(), &handle);
}

ORYXRESULT CInivaultProxy::WriteIniFile(std::int32_t handle) {
    if (!IsLoaded())
        return E_FAIL;
    return m_exports->WriteIniFile(handle);
}

bool CInivaultProxy::DoesNodeExist(std::int32_t handle, const String& node) {
    if (!IsLoaded())
        return false;
    // False while not loaded, which a caller cannot tell apart from a missing node.
    return m_exports->DoesNodeExist(handle, node.ToUTF8().GetString()) != 0;
}

ORYXRESULT CInivaultProxy::CloseIniFile(std::int32_t handle, std::int32_t flags) {
    if (!IsLoaded())
        return E_FAIL;
    return m_exports->CloseIniFile(handle, flags);
}

ORYXRESULT CInivaultProxy::GetIniValueInt(std::int32_t handle, const String& key, std::int32_t defaultValue,
                                          std::int32_t& value) {
    // Set before the check, so E_FAIL also leaves the default in value; the library receives both
    // the default and the out pointer.
    value = defaultValue;
    if (!IsLoaded())
        return E_FAIL;
    return m_exports->GetIniValueInt(handle, key.ToUTF8().GetString(), defaultValue, &value);
}

ORYXRESULT CInivaultProxy::SetIniValueInt(std::int32_t handle, const String& key, std::int32_t value) {
    if (!IsLoaded())
        return E_FAIL;
    return m_exports->SetIniValueInt(handle, key.ToUTF8().GetString(), value);
}

ORYXRESULT CInivaultProxy::GetIniValueStr(std::int32_t handle, const String& key, const String& defaultText,
                                          String& text) {
    if (!IsLoaded())
        return E_FAIL;
    // Kept as named locals because the lambda may run up to four times and needs the same pointers
    // on each call; temporaries would end after the first statement.
    const NarrowString key8 = key.ToUTF8();
    const NarrowString default8 = defaultText.ToUTF8();
    const std::int32_t result = CallForText(
        [&](char* buffer, std::int32_t size, std::int32_t* needed) {
            return m_exports->GetIniValueStr(handle, key8.GetString(), default8.GetString(), buffer, size,
                                             needed);
        },
        text);
    // Any other result, a library failure or a MOREDATA give-up, replaces text with defaultText as
    // the caller gave it.
    if (result != INIVAULT_OK)
        text = defaultText;
    return result;
}

ORYXRESULT CInivaultProxy::SetIniValueStr(std::int32_t handle, const String& key, const String& text) {
    if (!IsLoaded())
        return E_FAIL;
    return m_exports->SetIniValueStr(handle, key.ToUTF8().GetString(), text.ToUTF8().GetString());
}

ORYXRESULT CInivaultProxy::GetKeyCount(std::int32_t handle, const String& node, std::int32_t& count) {
    // As in GetIniValueInt, the out value is fixed before the loaded check, so a failed call
    // reports zero keys.
    count = 0;
    if (!IsLoaded())
        return E_FAIL;
    return m_exports->GetKeyCount(handle, node.ToUTF8().GetString(), &count);
}

ORYXRESULT CInivaultProxy::GetKeyNameAt(std::int32_t handle, const String& node, std::int32_t index,
                                        String& name) {
    if (!IsLoaded())
        return E_FAIL;
    // Named for the same reason as key8 in GetIniValueStr; name changes only when CallForText ends
    // with INIVAULT_OK.
    const NarrowString node8 = node.ToUTF8();
    return CallForText(
        [&](char* buffer, std::int32_t size, std::int32_t* needed) {
            return m_exports->GetKeyNameAt(handle, node8.GetString(), index, buffer, size, needed);
        },
        name);
}

ORYXRESULT CInivaultProxy::GetArrayCount(std::int32_t handle, const String& key, std::int32_t& count) {
    // Zeroed before the check, so an unloaded library reports an empty array.
    count = 0;
    if (!IsLoaded())
        return E_FAIL;
    return m_exports->GetArrayCount(handle, key.ToUTF8().GetString(), &count);
}

ORYXRESULT CInivaultProxy::SetArrayCount(std::int32_t handle, const String& key, std::int32_t count) {
    if (!IsLoaded())
        return E_FAIL;
    return m_exports->SetArrayCount(handle, key.ToUTF8().GetString(), count);
}

ORYXRESULT CInivaultProxy::GetArrayItemAt(std::int32_t handle, const String& key, std::int32_t index,
                                          String& text) {
    if (!IsLoaded())
        return E_FAIL;
    // As in GetKeyNameAt, text keeps its old value unless the library answers INIVAULT_OK.
    const NarrowString key8 = key.ToUTF8();
    return CallForText(
        [&](char* buffer, std::int32_t size, std::int32_t* needed) {
            return m_exports->GetArrayItemAt(handle, key8.GetString(), index, buffer, size, needed);
        },
        text);
}

ORYXRESULT CInivaultProxy::SetArrayItemAt(std::int32_t handle, const String& key, std::int32_t index,
                                          const String& text) {
    if (!IsLoaded())
        return E_FAIL;
    // Both texts are converted for this one call; the range of index is left to the library.
    return m_exports->SetArrayItemAt(handle, key.ToUTF8().GetString(), index, text.ToUTF8().GetString());
}

ORYXRESULT CInivaultProxy::RemoveArrayItemAt(std::int32_t handle, const String& key, std::int32_t index) {
    if (!IsLoaded())
        return E_FAIL;
    return m_exports->RemoveArrayItemAt(handle, key.ToUTF8().GetString(), index);
}

} // namespace Oryx
