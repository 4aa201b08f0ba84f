/*
 * Opens a per-user state file inside a folder that `OpenPrivateFolder` accepts, and refuses it
 * unless it is a regular file owned by this user with no group or other permission bits. Once
 * open, it offers size, positioned reads, one shared read-write mapping, and byte locks. Writers
 * serialize on an open-file-description lock on byte 0, taken by polling until a deadline. Any
 * other byte can be held through a `ByteLock` that owns its own descriptor, and `IsByteLocked`
 * probes one. `Wait` and `WakeAll` run a process-shared futex on a 32-bit word, which must lie in
 * the mapping that `Map` returns.
 */
#include "Platform/SharedStateFile.h"

#include "Platform/FileSystem.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <linux/futex.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

namespace Oryx::Platform {

// Owns the open descriptor and the single mapping; either may be absent, and the destructor unmaps
// before it closes.
struct SharedStateFile::Native {
    int fd = -1;
    void* base = nullptr;
    std::size_t mapped = 0;

    ~Native() {
        if (base != nullptr)
            munmap(base, mapped);
        if (fd >= 0)
            close(fd);
    }
};

namespace {

// The writers' lock is this byte of the file.
constexpr off_t kWriterLockOffset = 0;

// Reads errno when called, so it must run straight after the failing call, before anything else
// can change errno.
std::string SystemText(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

// Closes its descriptor at scope exit unless `Release` hands it on; copying is deleted so only one
// object can close it.
class Descriptor {
public:
    explicit Descriptor(int fd = -1) noexcept : m_fd(fd) {}
    ~Descriptor() {
        if (m_fd >= 0)
            close(m_fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int Get() const noexcept { return m_fd; }
    int Release() noexcept {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }

private:
    int m_fd;
};

// Takes or drops an open-file-description lock on one byte without waiting.
// True when the request was granted.
bool LockOneByte(int fd, short type, off_t offset) {
    // `F_OFD_SETLK` locks belong to the open file description, so locks taken through two separate
    // opens of the file conflict even inside one process. `EINTR` is retried; any other failure
    // leaves errno for the caller, which is `EAGAIN` or `EACCES` when the byte is held.
    struct flock request {};
    request.l_type = type;
    request.l_whence = SEEK_SET;
    request.l_start = offset;
    request.l_len = 1;
    while (fcntl(fd, F_OFD_SETLK, &request) != 0) {
        if (errno != EINTR)
            return false;
    }
    return true;
}

// The futex operations without FUTEX_PRIVATE_FLAG: the word lives in a shared
// mapping and its waiters are in other processes.
long Futex(const std::atomic<std::uint32_t>& word, int op, std::uint32_t value, const timespec* timeout) {
    // The kernel takes the address of the raw 32-bit word, so the atomic must be exactly that word
    // inside the shared mapping.
    auto* address = const_cast<std::uint32_t*>(reinterpret_cast<const std::uint32_t*>(&word));
    return syscall(SYS_futex, address, op, value, timeout, nullptr, 0);
}

} // namespace

std::string SharedStateFile::DefaultFolder(const std::string& name) {
    // `XDG_RUNTIME_DIR` is used only when set to an absolute path; otherwise name "app" with
    // effective uid 1000 gives "/tmp/app-1000".
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && runtime[0] == '/')
        return std::string(runtime) + "/" + name;
    return "/tmp/" + name + "-" + std::to_string(geteuid());
}

SharedStateFile::SharedStateFile(std::unique_ptr<Native> native, std::string path) noexcept
    : m_native(std::move(native)), m_path(std::move(path)) {}

SharedStateFile::~SharedStateFile() = default;

std::unique_ptr<SharedStateFile> SharedStateFile::Open(const std::string& folder, const std::string& name,
                                                       SharedFileProblem& problem, std::string& message) {
    // Both outputs are reset first, so on success `problem` is None and `message` is empty.
    problem = SharedFileProblem::None;
    message.clear();
    PrivateFolderProblem folderProblem = PrivateFolderProblem::None;
    // The folder descriptor closes on every return, and the file is opened relative to it, so it
    // is looked up in the very folder that passed the privacy check.
    Descriptor dir(OpenPrivateFolder(folder, folderProblem));
    switch (folderProblem) {
    case PrivateFolderProblem::None:
        break;
    case PrivateFolderProblem::NotAbsolute:
        problem = SharedFileProblem::NotAbsolute;
        message = "state folder is not an absolute path: " + folder;
        return nullptr;
    case PrivateFolderProblem::CannotCreate:
        problem = SharedFileProblem::CannotCreate;
        message = SystemText("cannot create " + folder);
        return nullptr;
    case PrivateFolderProblem::CannotOpen:
        problem = SharedFileProblem::CannotOpen;
        message = SystemText("cannot open " + folder);
        return nullptr;
    case PrivateFolderProblem::NotPrivate:
        problem = SharedFileProblem::NotPrivate;
        message = folder + " is not a private folder of this user";
        return nullptr;
    }

    std::string path = folder + "/" + name;
    // With `O_NOFOLLOW`, a symbolic link in place of the file fails with `ELOOP`, which is
    // reported as NotPrivate; a new file is created with mode 0600.
    Descriptor fd(openat(dir.Get(), name.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (fd.Get() < 0) {
        problem = errno == ELOOP ? SharedFileProblem::NotPrivate : SharedFileProblem::CannotOpen;
        message = SystemText("cannot open " + path);
        return nullptr;
    }
    struct stat info {};
    if (fstat(fd.Get(), &info) != 0) {
        problem = SharedFileProblem::SystemError;
        message = SystemText("fstat");
        return nullptr;
    }
    // Rejects anything but a regular file, a file of another user, and any group or other
    // permission bit: mode 0640 fails, 0600 passes.
    if (!S_ISREG(info.st_mode) || info.st_uid != geteuid() || (info.st_mode & 077) != 0) {
        problem = SharedFileProblem::NotPrivate;
        message = path + " is not a private file of this user";
        return nullptr;
    }
    auto native = std::make_unique<Native>();
    // Ownership moves to `Native`, so the `Descriptor` no longer closes it on return.
    native->fd = fd.Release();
    return std::unique_ptr<SharedStateFile>(new SharedStateFile(std::move(native), std::move(path)));
}

bool SharedStateFile::Delete(const std::string& folder, const std::string& name) {
    const std::string path = folder + "/" + name;
    // A file that is already gone counts as deleted.
    return unlink(path.c_str()) == 0 || errno == ENOENT;
}

bool SharedStateFile::GetSize(std::uint64_t& size) const {
    struct stat info {};
    if (fstat(m_native->fd, &info) != 0)
        return false;
    size = static_cast<std::uint64_t>(info.st_size);
    return true;
}

bool SharedStateFile::SetSize(std::uint64_t size) {
    // Does not remap: the mapping keeps the size fixed by the first `Map`.
    return ftruncate(m_native->fd, static_cast<off_t>(size)) == 0;
}

bool SharedStateFile::ReadAt(std::uint64_t offset, void* buffer, std::size_t size) const {
    // A short read, such as one running past the end of the file, counts as failure.
    const ssize_t got = pread(m_native->fd, buffer, size, static_cast<off_t>(offset));
    return got == static_cast<ssize_t>(size);
}

void* SharedStateFile::Map(std::uint64_t size, std::string& message) {
    // Only the first call maps; later calls return the same base whatever size they ask for.
    if (m_native->base != nullptr)
        return m_native->base;
    void* base = mmap(nullptr, static_cast<std::size_t>(size), PROT_READ | PROT_WRITE, MAP_SHARED, m_native->fd, 0);
    if (base == MAP_FAILED) {
        message = SystemText("mmap");
        return nullptr;
    }
    m_native->base = base;
    m_native->mapped = static_cast<std::size_t>(size);
    return base;
}

LockResult SharedStateFile::LockWriters(std::chrono::milliseconds timeout) {
    // A zero timeout still makes one attempt before it answers Busy; errors other than "held by
    // another" answer Failed.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // The kernel offers no timed wait on a file lock: poll with a growing pause.
    auto pause = std::chrono::microseconds(20);
    while (!LockOneByte(m_native->fd, F_WRLCK, kWriterLockOffset)) {
        if (errno != EAGAIN && errno != EACCES)
            return LockResult::Failed;
        if (std::chrono::steady_clock::now() >= deadline)
            return LockResult::Busy;
        std::this_thread::sleep_for(pause);
        // The pause doubles from 20 µs (40, 80, … 1280) and then stays at 2000 µs.
        pause = std::min<std::chrono::microseconds>(pause * 2, std::chrono::milliseconds(2));
    }
    return LockResult::Locked;
}

void SharedStateFile::UnlockWriters() noexcept {
    // The result is ignored: there is nothing the caller could do with a failed unlock.
    LockOneByte(m_native->fd, F_UNLCK, kWriterLockOffset);
}

SharedStateFile::ByteLock::~ByteLock() {
    // Closing the descriptor drops its lock.
    close(static_cast<int>(m_handle));
}

LockResult SharedStateFile::LockByte(std::int64_t offset, std::unique_ptr<ByteLock>& lock) const {
    // Resetting first drops any lock already held here, so on failure `lock` is left empty.
    lock.reset();
    // Reopen through /proc so that it is this very file, not whatever now
    // carries its name.
    const std::string self = "/proc/self/fd/" + std::to_string(m_native->fd);
    // Opened read-write because a write lock needs a descriptor open for writing; each `ByteLock`
    // therefore has its own description, so locks held through different descriptions conflict.
    Descriptor fd(open(self.c_str(), O_RDWR | O_CLOEXEC));
    if (fd.Get() < 0)
        return LockResult::Failed;
    if (!LockOneByte(fd.Get(), F_WRLCK, static_cast<off_t>(offset)))
        return errno == EAGAIN || errno == EACCES ? LockResult::Busy : LockResult::Failed;
    lock.reset(new ByteLock(fd.Release(), offset));
    return LockResult::Locked;
}

bool SharedStateFile::IsByteLocked(std::int64_t offset) const {
    struct flock probe {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    probe.l_start = static_cast<off_t>(offset);
    probe.l_len = 1;
    // `F_OFD_GETLK` reports only locks that conflict with this description, so locks taken through
    // `m_native->fd` itself, such as the writers' lock, read as free; a failed probe also answers
    // false.
    if (fcntl(m_native->fd, F_OFD_GETLK, &probe) != 0)
        return false;
    return probe.l_type != F_UNLCK;
}

void SharedStateFile::Wait(const std::atomic<std::uint32_t>& word, std::uint32_t expected,
                           std::chrono::nanoseconds timeout) const noexcept {
    // A zero or negative timeout returns at once; the method never says why it returned, so
    // callers recheck the word.
    if (timeout.count() <= 0)
        return;
    // Long waits are cut to an hour: callers look again anyway, and time_t
    // may be 32 bits wide.
    timeout = std::min<std::chrono::nanoseconds>(timeout, std::chrono::hours(1));
    timespec relative{};
    // For 2.5 s, 2500000000 ns gives `tv_sec` 2 and `tv_nsec` 500000000.
    relative.tv_sec = static_cast<time_t>(timeout.count() / 1000000000);
    relative.tv_nsec = static_cast<long>(timeout.count() % 1000000000);
    // EAGAIN (the word changed), EINTR and ETIMEDOUT all mean: look again.
    Futex(word, FUTEX_WAIT, expected, &relative);
}

void SharedStateFile::WakeAll(const std::atomic<std::uint32_t>& word) const noexcept {
    // `INT_MAX` wakes every waiter on the word, in any process.
    Futex(word, FUTEX_WAKE, INT_MAX, nullptr);
}

} // namespace Oryx::Platform
