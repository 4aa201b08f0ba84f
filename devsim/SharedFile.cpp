#include "devsim/SharedFile.h"

#include "Platform/FileSystem.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace devsim::detail {

namespace {

std::string SystemText(const char* what) {
    return std::string(what) + ": " + std::strerror(errno);
}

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
bool LockByte(int fd, short type, std::int64_t offset) {
    struct flock request {};
    request.l_type = type;
    request.l_whence = SEEK_SET;
    request.l_start = static_cast<off_t>(offset);
    request.l_len = 1;
    while (fcntl(fd, F_OFD_SETLK, &request) != 0) {
        if (errno != EINTR)
            return false;
    }
    return true;
}

// Opens the folder, creating it private when missing, and checks that it is
// a real folder of ours that nobody else can enter.
int OpenPrivateDirectory(const std::string& directory, Status& status, std::string& message) {
    Oryx::Platform::PrivateFolderProblem problem = Oryx::Platform::PrivateFolderProblem::None;
    const int fd = Oryx::Platform::OpenPrivateFolder(directory, problem);
    switch (problem) {
    case Oryx::Platform::PrivateFolderProblem::None:
        break;
    case Oryx::Platform::PrivateFolderProblem::NotAbsolute:
        status = Status::InvalidArgument;
        message = "state folder is not an absolute path: " + directory;
        break;
    case Oryx::Platform::PrivateFolderProblem::CannotCreate:
        status = Status::SystemError;
        message = SystemText(("cannot create " + directory).c_str());
        break;
    case Oryx::Platform::PrivateFolderProblem::CannotOpen:
        status = Status::SystemError;
        message = SystemText(("cannot open " + directory).c_str());
        break;
    case Oryx::Platform::PrivateFolderProblem::NotPrivate:
        status = Status::Unsafe;
        message = directory + " is not a private folder of this user";
        break;
    }
    return fd;
}

bool HeaderIsBlank(const FileHeader& header) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(&header);
    for (std::size_t i = 0; i < sizeof header; ++i) {
        if (bytes[i] != 0)
            return false;
    }
    return true;
}

void SetUpHeader(FileHeader& header) {
    header.layoutVersion = kLayoutVersion;
    header.headerSize = sizeof(FileHeader);
    header.slotCount = kSlotCount;
    header.slotSize = sizeof(DeviceSlot);
    header.stateSize = sizeof(DeviceState);
    header.fileSizeLow = static_cast<std::uint32_t>(kFileSize);
    header.fileSizeHigh = static_cast<std::uint32_t>(kFileSize >> 32);
    std::atomic_thread_fence(std::memory_order_release);
    std::memcpy(header.magic, kMagic, sizeof kMagic);
}

// Checks a mapped header and the slot words that readers rely on.
Status CheckContent(const FileHeader& header, const DeviceSlot* slots, std::string& message) {
    if (std::memcmp(header.magic, kMagic, sizeof kMagic) != 0) {
        message = "not a Kestrel device state file";
        return Status::Corrupt;
    }
    if (header.layoutVersion != kLayoutVersion) {
        message = "device state file of layout version " + std::to_string(header.layoutVersion) +
                  ", expected " + std::to_string(kLayoutVersion);
        return Status::Incompatible;
    }
    const std::uint64_t size = header.fileSizeLow | std::uint64_t{header.fileSizeHigh} << 32;
    if (header.headerSize != sizeof(FileHeader) || header.slotCount != kSlotCount ||
        header.slotSize != sizeof(DeviceSlot) || header.stateSize != sizeof(DeviceState) ||
        size != kFileSize) {
        message = "device state file with a foreign layout";
        return Status::Corrupt;
    }
    for (std::uint32_t i = 0; i < kSlotCount; ++i) {
        if (slots[i].inUse.load(std::memory_order_acquire) > 1) {
            message = "device state file with a damaged slot table";
            return Status::Corrupt;
        }
    }
    return Status::Ok;
}

} // namespace

