// The file registry: one registry editor file per root in a registry folder.
// Reads go through a per-file cache that is checked against the file's
// identity on every call; writes lock the folder, rewrite the whole file
// into a temporary file and rename it over the old one (RegistryStore).
#include "Platform/Registry.h"

#include "Platform/Linux/RegistryFile.h"
#include "Platform/Linux/RegistryStore.h"

#include <cstdlib>
#include <functional>
#include <memory>
#include <pwd.h>

namespace Oryx::Platform {

// Builds and reads the private parts of RegistryKey.
struct RegistryAccess {
    // Used here only after Snapshot has found the key, with components already checked by
    // ResolvePath or OpenSubkey.
    static RegistryKey Make(std::string file, RegistryRoot root, RegistryView view,
                            std::vector<std::string> components) {
        RegistryKey key;
        key.m_file = std::move(file);
        key.m_root = root;
        key.m_view = view;
        key.m_components = std::move(components);
        return key;
    }
    static const std::string& File(const RegistryKey& key) { return key.m_file; }
    static const std::vector<std::string>& Components(const RegistryKey& key) { return key.m_components; }
};

namespace {

using RegistryFile::Key;
using RegistryStore::ParsedFile;

constexpr std::string_view kFileExtension = ".reg";
constexpr std::string_view kLockFileName = ".lock";
// Key name that ResolvePath inserts into paths in the 32-bit view.
constexpr std::string_view kRedirectName = "Wow6432Node";

// Builds the backslash path used in error messages, starting with the root's name.
std::string DisplayPath(RegistryRoot root, const std::vector<std::string>& components) {
    std::string path(Registry::RootName(root));
    for (const std::string& component : components) {
        path += '\\';
        path += component;
    }
    return path;
}

// Joins folder and file name with exactly one slash, so "/r" and "/r/" both give "/r/" + root name
// + ".reg". An empty folder gives a bare relative file name.
std::string FilePath(const std::string& folder, RegistryRoot root) {
    std::string path = folder;
    if (!path.empty() && path.back() != '/') {
        path += '/';
    }
    path += Registry::RootName(root);
    path += kFileExtension;
    return path;
}

// The native view counts as 32-bit when this build's pointers are 4 bytes.
bool IsRedirectedView(RegistryView view) {
    return view == RegistryView::Bits32 || (view == RegistryView::Native && sizeof(void*) == 4);
}

// Checks a key or value name that is to be looked up or stored.
std::optional<RegistryError> CheckName(std::string_view name, std::size_t maxChars, std::string_view what) {
    // CR, LF and NUL are refused because each name is written on one line of the text file.
    // Invalid UTF-8 is refused too.
    if (name.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos ||
        !RegistryFile::IsValidUtf8(name)) {
        return RegistryError{RegistryCode::InvalidArgument, std::string(what) + " with invalid characters"};
    }
    // The limit is in characters, not bytes: "é" takes two bytes but counts as one.
    if (RegistryFile::CountChars(name) > maxChars) {
        return RegistryError{RegistryCode::LimitExceeded, std::string(what) + " longer than the limit"};
    }
    return std::nullopt;
}

// Splits a key path and applies the view: in the 32-bit view the machine's
// "Software" and the classes' "CLSID" live under "Wow6432Node".
RegistryResult<std::vector<std::string>> ResolvePath(RegistryRoot root, std::string_view path,
                                                     RegistryView view) {
    if (Registry::RootName(root).empty()) {
        return RegistryError{RegistryCode::InvalidArgument, "unknown registry root"};
    }
    std::vector<std::string> components;
    // Splits on backslashes. An empty path gives no components, meaning the root itself. A
    // leading, trailing or doubled backslash yields an empty name, which is refused. For example,
    // "A\B" becomes {"A","B"}.
    for (std::size_t start = 0; !path.empty();) {
        const std::size_t sep = path.find('\\', start);
        const std::string_view name =
            path.substr(start, sep == std::string_view::npos ? std::string_view::npos : sep - start);
        if (name.empty()) {
            return RegistryError{RegistryCode::InvalidArgument,
                                 "empty key name in \"" + std::string(path) + "\""};
        }
        if (auto error = CheckName(name, kRegistryMaxKeyNameChars, "key name")) {
            return std::move(*error);
        }
        // The check comes before each append, so at most kRegistryMaxDepth components are kept.
        if (components.size() >= kRegistryMaxDepth) {
            return RegistryError{RegistryCode::LimitExceeded, "key path deeper than the limit"};
        }
        components.emplace_back(name);
        if (sep == std::string_view::npos) {
            break;
        }
        start = sep + 1;
    }
    // Names compare case-insensitively. In LocalMachine, "SOFTWARE\x" becomes
    // "SOFTWARE\Wow6432Node\x", unless Wow6432Node is already second. In ClassesRoot, "CLSID\x"
    // becomes "Wow6432Node\CLSID\x".
    if (IsRedirectedView(view) && !components.empty()) {
        const std::string first = RegistryFile::FoldName(components[0]);
        const std::string folded = RegistryFile::FoldName(kRedirectName);
        if (root == RegistryRoot::LocalMachine && first == "software" &&
            (components.size() < 2 || RegistryFile::FoldName(components[1]) != folded)) {
            components.emplace(components.begin() + 1, kRedirectName);
        } else if (root == RegistryRoot::ClassesRoot && first == "clsid") {
            components.emplace(components.begin(), kRedirectName);
        }
        // The inserted name can push a path that was at the limit one level over it, hence this
        // second check.
        if (components.size() > kRegistryMaxDepth) {
            return RegistryError{RegistryCode::LimitExceeded, "key path deeper than the limit"};
        }
    }
    return components;
}

// Follows the components through case-insensitive FindChild and returns null as soon as a name is
// missing. An empty list returns key itself. The template serves both const and mutable trees.
template <class K> K* Walk(K* key, const std::vector<std::string>& components) {
    for (const std::string& name : components) {
        if (key == nullptr) {
            break;
        }
        key = key->FindChild(name);
    }
    return key;
}

RegistryError KeyNotFound(RegistryRoot root, const std::vector<std::string>& components) {
    return RegistryError{RegistryCode::NotFound, "registry key not found: " + DisplayPath(root, components)};
}

// The tree behind an open key and the key's node in it.
struct KeySnapshot {
    // Keeps the tree alive for as long as key, which points into it, is in use.
    std::shared_ptr<const Key> tree;
    const Key* key = nullptr;
};

// Each read method calls this afresh, so it sees the file as it is at that call, not as it was
// when the key was opened. A missing key gives NotFound with its full display path.
RegistryResult<KeySnapshot> Snapshot(const std::string& file, RegistryRoot root,
                                     const std::vector<std::string>& components) {
    auto tree = RegistryStore::CachedTree(file, Registry::RootName(root));
    if (!tree) {
        return tree.Error();
    }
    const Key* key = Walk(tree.Value().get(), components);
    if (key == nullptr) {
        return KeyNotFound(root, components);
    }
    return KeySnapshot{std::move(tree).Value(), key};
}

using Edit = std::function<RegistryResult<void>(Key& root, const std::vector<std::string>& components)>;

// Read-modify-write of one root's file under the folder's lock.
RegistryResult<void> Modify(RegistryRoot root, std::string_view path, RegistryView view, const Edit& edit) {
    auto components = ResolvePath(root, path, view);
    if (!components) {
        return components.Error();
    }
    auto folder = Registry::Folder();
    if (!folder) {
        return folder.Error();
    }
    // The folder is ensured before LockFolder, which is given this folder and the lock file's
    // name.
    if (auto made = RegistryStore::EnsureDirectory(folder.Value()); !made) {
        return made;
    }
    auto lock = RegistryStore::LockFolder(folder.Value(), kLockFileName);
    if (!lock) {
        return lock.Error();
    }
    const std::string file = FilePath(folder.Value(), root);
    // Reads the file under the lock instead of from the cache, so the edit applies to the contents
    // present at write time.
    ParsedFile current = RegistryStore::ReadFile(file, Registry::RootName(root));
    if (!current.tree) {
        // A file that cannot be read is never overwritten.
        return current.tree.Error();
    }
    // A failing edit returns before ReplaceFile, so the file is left untouched.
    if (auto edited = edit(*current.tree.Value(), components.Value()); !edited) {
        return edited;
    }
    // Re-serializes the whole tree, even when only one value was changed.
    return RegistryStore::ReplaceFile(
        folder.Value(), file, RegistryFile::Serialize(*current.tree.Value(), Registry::RootName(root)),
        current);
}

} // namespace

// Returns the path below the root, without the root name: {"Software","App"} gives "Software\App",
// and the root key gives an empty string.
std::string RegistryKey::Path() const {
    std::string path;
    for (const std::string& component : m_components) {
        if (!path.empty()) {
            path += '\\';
        }
        path += component;
    }
    return path;
}

// The name is checked before any file access. An empty name is allowed, and it is the one written
// as @ in the file.
RegistryResult<RegistryValue> RegistryKey::QueryValue(std::string_view name) const {
    if (auto error = CheckName(name, kRegistryMaxValueNameChars, "value name")) {
        return std::move(*error);
    }
    auto snapshot = Snapshot(m_file, m_root, m_components);
    if (!snapshot) {
        return snapshot.Error();
    }
    // Value names match case-insensitively through the key's folded index.
    const RegistryValue* value = snapshot->key->FindValue(name);
    if (value == nullptr) {
        return RegistryError{RegistryCode::NotFound, "registry value not found: \"" + std::string(name) +
                                                         "\" in " + DisplayPath(m_root, m_components)};
    }
    return *value;
}

RegistryResult<std::vector<std::string>> RegistryKey::EnumSubkeys() const {
    auto snapshot = Snapshot(m_file, m_root, m_components);
    if (!snapshot) {
        return snapshot.Error();
    }
    std::vector<std::string> names;
    names.reserve(snapshot->key->Children().size());
    // Children are stored under folded names, but each child's stored spelling is what is
    // returned.
    for (const auto& [folded, child] : snapshot->key->Children()) {
        names.push_back(child->Name());
    }
    return names;
}

// Reads the tree again, so a count and a separate EnumSubkeys call may see different file
// contents.
RegistryResult<std::uint32_t> RegistryKey::SubkeyCount() const {
    auto snapshot = Snapshot(m_file, m_root, m_components);
    if (!snapshot) {
        return snapshot.Error();
    }
    return static_cast<std::uint32_t>(snapshot->key->Children().size());
}

RegistryResult<std::vector<std::string>> RegistryKey::EnumValueNames() const {
    auto snapshot = Snapshot(m_file, m_root, m_components);
    if (!snapshot) {
        return snapshot.Error();
    }
    std::vector<std::string> names;
    names.reserve(snapshot->key->Values().size());
    for (const auto& value : snapshot->key->Values()) {
        names.push_back(value.name);
    }
    return names;
}

// Adds exactly one level. The view is inherited but not applied again to the new name.
RegistryResult<RegistryKey> RegistryKey::OpenSubkey(std::string_view name) const {
    if (name.empty() || name.find('\\') != std::string_view::npos) {
        return RegistryError{RegistryCode::InvalidArgument,
                             "invalid subkey name \"" + std::string(name) + "\""};
    }
    if (auto error = CheckName(name, kRegistryMaxKeyNameChars, "key name")) {
        return std::move(*error);
    }
    // Checked before extending, so the result stays within the depth that ResolvePath allows.
    if (m_components.size() >= kRegistryMaxDepth) {
        return RegistryError{RegistryCode::LimitExceeded, "key path deeper than the limit"};
    }
    std::vector<std::string> components = m_components;
    components.emplace_back(name);
    auto snapshot = Snapshot(m_file, m_root, components);
    if (!snapshot) {
        return snapshot.Error();
    }
    // The stored spelling of the name.
    components.back() = snapshot->key->Name();
    return RegistryAccess::Make(m_file, m_root, m_view, std::move(components));
}

namespace Registry {

RegistryResult<std::string> Folder() {
    // KESTREL_REGISTRY is used as given, even when relative. Otherwise the order is an absolute
    // XDG_CONFIG_HOME, then HOME, then the password entry of the real user. Each is followed by
    // kestrel/registry, and the home forms insert .config first.
    if (const char* folder = std::getenv("KESTREL_REGISTRY"); folder != nullptr && *folder != '\0') {
        return std::string(folder);
    }
    // Relative values of XDG_CONFIG_HOME are to be ignored.
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config != nullptr && config[0] == '/') {
        return std::string(config) + "/kestrel/registry";
    }
    std::string home;
    if (const char* value = std::getenv("HOME"); value != nullptr && *value != '\0') {
        home = value;
    } else {
        // If the entry does not fit the 4096-byte buffer, home stays empty and the call fails with
        // IoError.
        passwd entry{};
        passwd* result = nullptr;
        char buffer[4096];
        if (getpwuid_r(getuid(), &entry, buffer, sizeof buffer, &result) == 0 && result != nullptr &&
            result->pw_dir != nullptr) {
            home = result->pw_dir;
        }
    }
    if (home.empty()) {
        return RegistryError{RegistryCode::IoError, "no home folder for the registry"};
    }
    return home + "/.config/kestrel/registry";
}

// Fails with NotFound when the key is absent; it never creates one, which is left to CreateKey.
RegistryResult<RegistryKey> OpenKey(RegistryRoot root, std::string_view path, RegistryView view) {
    auto components = ResolvePath(root, path, view);
    if (!components) {
        return components.Error();
    }
    auto folder = Folder();
    if (!folder) {
        return folder.Error();
    }
    std::string file = FilePath(folder.Value(), root);
    auto snapshot = Snapshot(file, root, components.Value());
    if (!snapshot) {
        return snapshot.Error();
    }
    // The key keeps the stored spelling of its path.
    const Key* key = snapshot->tree.get();
    // Snapshot walked this same tree with these components, so FindChild cannot return null here.
    // Each name takes its stored spelling: "software" becomes "Software" if the file spells it so.
    for (std::string& name : components.Value()) {
        key = key->FindChild(name);
        name = key->Name();
    }
    return RegistryAccess::Make(std::move(file), root, view, std::move(components).Value());
}

// Creates every missing key along the path and succeeds if the key already exists. An empty path
// changes nothing but still rewrites the file.
RegistryResult<void> CreateKey(RegistryRoot root, std::string_view path, RegistryView view) {
    return Modify(root, path, view, [](Key& tree, const std::vector<std::string>& components) {
        Key* key = &tree;
        for (const std::string& name : components) {
            // ObtainChild keeps an existing child's spelling and uses the given spelling only for
            // new keys.
            key = &key->ObtainChild(name);
        }
        return RegistryResult<void>();
    });
}

RegistryResult<void> SetValue(RegistryRoot root, std::string_view path, std::string_view name,
                              const RegistryValue& value, RegistryView view) {
    if (auto error = CheckName(name, kRegistryMaxValueNameChars, "value name")) {
        return std::move(*error);
    }
    // All argument checks run before the folder is locked. The size limit applies to the data
    // bytes.
    if (value.data.size() > kRegistryMaxValueBytes) {
        return RegistryError{RegistryCode::LimitExceeded, "value larger than the limit"};
    }
    if (value.type == RegistryType::String && !RegistryFile::IsValidUtf8(value.Text())) {
        return RegistryError{RegistryCode::InvalidArgument, "string value that is not UTF-8"};
    }
    // Missing keys on the path are created as in CreateKey. A value whose folded name already
    // exists is overwritten in place, keeping its stored name and position.
    return Modify(root, path, view, [&](Key& tree, const std::vector<std::string>& components) {
        Key* key = &tree;
        for (const std::string& keyName : components) {
            key = &key->ObtainChild(keyName);
        }
        key->SetValue(name, value);
        return RegistryResult<void>();
    });
}

RegistryResult<void> DeleteValue(RegistryRoot root, std::string_view path, std::string_view name,
                                 RegistryView view) {
    if (auto error = CheckName(name, kRegistryMaxValueNameChars, "value name")) {
        return std::move(*error);
    }
    return Modify(root, path, view, [&](Key& tree, const std::vector<std::string>& components) {
        // Unlike SetValue, missing keys are not created. A missing key or value gives NotFound,
        // and the file is not rewritten.
        Key* key = Walk(&tree, components);
        if (key == nullptr) {
            return RegistryResult<void>(KeyNotFound(root, components));
        }
        if (!key->RemoveValue(name)) {
            return RegistryResult<void>(
                RegistryError{RegistryCode::NotFound, "registry value not found: \"" + std::string(name) +
                                                          "\" in " + DisplayPath(root, components)});
        }
        return RegistryResult<void>();
    });
}

RegistryResult<void> DeleteKeyTree(RegistryRoot root, std::string_view path, RegistryView view) {
    return Modify(root, path, view, [&](Key& tree, const std::vector<std::string>& components) {
        // An empty path would name the root itself, which cannot be removed.
        if (components.empty()) {
            return RegistryResult<void>(
                RegistryError{RegistryCode::InvalidArgument, "a root key cannot be deleted"});
        }
        // The parent is every component but the last, so {"A","B","C"} walks to A\B and removes C
        // with its whole subtree.
        const std::vector<std::string> parentPath(components.begin(), components.end() - 1);
        Key* parent = Walk(&tree, parentPath);
        if (parent == nullptr || !parent->RemoveChild(components.back())) {
            return RegistryResult<void>(KeyNotFound(root, components));
        }
        return RegistryResult<void>();
    });
}

} // namespace Registry

} // namespace Oryx::Platform
