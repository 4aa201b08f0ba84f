// The file registry: one REGEDIT5 text file per root in a registry folder.
// Reads go through a per-file cache that is checked against the file's
// identity on every call; writes lock the folder, rewrite the whole file
// into a temporary file and rename it over the old one.
#include "Platform/Registry.h"

#include "Platform/Linux/RegistryFile.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <mutex>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <system_error>
#include <time.h>
#include <unistd.h>
#include <unordered_map>

namespace Oryx::Platform {

// Builds and reads the private parts of RegistryKey.
struct RegistryAccess {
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

constexpr std::string_view kRootNames[] = {"HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE",
                                           "HKEY_USERS"};
constexpr std::string_view kFileExtension = ".reg";
constexpr std::string_view kLockFileName = ".lock";
constexpr std::string_view kRedirectName = "Wow6432Node";
// Cached files beyond this many are dropped all at once.
constexpr std::size_t kMaxCachedFiles = 64;

class UniqueFd {
public:
    explicit UniqueFd(int fd = -1) noexcept : m_fd(fd) {}
    ~UniqueFd() { Reset(); }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        if (this != &other) {
            Reset();
            m_fd = other.m_fd;
            other.m_fd = -1;
        }
        return *this;
    }

    int Get() const noexcept { return m_fd; }
    bool Valid() const noexcept { return m_fd >= 0; }
    // Closes and reports whether the close succeeded.
    bool Reset() noexcept {
        const int fd = m_fd;
        m_fd = -1;
        return fd < 0 || close(fd) == 0;
    }

private:
    int m_fd;
};

RegistryError IoError(std::string_view path, std::string_view operation, int error) {
    std::string message(path);
    message += ": ";
    message += operation;
    message += ": ";
    message += std::error_code(error, std::generic_category()).message();
    return RegistryError{RegistryCode::IoError, std::move(message)};
}

std::string_view NameOf(RegistryRoot root) {
    const auto index = static_cast<std::size_t>(root);
    return index < std::size(kRootNames) ? kRootNames[index] : std::string_view();
}

std::string DisplayPath(RegistryRoot root, const std::vector<std::string>& components) {
    std::string path(NameOf(root));
    for (const std::string& component : components) {
        path += '\\';
        path += component;
    }
    return path;
}

std::string FilePath(const std::string& folder, RegistryRoot root) {
    std::string path = folder;
    if (!path.empty() && path.back() != '/') {
        path += '/';
    }
    path += NameOf(root);
    path += kFileExtension;
    return path;
}

struct FileIdentity {
    bool exists = false;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t mtimeSec = 0;
    std::int64_t mtimeNsec = 0;
    std::int64_t ctimeSec = 0;
    std::int64_t ctimeNsec = 0;

