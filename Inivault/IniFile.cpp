#include "IniFile.h"

#include "Inivault.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace inivault {
namespace {

class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    ~Descriptor() { Reset(); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int Get() const { return fd_; }
    bool Valid() const { return fd_ >= 0; }
    void Reset(int fd = -1) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = fd;
    }
    // Closes now and reports whether the close succeeded.
    bool Close() {
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }

private:
    int fd_;
};

// Exclusive advisory lock of a folder, held by writers of files in it.
class FolderLock {
public:
    explicit FolderLock(const std::string& folder)
        : fd_(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
        if (fd_.Valid())
            while (::flock(fd_.Get(), LOCK_EX) != 0 && errno == EINTR) {
            }
    }
    int Get() const { return fd_.Get(); }

private:
    Descriptor fd_;
};

// Removes a temporary file unless it was renamed into place.
class TemporaryFile {
public:
    explicit TemporaryFile(std::string path) : path_(std::move(path)) {}
    ~TemporaryFile() {
        if (!path_.empty())
            ::unlink(path_.c_str());
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    const std::string& Path() const { return path_; }
    void Keep() { path_.clear(); }

private:
    std::string path_;
};

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

struct FolderCloser {
    void operator()(DIR* folder) const { ::closedir(folder); }
};

// Temporary files are ".<name>.<pid>.<n>.tmp", with the name cut to keep
// within file name limits.
std::string TemporaryPrefix(const std::string& path) {
    return "." + path.substr(path.rfind('/') + 1).substr(0, 200) + ".";
}

bool IsDecimal(std::string_view text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

bool IsTemporaryOf(std::string_view entry, std::string_view prefix) {
    constexpr std::string_view kSuffix = ".tmp";
    if (entry.size() <= prefix.size() + kSuffix.size() || !entry.starts_with(prefix) ||
        !entry.ends_with(kSuffix))
        return false;
    const std::string_view middle =
        entry.substr(prefix.size(), entry.size() - prefix.size() - kSuffix.size());
    const std::size_t dot = middle.find('.');
    return dot != std::string_view::npos && IsDecimal(middle.substr(0, dot)) &&
           IsDecimal(middle.substr(dot + 1));
}

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

} // namespace

bool IniFile::Identity::SameFileAs(const Identity& other) const {
    return device == other.device && inode == other.inode && size == other.size &&
           modifiedSeconds == other.modifiedSeconds && modifiedNanoseconds == other.modifiedNanoseconds;
}

namespace {

template <class Identity> Identity IdentityOf(const struct stat& status) {
    Identity identity;
    identity.device = static_cast<uint64_t>(status.st_dev);
    identity.inode = static_cast<uint64_t>(status.st_ino);
    identity.size = static_cast<int64_t>(status.st_size);
    identity.modifiedSeconds = static_cast<int64_t>(status.st_mtim.tv_sec);
    identity.modifiedNanoseconds = static_cast<int64_t>(status.st_mtim.tv_nsec);
    identity.mode = static_cast<uint32_t>(status.st_mode);
    identity.owner = static_cast<uint32_t>(status.st_uid);
    identity.group = static_cast<uint32_t>(status.st_gid);
    return identity;
}

} // namespace

IniFile::IniFile(std::string path) : path_(std::move(path)), folder_(FolderOf(path_)) {}

int32_t IniFile::Open(const char* application, const char* version) {
    const std::lock_guard guard(mutex_);
    if (application != nullptr) {
        application_ = application;
        recordApplication_ = true;
    }
    if (version != nullptr) {
        version_ = version;
        recordVersion_ = true;
    }
    const FolderLock lock(folder_);
    RemoveStaleTemporaries();
    const int32_t refreshed = Refresh(false);
    if (refreshed < 0)
        return refreshed;
    // Opening creates a missing file; an existing one is only read. The
    // application and version are recorded with its next change.
    if (state_ == State::Missing) {
        IniDocument created = document_;
        created.RecordMetadata(application, version);
        const int32_t stored = Store(created);
        if (stored < 0)
            return stored;
        document_ = std::move(created);
    }
    return INIVAULT_OK;
}

int32_t IniFile::Read(const std::function<int32_t(const IniDocument&)>& reader) {
    const std::lock_guard guard(mutex_);
    const int32_t refreshed = Refresh(false);
    if (refreshed < 0)
        return refreshed;
    return reader(document_);
}

int32_t IniFile::Change(const std::function<int32_t(IniDocument&)>& editor) {
    const std::lock_guard guard(mutex_);
    const FolderLock lock(folder_);
    // Always read before a write: an edit in place that kept the size may
    // also have kept the time stamp.
    const int32_t refreshed = Refresh(true);
    if (refreshed < 0)
        return refreshed;
    IniDocument updated = document_;
    const int32_t edited = editor(updated);
    if (edited < 0)
        return edited;
    // A file that the edit left as it was is not written again.
    if (state_ == State::Present && updated.Serialize() == document_.Serialize())
        return edited;
    updated.RecordMetadata(recordApplication_ ? application_.c_str() : nullptr,
                           recordVersion_ ? version_.c_str() : nullptr);
    const int32_t stored = Store(updated);
    if (stored < 0)
        return stored;
    document_ = std::move(updated);
    return edited;
}

int32_t IniFile::Write() {
    return Change([](IniDocument&) { return INIVAULT_OK; });
}

int32_t IniFile::Refresh(bool force) {
    struct stat status {};
    if (::stat(path_.c_str(), &status) != 0) {
        if (errno != ENOENT)
            return INIVAULT_E_IO;
        // Deleted by someone else: its contents are gone for us too.
        if (state_ == State::Present)
            document_ = IniDocument();
        state_ = State::Missing;
        return INIVAULT_OK;
    }
    if (!S_ISREG(status.st_mode))
        return INIVAULT_E_IO;
    if (!force && state_ == State::Present && seen_.SameFileAs(IdentityOf<Identity>(status)))
        return INIVAULT_OK;
    return Load();
}

int32_t IniFile::Load() {
    const Descriptor fd(::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!fd.Valid()) {
        if (errno != ENOENT)
            return INIVAULT_E_IO;
        if (state_ == State::Present)
            document_ = IniDocument();
        state_ = State::Missing;
        return INIVAULT_OK;
    }
    struct stat status {};
    if (::fstat(fd.Get(), &status) != 0 || !S_ISREG(status.st_mode))
        return INIVAULT_E_IO;
    if (status.st_size > INIVAULT_MAX_FILE)
        return INIVAULT_E_TOOBIG;
    // The file may grow while it is read: stop one chunk past the limit.
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(status.st_size));
    char chunk[65536];
    for (;;) {
        const ssize_t got = ::read(fd.Get(), chunk, sizeof chunk);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return INIVAULT_E_IO;
        }
        if (got == 0)
            break;
        bytes.append(chunk, static_cast<std::size_t>(got));
        if (bytes.size() > INIVAULT_MAX_FILE)
            return INIVAULT_E_TOOBIG;
    }
    document_ = IniDocument::Parse(bytes);
    state_ = State::Present;
    seen_ = IdentityOf<Identity>(status);
    return INIVAULT_OK;
}