std::shared_ptr<SharedFile> SharedFile::Open(const std::string& directory, Status& status,
                                             std::string& message) {
    status = Status::Ok;
    message.clear();
    Descriptor dir(OpenPrivateDirectory(directory, status, message));
    if (dir.Get() < 0)
        return nullptr;

    std::shared_ptr<SharedFile> file(new SharedFile());
    file->m_path = directory + "/" + kFileName;
    Descriptor fd(openat(dir.Get(), kFileName, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (fd.Get() < 0) {
        status = errno == ELOOP ? Status::Unsafe : Status::SystemError;
        message = SystemText(("cannot open " + file->m_path).c_str());
        return nullptr;
    }
    struct stat info {};
    if (fstat(fd.Get(), &info) != 0) {
        status = Status::SystemError;
        message = SystemText("fstat");
        return nullptr;
    }
    if (!S_ISREG(info.st_mode) || info.st_uid != geteuid() || (info.st_mode & 077) != 0) {
        status = Status::Unsafe;
        message = file->m_path + " is not a private file of this user";
        return nullptr;
    }
    file->m_fd = fd.Release();

    // Set-up and checks run under the writers' lock, so that two processes
    // starting together do not both set the file up.
    WriteLock lock;
    status = file->LockForWrite(lock, std::chrono::seconds(5));
    if (status != Status::Ok) {
        message = "device state file stays locked";
        return nullptr;
    }
    if (fstat(file->m_fd, &info) != 0) {
        status = Status::SystemError;
        message = SystemText("fstat");
        return nullptr;
    }
    if (info.st_size == 0 && ftruncate(file->m_fd, static_cast<off_t>(kFileSize)) != 0) {
        status = Status::SystemError;
        message = SystemText("ftruncate");
        return nullptr;
    }
    if (info.st_size != 0 && static_cast<std::uint64_t>(info.st_size) != kFileSize) {
        // Read what is there to tell a file of another version from garbage;
        // a short or long file is never mapped.
        FileHeader header;
        std::memset(static_cast<void*>(&header), 0, sizeof header);
        const ssize_t got = pread(file->m_fd, &header, sizeof header, 0);
        status = got == static_cast<ssize_t>(sizeof header) &&
                         std::memcmp(header.magic, kMagic, sizeof kMagic) == 0 &&
                         header.layoutVersion != kLayoutVersion
                     ? Status::Incompatible
                     : Status::Corrupt;
        message = file->m_path + ": device state file of an unexpected size (" +
                  std::to_string(info.st_size) + " bytes)";
        return nullptr;
    }
    file->m_base =
        mmap(nullptr, static_cast<std::size_t>(kFileSize), PROT_READ | PROT_WRITE, MAP_SHARED, file->m_fd, 0);
    if (file->m_base == MAP_FAILED) {
        file->m_base = nullptr;
        status = Status::SystemError;
        message = SystemText("mmap");
        return nullptr;
    }
    file->m_header = reinterpret_cast<FileHeader*>(file->m_base);
    file->m_slots =
        reinterpret_cast<DeviceSlot*>(static_cast<unsigned char*>(file->m_base) + sizeof(FileHeader));

    // A blank header is a file whose creator died before setting it up.
    if (HeaderIsBlank(*file->m_header))
        SetUpHeader(*file->m_header);
    status = CheckContent(*file->m_header, file->m_slots, message);
    if (status != Status::Ok) {
        message = file->m_path + ": " + message;
        return nullptr;
    }
    return file;
}

SharedFile::~SharedFile() {
    if (m_base != nullptr)
        munmap(m_base, static_cast<std::size_t>(kFileSize));
    if (m_fd >= 0)
        close(m_fd);
}

SharedFile::WriteLock::~WriteLock() {
    if (m_file != nullptr)
        LockByte(m_file->m_fd, F_UNLCK, kWriterLockOffset);
}

Status SharedFile::LockForWrite(WriteLock& lock, std::chrono::milliseconds timeout) const {
    // Threads of this process wait for each other without a limit: the one
    // holding the lock is inside an update, which is itself bounded below.
    std::unique_lock<std::mutex> local(m_writers);
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // The kernel offers no timed wait on a file lock: poll with a growing pause.
    auto pause = std::chrono::microseconds(20);
    while (!LockByte(m_fd, F_WRLCK, kWriterLockOffset)) {
        if (errno != EAGAIN && errno != EACCES)
            return Status::SystemError;
        if (std::chrono::steady_clock::now() >= deadline)
            return Status::Busy;
        std::this_thread::sleep_for(pause);
        pause = std::min<std::chrono::microseconds>(pause * 2, std::chrono::milliseconds(2));
    }
    lock.m_local = std::move(local);
    lock.m_file = this;
    return Status::Ok;
}

int SharedFile::OpenDescriptor() const {
    // Reopen through /proc so that it is this very file, not whatever now
    // carries its name.
    const std::string self = "/proc/self/fd/" + std::to_string(m_fd);
    return open(self.c_str(), O_RDWR | O_CLOEXEC);
}

bool SharedFile::IsByteLocked(std::int64_t offset) const {
    struct flock probe {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    probe.l_start = static_cast<off_t>(offset);
    probe.l_len = 1;
    if (fcntl(m_fd, F_OFD_GETLK, &probe) != 0)
        return false;
    return probe.l_type != F_UNLCK;
}

void SharedFile::LoadState(const std::uint32_t* words, DeviceState& out) noexcept {
    std::uint32_t buffer[kStateWords];
    for (std::uint32_t i = 0; i < kStateWords; ++i)
        buffer[i] = std::atomic_ref<std::uint32_t>(const_cast<std::uint32_t&>(words[i]))
                        .load(std::memory_order_relaxed);
    std::memcpy(static_cast<void*>(&out), buffer, sizeof out);
}

void SharedFile::StoreState(std::uint32_t* words, const DeviceState& state, std::uint32_t firstWord,
                            std::uint32_t endWord) noexcept {
    std::uint32_t buffer[kStateWords];
    std::memcpy(buffer, &state, sizeof state);
    for (std::uint32_t i = firstWord; i < endWord && i < kStateWords; ++i)
        std::atomic_ref<std::uint32_t>(words[i]).store(buffer[i], std::memory_order_relaxed);
}

} // namespace devsim::detail