    bool operator==(const FileIdentity&) const = default;
};

FileIdentity IdentityOf(const struct stat& st) {
    return FileIdentity{true,
                        static_cast<std::uint64_t>(st.st_dev),
                        static_cast<std::uint64_t>(st.st_ino),
                        static_cast<std::int64_t>(st.st_size),
                        static_cast<std::int64_t>(st.st_mtim.tv_sec),
                        static_cast<std::int64_t>(st.st_mtim.tv_nsec),
                        static_cast<std::int64_t>(st.st_ctim.tv_sec),
                        static_cast<std::int64_t>(st.st_ctim.tv_nsec)};
}

// A parsed file: its identity when read, and either its tree or its error.
struct ParsedFile {
    FileIdentity identity;
    std::uint32_t mode = 0;
    RegistryResult<std::unique_ptr<Key>> tree{std::unique_ptr<Key>()};
};

// Reads and parses the file at path; a missing file is an empty root.
ParsedFile ReadFile(const std::string& path, RegistryRoot root) {
    ParsedFile parsed;
    UniqueFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.Valid()) {
        if (errno == ENOENT) {
            parsed.tree = std::make_unique<Key>(std::string(NameOf(root)));
        } else {
            parsed.tree = IoError(path, "open", errno);
        }
        return parsed;
    }
    struct stat st {};
    if (fstat(fd.Get(), &st) != 0) {
        parsed.tree = IoError(path, "fstat", errno);
        return parsed;
    }
    parsed.identity = IdentityOf(st);
    parsed.mode = static_cast<std::uint32_t>(st.st_mode & 07777);
    if (!S_ISREG(st.st_mode)) {
        parsed.tree = RegistryError{RegistryCode::IoError, path + ": not a regular file"};
        return parsed;
    }
    if (static_cast<std::uint64_t>(st.st_size) > kRegistryMaxFileBytes) {
        parsed.tree = RegistryError{RegistryCode::LimitExceeded, path + ": file larger than the limit"};
        return parsed;
    }
    std::string bytes;
    bytes.resize(static_cast<std::size_t>(st.st_size));
    std::size_t filled = 0;
    for (;;) {
        // The file may have grown since fstat: read on until the end.
        if (filled == bytes.size()) {
            if (bytes.size() > kRegistryMaxFileBytes) {
                parsed.tree =
                    RegistryError{RegistryCode::LimitExceeded, path + ": file larger than the limit"};
                return parsed;
            }
            bytes.resize(bytes.size() + 4096);
        }
        const ssize_t n = read(fd.Get(), bytes.data() + filled, bytes.size() - filled);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            parsed.tree = IoError(path, "read", errno);
            return parsed;
        }
        if (n == 0) {
            break;
        }
        filled += static_cast<std::size_t>(n);
    }
    bytes.resize(filled);
    parsed.tree = RegistryFile::Parse(bytes, NameOf(root), path);
    return parsed;
}

// Parsed files by path, each checked against the file's identity on use.
class TreeCache {
public:
    RegistryResult<std::shared_ptr<const Key>> Get(const std::string& path, RegistryRoot root) {
        FileIdentity current;
        struct stat st {};
        if (stat(path.c_str(), &st) == 0) {
            current = IdentityOf(st);
        } else if (errno != ENOENT && errno != ENOTDIR) {
            return IoError(path, "stat", errno);
        }
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            const auto it = m_entries.find(path);
            if (it != m_entries.end() && it->second.identity == current) {
                return it->second.Result();
            }
        }
        ParsedFile parsed = ReadFile(path, root);
        Entry entry;
        entry.identity = parsed.identity;
        if (parsed.tree) {
            entry.tree = std::shared_ptr<const Key>(std::move(parsed.tree).Value());
        } else {
            entry.error = parsed.tree.Error();
        }
        // Errors other than a bad file (a folder we may not read) are not kept.
        if (entry.tree || entry.error->code != RegistryCode::IoError) {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_entries.size() >= kMaxCachedFiles && m_entries.find(path) == m_entries.end()) {
                m_entries.clear();
            }
            m_entries[path] = entry;
        }
        return entry.Result();
    }

private:
    struct Entry {
        FileIdentity identity;
        std::shared_ptr<const Key> tree;
        std::optional<RegistryError> error;

        RegistryResult<std::shared_ptr<const Key>> Result() const {
            if (tree) {
                return tree;
            }
            return *error;
        }
    };

    std::mutex m_mutex;
    std::unordered_map<std::string, Entry> m_entries;
};

TreeCache& Cache() {
    static TreeCache cache;
    return cache;
}

bool IsRedirectedView(RegistryView view) {
    return view == RegistryView::Bits32 || (view == RegistryView::Native && sizeof(void*) == 4);
}

// Checks a key or value name that is to be looked up or stored.
std::optional<RegistryError> CheckName(std::string_view name, std::size_t maxChars, std::string_view what) {
    if (name.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos ||
        !RegistryFile::IsValidUtf8(name)) {
        return RegistryError{RegistryCode::InvalidArgument, std::string(what) + " with invalid characters"};
    }
    if (RegistryFile::CountChars(name) > maxChars) {
        return RegistryError{RegistryCode::LimitExceeded, std::string(what) + " longer than the limit"};
    }
    return std::nullopt;
}

