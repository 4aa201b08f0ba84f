#pragma once
// The files of the file registry: reading a root's file into a key tree (a
// missing file is an empty root), a cache of parsed files checked against
// each file's identity on use, the folder's lock and the atomic replacement
// of a file. Every function may be called from any thread.
#include "Platform/Linux/RegistryFile.h"
#include "Platform/Registry.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unistd.h>

namespace Oryx::Platform::RegistryStore {

using RegistryFile::Key;

class UniqueFd {
public:
    explicit UniqueFd(int fd = -1) noexcept : m_fd(fd) {}
    ~UniqueFd() { Reset(); }
    UniqueFd(UniqueFd&& other) noexcept : m_fd(other.m_fd) { other.m_fd = -1; }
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

RegistryError IoError(std::string_view path, std::string_view operation, int error);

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

// A parsed file: its identity when read, and either its tree or its error.
struct ParsedFile {
    FileIdentity identity;
    std::uint32_t mode = 0;
    RegistryResult<std::unique_ptr<Key>> tree{std::unique_ptr<Key>()};
};

// Reads and parses the file at path under the root of that name.
ParsedFile ReadFile(const std::string& path, std::string_view rootName);

// The parsed file at path, from the cache while the file is unchanged.
RegistryResult<std::shared_ptr<const Key>> CachedTree(const std::string& path, std::string_view rootName);

// Creates the folder and its parents (private to the user) when missing.
RegistryResult<void> EnsureDirectory(const std::string& folder);

// Takes the folder's exclusive lock (the file lockName in it); held while
// the returned descriptor is open.
RegistryResult<UniqueFd> LockFolder(const std::string& folder, std::string_view lockName);

// Replaces the file at path with bytes: written to a new file in the same
// folder, flushed, then renamed over the old one.
RegistryResult<void> ReplaceFile(const std::string& folder, const std::string& path, std::string_view bytes,
                                 const ParsedFile& old);

} // namespace Oryx::Platform::RegistryStore
