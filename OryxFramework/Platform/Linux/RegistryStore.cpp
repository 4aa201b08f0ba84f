/*
 * Keeps parsed registry files in one process-wide cache keyed by path, checks each cached tree
 * against the file's stat identity before using it, and writes files back by atomic replacement.
 * CachedTree goes through TreeCache::Get, which calls ReadFile only when the identity it finds on
 * disk differs from the cached one. ReadFile returns a ParsedFile carrying the tree or error, the
 * identity and the permission bits. ReplaceFile takes that ParsedFile of the version being
 * replaced to copy its mode and to move its modification time forward. LockFolder and
 * EnsureDirectory prepare the folder around such a write.
 */
#include "Platform/Linux/RegistryStore.h"

#include "Platform/DebugOutput.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <system_error>
#include <time.h>
#include <unistd.h>
#include <unordered_map>

namespace Oryx::Platform::RegistryStore {

namespace {

// Cached files beyond this many are dropped all at once.
constexpr std::size_t kMaxCachedFiles = 64;

// Device, inode, size and both modification and change times to the nanosecond; the leading true
// marks an existing file. A change in any field makes a cached tree stale.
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

// Parsed files by path, each checked against the file's identity on use.
class TreeCache {
public:
    RegistryResult<std::shared_ptr<const Key>> Get(const std::string& path, std::string_view rootName) {
        // A missing path (ENOENT or ENOTDIR) keeps the default identity, which matches an entry
        // cached from a missing file.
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
        // Parsed outside the lock so other paths are not held up; two threads may parse the same
        // file, and the later store wins.
        ParsedFile parsed = ReadFile(path, rootName);
        Entry entry;
        // The identity comes from ReadFile's fstat, so it describes the bytes actually parsed.
        entry.identity = parsed.identity;
        if (parsed.tree) {
            entry.tree = std::shared_ptr<const Key>(std::move(parsed.tree).Value());
        } else {
            entry.error = parsed.tree.Error();
        }
        // Errors other than a bad file (a folder we may not read) are not kept.
        if (entry.tree || entry.error->code != RegistryCode::IoError) {
            std::lock_guard<std::mutex> lock(m_mutex);
            // Replacing an entry for a path already held never clears the cache.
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

        // Get fills exactly one of tree and error.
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


// A function-local static, created on first use and initialized once even when first calls race.
TreeCache& Cache() {
    static TreeCache cache;
    return cache;
}

// Retries after EINTR and after short writes; a write of zero bytes counts as failure.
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

} // namespace

// The message reads "path: operation: system text".
RegistryError IoError(std::string_view path, std::string_view operation, int error) {
    std::string message(path);
    message += ": ";
    message += operation;
    message += ": ";
    message += std::error_code(error, std::generic_category()).message();
    return RegistryError{RegistryCode::IoError, std::move(message)};
}

// Reads and parses the file at path; a missing file is an empty root.
ParsedFile ReadFile(const std::string& path, std::string_view rootName) {
    // On every failure the tree holds an error; identity and mode are set only once fstat
    // succeeds.
    ParsedFile parsed;
    UniqueFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.Valid()) {
        if (errno == ENOENT) {
            parsed.tree = std::make_unique<Key>(std::string(rootName));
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
    // Permission bits only, kept so ReplaceFile can give them to the new file.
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
            // The limit is checked only when the buffer is full, so a file that grows past it
            // stops being read at the next refill.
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
    // Lines skipped as the registry editor skips them are traced, once per
    // version of the file read.
    std::vector<std::string> notes;
    // The path serves as the file name, so errors and notes name the file.
    parsed.tree = RegistryFile::Parse(bytes, rootName, path, &notes);
    for (const std::string& note : notes) {
        WriteDebuggerOutput(note + "\n");
    }
    return parsed;
}

RegistryResult<std::shared_ptr<const Key>> CachedTree(const std::string& path, std::string_view rootName) {
    return Cache().Get(path, rootName);
}

RegistryResult<UniqueFd> LockFolder(const std::string& folder, std::string_view lockName) {
    const std::string lockPath = folder + "/" + std::string(lockName);
    // The lock file is created 0600 if missing and is left in place.
    UniqueFd lock(open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    if (!lock.Valid()) {
        return IoError(lockPath, "open", errno);
    }
    // Blocks until other holders release the exclusive lock; the returned descriptor keeps it
    // until it is destroyed.
    while (flock(lock.Get(), LOCK_EX) != 0) {
        if (errno != EINTR) {
            return IoError(lockPath, "flock", errno);
        }
    }
    return lock;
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
    // mkdir's EEXIST also accepts a non-folder of that name, hence this check.
    struct stat st {};
    if (stat(folder.c_str(), &st) != 0) {
        return IoError(folder, "stat", errno);
    }
    if (!S_ISDIR(st.st_mode)) {
        return RegistryError{RegistryCode::IoError, folder + ": not a folder"};
    }
    return {};
}

RegistryResult<void> ReplaceFile(const std::string& folder, const std::string& path, std::string_view text,
                                 const ParsedFile& old) {
    static std::atomic<std::uint32_t> counter{0};
    std::string tempPath;
    UniqueFd fd;
    // The name combines process id, a counter shared by all threads, and monotonic nanoseconds;
    // O_EXCL refuses an existing name, so a collision tries again, up to 100 times.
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
    // errno is saved first because closing and unlinking can change it.
    const auto fail = [&](std::string_view operation) {
        const int error = errno;
        fd.Reset();
        unlink(tempPath.c_str());
        return IoError(tempPath, operation, error);
    };
    if (!WriteAll(fd.Get(), text)) {
        return fail("write");
    }
    // A file that did not exist before keeps 0666 as reduced by the umask.
    if (old.identity.exists && fchmod(fd.Get(), static_cast<mode_t>(old.mode)) != 0) {
        return fail("fchmod");
    }
    // Every version gets a later modification time than the one before,
    // so that readers comparing file identities always see the change.
    timespec times[2]{};
    // UTIME_OMIT leaves the access time as it is.
    times[0].tv_nsec = UTIME_OMIT;
    clock_gettime(CLOCK_REALTIME, &times[1]);
    if (old.identity.exists &&
        (times[1].tv_sec < old.identity.mtimeSec ||
         (times[1].tv_sec == old.identity.mtimeSec && times[1].tv_nsec <= old.identity.mtimeNsec))) {
        times[1].tv_sec = static_cast<time_t>(old.identity.mtimeSec);
        // An old time of 5 s and 999999999 ns becomes 5 s and 1000000000 ns, carried to 6 s and 0
        // ns.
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
    // The result of closing is checked, since write errors can first show there.
    if (!fd.Reset()) {
        return fail("close");
    }
    // rename replaces the file in one step: readers see the old version or the new one, never a
    // partial file.
    if (rename(tempPath.c_str(), path.c_str()) != 0) {
        return fail("rename");
    }
    // Syncing the folder makes the rename itself durable; failures here are ignored.
    UniqueFd dir(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.Valid()) {
        fsync(dir.Get());
    }
    return {};
}

} // namespace Oryx::Platform::RegistryStore