// Splits a key path and applies the view: in the 32-bit view the machine's
// "Software" and the classes' "CLSID" live under "Wow6432Node".
RegistryResult<std::vector<std::string>> ResolvePath(RegistryRoot root, std::string_view path,
                                                     RegistryView view) {
    if (NameOf(root).empty()) {
        return RegistryError{RegistryCode::InvalidArgument, "unknown registry root"};
    }
    std::vector<std::string> components;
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
        if (components.size() >= kRegistryMaxDepth) {
            return RegistryError{RegistryCode::LimitExceeded, "key path deeper than the limit"};
        }
        components.emplace_back(name);
        if (sep == std::string_view::npos) {
            break;
        }
        start = sep + 1;
    }
    if (IsRedirectedView(view) && !components.empty()) {
        const std::string first = RegistryFile::FoldName(components[0]);
        const std::string folded = RegistryFile::FoldName(kRedirectName);
        if (root == RegistryRoot::LocalMachine && first == "software" &&
            (components.size() < 2 || RegistryFile::FoldName(components[1]) != folded)) {
            components.emplace(components.begin() + 1, kRedirectName);
        } else if (root == RegistryRoot::ClassesRoot && first == "clsid") {
            components.emplace(components.begin(), kRedirectName);
        }
        if (components.size() > kRegistryMaxDepth) {
            return RegistryError{RegistryCode::LimitExceeded, "key path deeper than the limit"};
        }
    }
    return components;
}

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
    std::shared_ptr<const Key> tree;
    const Key* key = nullptr;
};

RegistryResult<KeySnapshot> Snapshot(const std::string& file, RegistryRoot root,
                                     const std::vector<std::string>& components) {
    auto tree = Cache().Get(file, root);
    if (!tree) {
        return tree.Error();
    }
    const Key* key = Walk(tree.Value().get(), components);
    if (key == nullptr) {
        return KeyNotFound(root, components);
    }
    return KeySnapshot{std::move(tree).Value(), key};
}

RegistryResult<void> EnsureDirectory(const std::string& folder) {
    // New folders are private to the user, as for other configuration.
    for (std::size_t sep = folder.find('/', 1);; sep = folder.find('/', sep + 1)) {
        const std::string prefix = folder.substr(0, sep);
        if (!prefix.empty() && mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST) {
            return IoError(prefix, "mkdir", errno);
        }
        if (sep == std::string::npos) {
            break;
        }
    }
    struct stat st {};
    if (stat(folder.c_str(), &st) != 0) {
        return IoError(folder, "stat", errno);
    }
    if (!S_ISDIR(st.st_mode)) {
        return RegistryError{RegistryCode::IoError, folder + ": not a folder"};
    }
    return {};
}