void IniFile::RemoveStaleTemporaries() {
    // Called under the folder lock: no writer that takes it is between
    // creating and renaming a temporary file, so any left is from a writer
    // that was killed.
    const std::unique_ptr<DIR, FolderCloser> folder(::opendir(folder_.c_str()));
    if (!folder)
        return;
    const std::string prefix = TemporaryPrefix(path_);
    while (const dirent* entry = ::readdir(folder.get()))
        if (IsTemporaryOf(entry->d_name, prefix))
            ::unlinkat(::dirfd(folder.get()), entry->d_name, 0);
}

int32_t IniFile::Store(const IniDocument& document) {
    // The rename needs only the folder to be writable; a file that may not be
    // written is left alone as a write in place would leave it.
    if (state_ == State::Present && ::access(path_.c_str(), W_OK) != 0)
        return INIVAULT_E_IO;
    const std::string bytes = document.Serialize();
    if (bytes.size() > INIVAULT_MAX_FILE)
        return INIVAULT_E_TOOBIG;

    // Next to the file, so that the rename stays on one file system.
    const std::string prefix = folder_ + "/" + TemporaryPrefix(path_) + std::to_string(::getpid()) + ".";
    Descriptor fd;
    std::string temporaryPath;
    for (int attempt = 0; attempt < 100 && !fd.Valid(); ++attempt) {
        temporaryPath = prefix + std::to_string(++temporaryCounter_) + ".tmp";
        fd.Reset(::open(temporaryPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
        if (!fd.Valid() && errno != EEXIST)
            return INIVAULT_E_IO;
    }
    if (!fd.Valid())
        return INIVAULT_E_IO;
    TemporaryFile temporary(temporaryPath);

    if (state_ == State::Present) {
        // Keep the permissions and, where allowed, the owner of the file it replaces.
        if (::fchmod(fd.Get(), static_cast<mode_t>(seen_.mode & 07777)) != 0) {
        }
        if (::fchown(fd.Get(), static_cast<uid_t>(seen_.owner), static_cast<gid_t>(seen_.group)) != 0) {
        }
    }
    struct stat status {};
    if (!WriteAll(fd.Get(), bytes) || ::fsync(fd.Get()) != 0 || ::fstat(fd.Get(), &status) != 0 ||
        !fd.Close())
        return INIVAULT_E_IO;
    if (::rename(temporary.Path().c_str(), path_.c_str()) != 0)
        return INIVAULT_E_IO;
    temporary.Keep();

    // Make the rename itself durable.
    const Descriptor folder(::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.Valid())
        ::fsync(folder.Get());

    state_ = State::Present;
    seen_ = IdentityOf<Identity>(status);
    return INIVAULT_OK;
}

} // namespace inivault
