// The registry of Windows itself (advapi32). A RegistryKey holds its root,
// view and path, and every query opens the key anew, so it sees the current
// contents and fails with NotFound once the key is gone. The views are the
// system's: KEY_WOW64_64KEY and KEY_WOW64_32KEY.
#include "Platform/Registry.h"

#include "Platform/Windows/SystemErrorText.h"
#include "Platform/Windows/WidePath.h"

#include <algorithm>
#include <windows.h>

namespace Oryx::Platform {

// Builds and reads the private parts of RegistryKey (no file on Windows).
struct RegistryAccess {
    // Puts together a key from components that the caller has already checked. It opens nothing
    // itself: OpenKey and OpenSubkey call it only after one successful open.
    static RegistryKey Make(RegistryRoot root, RegistryView view, std::vector<std::string> components) {
        RegistryKey key;
        key.m_root = root;
        key.m_view = view;
        key.m_components = std::move(components);
        return key;
    }
    static const std::vector<std::string>& Components(const RegistryKey& key) { return key.m_components; }
};

namespace {

// The folder under which the 32-bit view keeps its copies. It is added only to paths shown in
// Path() and in messages. The components handed to the system never contain it, because ViewFlag
// chooses the view.
constexpr std::string_view kRedirectName = "Wow6432Node";

// An enum value not listed here gives a null handle, which is then passed unchecked to the system
// call.
HKEY RootHandle(RegistryRoot root) {
    switch (root) {
    case RegistryRoot::ClassesRoot:
        return HKEY_CLASSES_ROOT;
    case RegistryRoot::CurrentUser:
        return HKEY_CURRENT_USER;
    case RegistryRoot::LocalMachine:
        return HKEY_LOCAL_MACHINE;
    case RegistryRoot::Users:
        return HKEY_USERS;
    }
    return nullptr;
}

// Native adds no flag, so the system uses the view that matches the bitness of the process.
REGSAM ViewFlag(RegistryView view) {
    switch (view) {
    case RegistryView::Bits64:
        return KEY_WOW64_64KEY;
    case RegistryView::Bits32:
        return KEY_WOW64_32KEY;
    case RegistryView::Native:
        break;
    }
    return 0;
}

// Folds ASCII letters only. The bytes of multi-byte UTF-8 characters pass through unchanged, so
// non-ASCII names compare with their case as it is.
std::string Lower(std::string_view text) {
    std::string folded(text);
    for (char& c : folded) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return folded;
}

// True when lookups land in the 32-bit view: either that view was asked for, or the view is Native
// in a build with 4-byte pointers.
bool IsRedirectedView(RegistryView view) {
    return view == RegistryView::Bits32 || (view == RegistryView::Native && sizeof(void*) == 4);
}

// The path as the 32-bit view stores it, for Path() and messages: the
// machine's "Software" and the classes' "CLSID" live under "Wow6432Node".
std::vector<std::string> StoredComponents(RegistryRoot root, RegistryView view,
                                          std::vector<std::string> components) {
    // The 64-bit view, Native in a 64-bit build, and an empty path all pass through unchanged.
    if (!IsRedirectedView(view) || components.empty())
        return components;
    const std::string first = Lower(components[0]);
    // Example: LocalMachine with {"SOFTWARE","Acme"} in Bits32 becomes
    // {"SOFTWARE","Wow6432Node","Acme"}. A second component that already reads Wow6432Node, in any
    // case, is left alone, so the node is never doubled.
    if (root == RegistryRoot::LocalMachine && first == "software" &&
        (components.size() < 2 || Lower(components[1]) != Lower(kRedirectName))) {
        components.emplace(components.begin() + 1, kRedirectName);
    } else if (root == RegistryRoot::ClassesRoot && first == "clsid") {
        // Under ClassesRoot the node goes in front: {"CLSID","x"} becomes
        // {"Wow6432Node","CLSID","x"}.
        components.emplace(components.begin(), kRedirectName);
    }
    return components;
}

// Puts backslashes between components only, never in front. An empty list gives an empty string,
// and OpenSystemKey passes that on so the root itself is opened.
std::string JoinPath(const std::vector<std::string>& components) {
    std::string path;
    for (const std::string& component : components) {
        if (!path.empty())
            path += '\\';
        path += component;
    }
    return path;
}

// With no components the result is just the root's name, with no trailing backslash.
std::string DisplayPath(RegistryRoot root, RegistryView view, const std::vector<std::string>& components) {
    const std::string path = JoinPath(StoredComponents(root, view, components));
    return std::string(Registry::RootName(root)) + (path.empty() ? "" : "\\" + path);
}

// The strict conversion returns 0 on malformed UTF-8. It also returns 0 for empty text, which is
// why the empty case is tested on its own and accepted.
bool IsValidUtf8(std::string_view text) {
    return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
                               nullptr, 0) > 0 ||
           text.empty();
}

// Counts code points by skipping continuation bytes (10xxxxxx). For example, "é" stored as C3 A9
// counts 1, and a four-byte character also counts 1.
std::size_t CountChars(std::string_view text) {
    return static_cast<std::size_t>(std::count_if(
        text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// The three-byte view keeps the NUL, which a plain literal would end at. Bad characters are
// checked before length, so a name that is both too long and malformed reports InvalidArgument.
std::optional<RegistryError> CheckName(std::string_view name, std::size_t maxChars, std::string_view what) {
    if (name.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos || !IsValidUtf8(name))
        return RegistryError{RegistryCode::InvalidArgument, std::string(what) + " with invalid characters"};
    if (CountChars(name) > maxChars)
        return RegistryError{RegistryCode::LimitExceeded, std::string(what) + " longer than the limit"};
    return std::nullopt;
}

// An empty path gives no components, which means the root itself. "A\B" gives {"A","B"}. "A\\B",
// "\A" and "A\" each fail on an empty name; for "A\" that name is the one after the last
// separator. The loop ends only through break or return, since path never changes.
RegistryResult<std::vector<std::string>> SplitPath(RegistryRoot root, std::string_view path) {
    if (Registry::RootName(root).empty())
        return RegistryError{RegistryCode::InvalidArgument, "unknown registry root"};
    std::vector<std::string> components;
    for (std::size_t start = 0; !path.empty();) {
        const std::size_t sep = path.find('\\', start);
        const std::string_view name =
            path.substr(start, sep == std::string_view::npos ? std::string_view::npos : sep - start);
        if (name.empty())
            return RegistryError{RegistryCode::InvalidArgument,
                                 "empty key name in \"" + std::string(path) + "\""};
        if (auto error = CheckName(name, kRegistryMaxKeyNameChars, "key name"))
            return std::move(*error);
        // Checked before each append, so the result never holds more than kRegistryMaxDepth
        // components.
        if (components.size() >= kRegistryMaxDepth)
            return RegistryError{RegistryCode::LimitExceeded, "key path deeper than the limit"};
        components.emplace_back(name);
        if (sep == std::string_view::npos)
            break;
        start = sep + 1;
    }
    return components;
}

std::wstring Wide(std::string_view text) {
    return WidePath::Widen(std::string(text));
}

// Falls back to the bare numeric status when the system has no text for it.
std::string SystemMessage(LSTATUS status) {
    const std::string text = SystemErrorText(static_cast<DWORD>(status), ".");
    return text.empty() ? "error " + std::to_string(static_cast<long>(status)) : text;
}

RegistryError KeyNotFound(RegistryRoot root, RegistryView view, const std::vector<std::string>& components) {
    return RegistryError{RegistryCode::NotFound,
                         "registry key not found: " + DisplayPath(root, view, components)};
}

// Sorts a failed status into one of three codes. NotFound covers a missing key, a missing step on
// its path, or a key deleted while it was open. InvalidArgument covers a rejected parameter or
// path name. Anything else becomes IoError. Every message names the key as DisplayPath shows it.
RegistryError Failure(LSTATUS status, std::string_view what, RegistryRoot root, RegistryView view,
                      const std::vector<std::string>& components) {
    if (status == ERROR_FILE_NOT_FOUND || status == ERROR_PATH_NOT_FOUND || status == ERROR_KEY_DELETED)
        return KeyNotFound(root, view, components);
    if (status == ERROR_INVALID_PARAMETER || status == ERROR_BAD_PATHNAME)
        return RegistryError{RegistryCode::InvalidArgument, std::string(what) + " " +
                                                                DisplayPath(root, view, components) + ": " +
                                                                SystemMessage(status)};
    return RegistryError{RegistryCode::IoError, std::string(what) + " " +
                                                    DisplayPath(root, view, components) + ": " +
                                                    SystemMessage(status)};
}

// An open system key, closed when it goes.
class KeyHandle {
public:
    KeyHandle() = default;
    ~KeyHandle() {
        if (m_key != nullptr)
            RegCloseKey(m_key);
    }
    KeyHandle(const KeyHandle&) = delete;
    KeyHandle& operator=(const KeyHandle&) = delete;
    // Lets a system call fill the slot. The slot should still be empty at that point, or the
    // handle already in it is never closed.
    HKEY* Out() { return &m_key; }
    HKEY Get() const { return m_key; }

private:
    HKEY m_key = nullptr;
};

// The path goes without Wow6432Node; the view flag combined into the access rights picks the view.
LSTATUS OpenSystemKey(RegistryRoot root, RegistryView view, const std::vector<std::string>& components,
                      REGSAM access, KeyHandle& key) {
    return RegOpenKeyExW(RootHandle(root), Wide(JoinPath(components)).c_str(), 0, access | ViewFlag(view),
                         key.Out());
}

RegistryResult<void> Open(RegistryRoot root, RegistryView view, const std::vector<std::string>& components,
                          REGSAM access, KeyHandle& key) {
    const LSTATUS status = OpenSystemKey(root, view, components, access, key);
    if (status != ERROR_SUCCESS)
        return Failure(status, "cannot open registry key", root, view, components);
    return {};
}

// UTF-8 text of REG_SZ data: UTF-16LE up to a terminating zero, if any.
std::string TextOf(const std::vector<std::uint8_t>& data) {
    // Halving the size drops an odd final byte. Bytes pair up little-endian, so 41 00 gives L'A'.
    // Cutting at the first zero handles data stored with or without its terminator.
    std::wstring wide(data.size() / 2, L'\0');
    for (std::size_t i = 0; i < wide.size(); ++i)
        wide[i] = static_cast<wchar_t>(data[2 * i] | data[2 * i + 1] << 8);
    if (const auto end = wide.find(L'\0'); end != std::wstring::npos)
        wide.resize(end);
    return WidePath::Narrow(wide);
}

} // namespace

std::string RegistryKey::Path() const {
    return JoinPath(StoredComponents(m_root, m_view, m_components));
}

// Checks the name, opens the key again, then sizes and reads the value in two calls. The handle
// closes when this returns, whatever the outcome.
RegistryResult<RegistryValue> RegistryKey::QueryValue(std::string_view name) const {
    if (auto error = CheckName(name, kRegistryMaxValueNameChars, "value name"))
        return std::move(*error);
    KeyHandle key;
    if (auto opened = Open(m_root, m_view, m_components, KEY_QUERY_VALUE, key); !opened)
        return opened.Error();
    const std::wstring wideName = Wide(name);
    // The value may grow between the size query and the read: try again.
    for (int attempt = 0; attempt < 4; ++attempt) {
        DWORD type = 0;
        DWORD size = 0;
        // With no buffer, this first call only reports the type and the size in bytes.
        LSTATUS status = RegQueryValueExW(key.Get(), wideName.c_str(), nullptr, &type, nullptr, &size);
        if (status == ERROR_FILE_NOT_FOUND)
            return RegistryError{RegistryCode::NotFound, "registry value not found: \"" + std::string(name) +
                                                             "\" in " +
                                                             DisplayPath(m_root, m_view, m_components)};
        if (status != ERROR_SUCCESS)
            return Failure(status, "cannot read registry value in", m_root, m_view, m_components);
        // Checked before allocating, so a huge reported size never reaches the vector.
        if (size > kRegistryMaxValueBytes)
            return RegistryError{RegistryCode::LimitExceeded, "value larger than the limit"};
        std::vector<std::uint8_t> data(size);
        status = RegQueryValueExW(key.Get(), wideName.c_str(), nullptr, &type,
                                  data.empty() ? nullptr : data.data(), &size);
        // The value grew after it was sized, so the loop sizes it again. After four rounds it
        // gives up with the IoError below.
        if (status == ERROR_MORE_DATA)
            continue;
        if (status != ERROR_SUCCESS)
            return Failure(status, "cannot read registry value in", m_root, m_view, m_components);
        // The second call may write fewer bytes than were sized, for example when the value shrank
        // in between.
        data.resize(size);
        RegistryValue value{static_cast<RegistryType>(type), {}};
        // Only String data is turned into UTF-8; data of every other type keeps its raw bytes.
        if (value.type == RegistryType::String) {
            const std::string text = TextOf(data);
            value.data.assign(text.begin(), text.end());
        } else {
            value.data = std::move(data);
        }
        return value;
    }
    return RegistryError{RegistryCode::IoError, "registry value \"" + std::string(name) + "\" in " +
                                                    DisplayPath(m_root, m_view, m_components) +
                                                    " keeps changing"};
}

// Asks for names by index until ERROR_NO_MORE_ITEMS, then sorts them by their ASCII-folded form.
RegistryResult<std::vector<std::string>> RegistryKey::EnumSubkeys() const {
    KeyHandle key;
    if (auto opened = Open(m_root, m_view, m_components, KEY_ENUMERATE_SUB_KEYS, key); !opened)
        return opened.Error();
    std::vector<std::string> names;
    for (DWORD index = 0;; ++index) {
        // One extra element leaves room for the terminator. The length goes in as the buffer size
        // and comes back as the name's length without the terminator.
        wchar_t name[kRegistryMaxKeyNameChars + 1];
        DWORD length = static_cast<DWORD>(std::size(name));
        const LSTATUS status =
            RegEnumKeyExW(key.Get(), index, name, &length, nullptr, nullptr, nullptr, nullptr);
        if (status == ERROR_NO_MORE_ITEMS)
            break;
        if (status != ERROR_SUCCESS)
            return Failure(status, "cannot list the subkeys of", m_root, m_view, m_components);
        names.push_back(WidePath::Narrow(std::wstring(name, length)));
    }
    std::sort(names.begin(), names.end(),
              [](const std::string& a, const std::string& b) { return Lower(a) < Lower(b); });
    return names;
}

// The count is the system's figure at the moment of the query. It can differ from a later
// EnumSubkeys if keys change in between.
RegistryResult<std::uint32_t> RegistryKey::SubkeyCount() const {
    KeyHandle key;
    if (auto opened = Open(m_root, m_view, m_components, KEY_QUERY_VALUE, key); !opened)
        return opened.Error();
    DWORD count = 0;
    const LSTATUS status = RegQueryInfoKeyW(key.Get(), nullptr, nullptr, nullptr, &count, nullptr, nullptr,
                                            nullptr, nullptr, nullptr, nullptr, nullptr);
    if (status != ERROR_SUCCESS)
        return Failure(status, "cannot count the subkeys of", m_root, m_view, m_components);
    return static_cast<std::uint32_t>(count);
}

// Unlike EnumSubkeys, these names keep the order the system lists them in.
RegistryResult<std::vector<std::string>> RegistryKey::EnumValueNames() const {
    KeyHandle key;
    if (auto opened = Open(m_root, m_view, m_components, KEY_QUERY_VALUE, key); !opened)
        return opened.Error();
    std::vector<std::string> names;
    std::wstring name(kRegistryMaxValueNameChars + 1, L'\0');
    for (DWORD index = 0;; ++index) {
        // Reset on every round, because each call overwrites the length with the last name's
        // length.
        DWORD length = static_cast<DWORD>(name.size());
        const LSTATUS status =
            RegEnumValueW(key.Get(), index, name.data(), &length, nullptr, nullptr, nullptr, nullptr);
        if (status == ERROR_NO_MORE_ITEMS)
            break;
        if (status != ERROR_SUCCESS)
            return Failure(status, "cannot list the values of", m_root, m_view, m_components);
        names.push_back(WidePath::Narrow(name.substr(0, length)));
    }
    return names;
}

// Takes a single name only. It opens the child once to show that the child exists and can be read,
// then returns a key that holds the longer path and reopens it for each query.
RegistryResult<RegistryKey> RegistryKey::OpenSubkey(std::string_view name) const {
    if (name.empty() || name.find('\\') != std::string_view::npos)
        return RegistryError{RegistryCode::InvalidArgument,
                             "invalid subkey name \"" + std::string(name) + "\""};
    if (auto error = CheckName(name, kRegistryMaxKeyNameChars, "key name"))
        return std::move(*error);
    // The same depth limit as SplitPath, counted with the new name included.
    if (m_components.size() >= kRegistryMaxDepth)
        return RegistryError{RegistryCode::LimitExceeded, "key path deeper than the limit"};
    std::vector<std::string> components = m_components;
    components.emplace_back(name);
    KeyHandle key;
    if (auto opened = Open(m_root, m_view, components, KEY_QUERY_VALUE, key); !opened)
        return opened.Error();
    return RegistryAccess::Make(m_root, m_view, std::move(components));
}

namespace Registry {

// The system's registry is no file, so this always answers NotFound.
RegistryResult<std::string> Folder() {
    return RegistryError{RegistryCode::NotFound, "the system's registry has no folder"};
}

// Opens the key once so that a missing or unreadable key fails here rather than at the first
// query.
RegistryResult<RegistryKey> OpenKey(RegistryRoot root, std::string_view path, RegistryView view) {
    auto components = SplitPath(root, path);
    if (!components)
        return components.Error();
    KeyHandle key;
    if (auto opened = Open(root, view, components.Value(), KEY_QUERY_VALUE, key); !opened)
        return opened.Error();
    return RegistryAccess::Make(root, view, std::move(components).Value());
}

// Creates the keys that are missing along the path, or opens the key if it already exists; either
// counts as success. The handle closes on return.
RegistryResult<void> CreateKey(RegistryRoot root, std::string_view path, RegistryView view) {
    auto components = SplitPath(root, path);
    if (!components)
        return components.Error();
    KeyHandle key;
    const LSTATUS status = RegCreateKeyExW(RootHandle(root), Wide(JoinPath(components.Value())).c_str(), 0,
                                           nullptr, REG_OPTION_NON_VOLATILE, KEY_QUERY_VALUE | ViewFlag(view),
                                           nullptr, key.Out(), nullptr);
    if (status != ERROR_SUCCESS)
        return Failure(status, "cannot create registry key", root, view, components.Value());
    return {};
}

// Checks the name, the size and the UTF-8 before touching the registry, so a rejected value leaves
// no new key behind. Only then is the key path created if it is missing.
RegistryResult<void> SetValue(RegistryRoot root, std::string_view path, std::string_view name,
                              const RegistryValue& value, RegistryView view) {
    if (auto error = CheckName(name, kRegistryMaxValueNameChars, "value name"))
        return std::move(*error);
    if (value.data.size() > kRegistryMaxValueBytes)
        return RegistryError{RegistryCode::LimitExceeded, "value larger than the limit"};
    if (value.type == RegistryType::String && !IsValidUtf8(value.Text()))
        return RegistryError{RegistryCode::InvalidArgument, "string value that is not UTF-8"};
    auto components = SplitPath(root, path);
    if (!components)
        return components.Error();
    KeyHandle key;
    LSTATUS status =
        RegCreateKeyExW(RootHandle(root), Wide(JoinPath(components.Value())).c_str(), 0, nullptr,
                        REG_OPTION_NON_VOLATILE, KEY_SET_VALUE | ViewFlag(view), nullptr, key.Out(), nullptr);
    if (status != ERROR_SUCCESS)
        return Failure(status, "cannot create registry key", root, view, components.Value());
    std::vector<std::uint8_t> bytes;
    // For example, "Hi" gives 48 00 69 00 00 00, six bytes in all. The size limit was checked on
    // the UTF-8 form, before this encoding.
    if (value.type == RegistryType::String) {
        // UTF-16LE with its terminating zero, as the system stores text.
        const std::wstring wide = Wide(value.Text());
        bytes.reserve((wide.size() + 1) * 2);
        for (const wchar_t c : wide) {
            bytes.push_back(static_cast<std::uint8_t>(c & 0xFF));
            bytes.push_back(static_cast<std::uint8_t>((c >> 8) & 0xFF));
        }
        bytes.push_back(0);
        bytes.push_back(0);
    } else {
        bytes = value.data;
    }
    // Empty data goes as a null pointer with a size of 0.
    status = RegSetValueExW(key.Get(), Wide(name).c_str(), 0, static_cast<DWORD>(value.type),
                            bytes.empty() ? nullptr : bytes.data(), static_cast<DWORD>(bytes.size()));
    if (status != ERROR_SUCCESS)
        return Failure(status, "cannot write registry value in", root, view, components.Value());
    return {};
}

// Opens the key with the right to set values, which covers deleting them; it creates nothing.
RegistryResult<void> DeleteValue(RegistryRoot root, std::string_view path, std::string_view name,
                                 RegistryView view) {
    if (auto error = CheckName(name, kRegistryMaxValueNameChars, "value name"))
        return std::move(*error);
    auto components = SplitPath(root, path);
    if (!components)
        return components.Error();
    KeyHandle key;
    if (auto opened = Open(root, view, components.Value(), KEY_SET_VALUE, key); !opened)
        return opened.Error();
    const LSTATUS status = RegDeleteValueW(key.Get(), Wide(name).c_str());
    // A missing value is told apart from a missing key, which Open already reported as NotFound.
    if (status == ERROR_FILE_NOT_FOUND)
        return RegistryError{RegistryCode::NotFound, "registry value not found: \"" + std::string(name) +
                                                         "\" in " +
                                                         DisplayPath(root, view, components.Value())};
    if (status != ERROR_SUCCESS)
        return Failure(status, "cannot delete registry value in", root, view, components.Value());
    return {};
}

// Opens the parent, then deletes the last component and everything below it. For example, "A\B\C"
// opens "A\B" and deletes "C". A one-name path opens the root itself through the empty parent
// path.
RegistryResult<void> DeleteKeyTree(RegistryRoot root, std::string_view path, RegistryView view) {
    auto components = SplitPath(root, path);
    if (!components)
        return components.Error();
    if (components->empty())
        return RegistryError{RegistryCode::InvalidArgument, "a root key cannot be deleted"};
    const std::vector<std::string> parentPath(components->begin(), components->end() - 1);
    KeyHandle parent;
    LSTATUS status = OpenSystemKey(root, view, parentPath, KEY_ALL_ACCESS, parent);
    // A missing parent is reported as the full key being missing, so the message names what the
    // caller asked for.
    if (status == ERROR_FILE_NOT_FOUND)
        return KeyNotFound(root, view, components.Value());
    if (status != ERROR_SUCCESS)
        return Failure(status, "cannot open registry key", root, view, parentPath);
    // The key with everything below it, in the parent's view.
    status = RegDeleteTreeW(parent.Get(), Wide(components->back()).c_str());
    // The key can vanish between the parent's open and the delete; that case also counts as
    // NotFound.
    if (status == ERROR_FILE_NOT_FOUND)
        return KeyNotFound(root, view, components.Value());
    if (status != ERROR_SUCCESS)
        return Failure(status, "cannot delete registry key", root, view, components.Value());
    return {};
}

} // namespace Registry

} // namespace Oryx::Platform