bool WriteAll(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t n = write(fd, data.data(), data.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// Replaces the file at path with text: written to a new file in the same
// folder, flushed, then renamed over the old one.
RegistryResult<void> ReplaceFile(const std::string& folder, const std::string& path, std::string_view text,
                                 const ParsedFile& old) {
    static std::atomic<std::uint32_t> counter{0};
    std::string tempPath;
    UniqueFd fd;
    for (int attempt = 0; attempt < 100 && !fd.Valid(); ++attempt) {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        tempPath = path + ".tmp." + std::to_string(getpid()) + "." + std::to_string(counter.fetch_add(1)) +
                   "." + std::to_string(now.tv_nsec);
        // Hidden from people listing the folder.
        tempPath.insert(tempPath.rfind('/') + 1, ".");
        fd = UniqueFd(open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
        if (!fd.Valid() && errno != EEXIST) {
            return IoError(tempPath, "open", errno);
        }
    }
    if (!fd.Valid()) {
        return IoError(tempPath, "open", EEXIST);
    }
    const auto fail = [&](std::string_view operation) {
        const int error = errno;
        fd.Reset();
        unlink(tempPath.c_str());
        return IoError(tempPath, operation, error);
    };
    if (!WriteAll(fd.Get(), text)) {
        return fail("write");
    }
    if (old.identity.exists && fchmod(fd.Get(), static_cast<mode_t>(old.mode)) != 0) {
        return fail("fchmod");
    }
    // Every version gets a later modification time than the one before,
    // so that readers comparing file identities always see the change.
    timespec times[2]{};
    times[0].tv_nsec = UTIME_OMIT;
    clock_gettime(CLOCK_REALTIME, &times[1]);
    if (old.identity.exists &&
        (times[1].tv_sec < old.identity.mtimeSec ||
         (times[1].tv_sec == old.identity.mtimeSec && times[1].tv_nsec <= old.identity.mtimeNsec))) {
        times[1].tv_sec = static_cast<time_t>(old.identity.mtimeSec);
        times[1].tv_nsec = static_cast<long>(old.identity.mtimeNsec + 1);
        if (times[1].tv_nsec >= 1000000000) {
            times[1].tv_sec += 1;
            times[1].tv_nsec -= 1000000000;
        }
    }
    if (futimens(fd.Get(), times) != 0) {
        return fail("futimens");
    }
    if (fsync(fd.Get()) != 0) {
        return fail("fsync");
    }
    if (!fd.Reset()) {
        return fail("close");
    }
    if (rename(tempPath.c_str(), path.c_str()) != 0) {
        return fail("rename");
    }
    UniqueFd dir(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.Valid()) {
        fsync(dir.Get());
    }
    return {};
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
    if (auto made = EnsureDirectory(folder.Value()); !made) {
        return made;
    }
    const std::string lockPath = folder.Value() + "/" + std::string(kLockFileName);
    UniqueFd lock(open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    if (!lock.Valid()) {
        return IoError(lockPath, "open", errno);
    }
    while (flock(lock.Get(), LOCK_EX) != 0) {
        if (errno != EINTR) {
            return IoError(lockPath, "flock", errno);
        }
    }
    const std::string file = FilePath(folder.Value(), root);
    ParsedFile current = ReadFile(file, root);
    if (!current.tree) {
        // A file that cannot be read is never overwritten.
        return current.tree.Error();
    }
    if (auto edited = edit(*current.tree.Value(), components.Value()); !edited) {
        return edited;
    }
    return ReplaceFile(folder.Value(), file, RegistryFile::Serialize(*current.tree.Value(), NameOf(root)),
                       current);
}

} // namespace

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

RegistryResult<RegistryValue> RegistryKey::QueryValue(std::string_view name) const {
    if (auto error = CheckName(name, kRegistryMaxValueNameChars, "value name")) {
        return std::move(*error);
    }
    auto snapshot = Snapshot(m_file, m_root, m_components);
    if (!snapshot) {
        return snapshot.Error();
    }
    const RegistryValue* value = snapshot->key->FindValue(name);
    if (value == nullptr) {
        return RegistryError{RegistryCode::NotFound, "registry value not found: \"" + std::string(name) +
                                                         "\" in " + DisplayPath(m_root, m_components)};
    }
    return *value;
}

RegistryResult<std::string> RegistryKey::QueryString(std::string_view name) const {
    auto value = QueryValue(name);
    if (!value) {
        return value.Error();
    }
    if (value->type != RegistryType::String) {
        return RegistryError{RegistryCode::NotFound, "registry value \"" + std::string(name) + "\" in " +
                                                         DisplayPath(m_root, m_components) +
                                                         " is not a string"};
    }
    return std::string(value->Text());
}

RegistryResult<std::uint32_t> RegistryKey::QueryDword(std::string_view name) const {
    auto value = QueryValue(name);
    if (!value) {
        return value.Error();
    }
    if (value->type != RegistryType::Dword || value->data.size() != 4) {
        return RegistryError{RegistryCode::NotFound, "registry value \"" + std::string(name) + "\" in " +
                                                         DisplayPath(m_root, m_components) +
                                                         " is not a dword"};
    }
    const auto& d = value->data;
    return static_cast<std::uint32_t>(d[0]) | static_cast<std::uint32_t>(d[1]) << 8 |
           static_cast<std::uint32_t>(d[2]) << 16 | static_cast<std::uint32_t>(d[3]) << 24;
}

RegistryResult<std::vector<std::string>> RegistryKey::EnumSubkeys() const {
    auto snapshot = Snapshot(m_file, m_root, m_components);
    if (!snapshot) {
        return snapshot.Error();
    }
    std::vector<std::string> names;
    names.reserve(snapshot->key->Children().size());
    for (const auto& [folded, child] : snapshot->key->Children()) {
        names.push_back(child->Name());
    }
    return names;
}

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

RegistryResult<RegistryKey> RegistryKey::OpenSubkey(std::string_view name) const {
    if (name.empty() || name.find('\\') != std::string_view::npos) {
        return RegistryError{RegistryCode::InvalidArgument,
                             "invalid subkey name \"" + std::string(name) + "\""};
    }
    if (auto error = CheckName(name, kRegistryMaxKeyNameChars, "key name")) {
        return std::move(*error);
    }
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

std::string_view RootName(RegistryRoot root) noexcept {
    return NameOf(root);
}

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
    for (std::string& name : components.Value()) {
        key = key->FindChild(name);
        name = key->Name();
    }
    return RegistryAccess::Make(std::move(file), root, view, std::move(components).Value());
}

RegistryResult<void> CreateKey(RegistryRoot root, std::string_view path, RegistryView view) {
    return Modify(root, path, view, [](Key& tree, const std::vector<std::string>& components) {
        Key* key = &tree;
        for (const std::string& name : components) {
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
    if (value.data.size() > kRegistryMaxValueBytes) {
        return RegistryError{RegistryCode::LimitExceeded, "value larger than the limit"};
    }
    if (value.type == RegistryType::String && !RegistryFile::IsValidUtf8(value.Text())) {
        return RegistryError{RegistryCode::InvalidArgument, "string value that is not UTF-8"};
    }
    return Modify(root, path, view, [&](Key& tree, const std::vector<std::string>& components) {
        Key* key = &tree;
        for (const std::string& keyName : components) {
            key = &key->ObtainChild(keyName);
        }
        key->SetValue(name, value);
        return RegistryResult<void>();
    });
}

RegistryResult<void> SetString(RegistryRoot root, std::string_view path, std::string_view name,
                               std::string_view text, RegistryView view) {
    return SetValue(root, path, name, RegistryValue{RegistryType::String, {text.begin(), text.end()}}, view);
}

RegistryResult<void> SetDword(RegistryRoot root, std::string_view path, std::string_view name,
                              std::uint32_t value, RegistryView view) {
    return SetValue(
        root, path, name,
        RegistryValue{RegistryType::Dword,
                      {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
                       static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)}},
        view);
}

RegistryResult<void> SetBinary(RegistryRoot root, std::string_view path, std::string_view name,
                               std::span<const std::uint8_t> data, RegistryView view) {
    return SetValue(root, path, name, RegistryValue{RegistryType::Binary, {data.begin(), data.end()}}, view);
}

RegistryResult<void> DeleteValue(RegistryRoot root, std::string_view path, std::string_view name,
                                 RegistryView view) {
    if (auto error = CheckName(name, kRegistryMaxValueNameChars, "value name")) {
        return std::move(*error);
    }
    return Modify(root, path, view, [&](Key& tree, const std::vector<std::string>& components) {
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
        if (components.empty()) {
            return RegistryResult<void>(
                RegistryError{RegistryCode::InvalidArgument, "a root key cannot be deleted"});
        }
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
