/*
 * Opens the simulated devices' shared state file through the platform layer, gives a new file its
 * size and header, maps it and checks its layout, all under the writers' lock, before handing out
 * a SharedFile. That lock pairs a process-local mutex with the file's writers' lock, and WriteLock
 * releases both. LoadState and StoreState move a device record between a DeviceState and a slot's
 * words, one relaxed atomic access per word. Platform problems are turned into Status values.
 */
#include "devsim/SharedFile.h"

#include <cstring>

namespace devsim::detail {

using Oryx::Platform::LockResult;
using Oryx::Platform::SharedFileProblem;
using Oryx::Platform::SharedStateFile;

namespace {

// CannotCreate, CannotOpen and SystemError, and any value the switch does not list, all end at
// Status::SystemError.
Status StatusOf(SharedFileProblem problem) {
    switch (problem) {
    case SharedFileProblem::None:
        return Status::Ok;
    case SharedFileProblem::NotAbsolute:
        return Status::InvalidArgument;
    case SharedFileProblem::NotPrivate:
        return Status::Unsafe;
    case SharedFileProblem::CannotCreate:
    case SharedFileProblem::CannotOpen:
    case SharedFileProblem::SystemError:
        break;
    }
    return Status::SystemError;
}

// Any nonzero byte, even in a reserved field, means the header is not blank, so a damaged header
// is checked rather than set up again.
bool HeaderIsBlank(const FileHeader& header) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(&header);
    for (std::size_t i = 0; i < sizeof header; ++i) {
        if (bytes[i] != 0)
            return false;
    }
    return true;
}

// The release fence keeps the other fields from being ordered after the magic, so a process that
// sees the magic sees the whole header; CheckContent tests the magic first.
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
    // The 64-bit size is split over two 32-bit fields so the header has the same layout in 32-bit
    // and 64-bit builds.
    const std::uint64_t size = header.fileSizeLow | std::uint64_t{header.fileSizeHigh} << 32;
    if (header.headerSize != sizeof(FileHeader) || header.slotCount != kSlotCount ||
        header.slotSize != sizeof(DeviceSlot) || header.stateSize != sizeof(DeviceState) ||
        size != kFileSize) {
        message = "device state file with a foreign layout";
        return Status::Corrupt;
    }
    // inUse may only be 0 or 1; a larger value means the slot table was overwritten.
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
    SharedFileProblem problem = SharedFileProblem::None;
    std::unique_ptr<SharedStateFile> shared = SharedStateFile::Open(directory, kFileName, problem, message);
    if (!shared) {
        status = StatusOf(problem);
        return nullptr;
    }
    std::shared_ptr<SharedFile> file(new SharedFile());
    file->m_file = std::move(shared);

    // Set-up and checks run under the writers' lock, so that two processes
    // starting together do not both set the file up.
    WriteLock lock;
    // The lock is declared after `file`, so on every return it is destroyed first and unlocks
    // while the file still exists. Busy and SystemError from LockForWrite are both returned as
    // they are.
    status = file->LockForWrite(lock, std::chrono::seconds(5));
    if (status != Status::Ok) {
        message = "device state file stays locked";
        return nullptr;
    }
    std::uint64_t size = 0;
    if (!file->m_file->GetSize(size)) {
        status = Status::SystemError;
        message = file->Path() + ": cannot read the size";
        return nullptr;
    }
    // Size 0 is a file that has just been created; it is grown to kFileSize and then set up
    // through the blank-header path below.
    if (size == 0 && !file->m_file->SetSize(kFileSize)) {
        status = Status::SystemError;
        message = file->Path() + ": cannot set the size";
        return nullptr;
    }
    if (size != 0 && size != kFileSize) {
        // Read what is there to tell a file of another version from garbage;
        // a short or long file is never mapped.
        FileHeader header;
        std::memset(static_cast<void*>(&header), 0, sizeof header);
        // Incompatible only when the whole header can be read, carries our magic and names another
        // layout version; any other content is Corrupt.
        status = file->m_file->ReadAt(0, &header, sizeof header) &&
                         std::memcmp(header.magic, kMagic, sizeof kMagic) == 0 &&
                         header.layoutVersion != kLayoutVersion
                     ? Status::Incompatible
                     : Status::Corrupt;
        message = file->Path() + ": device state file of an unexpected size (" + std::to_string(size) + " bytes)";
        return nullptr;
    }
    // Exactly kFileSize bytes are mapped; the checks above ensure the file is exactly that size.
    void* base = file->m_file->Map(kFileSize, message);
    if (base == nullptr) {
        status = Status::SystemError;
        return nullptr;
    }
    file->m_header = reinterpret_cast<FileHeader*>(base);
    // The slots start straight after the 256-byte header, as kFileSize assumes.
    file->m_slots = reinterpret_cast<DeviceSlot*>(static_cast<unsigned char*>(base) + sizeof(FileHeader));

    // A blank header is a file whose creator died before setting it up.
    if (HeaderIsBlank(*file->m_header))
        SetUpHeader(*file->m_header);
    // This also checks a header that was set up just above, so the slot words are tested in every
    // case.
    status = CheckContent(*file->m_header, file->m_slots, message);
    if (status != Status::Ok) {
        message = file->Path() + ": " + message;
        return nullptr;
    }
    return file;
}

SharedFile::~SharedFile() = default;

SharedFile::WriteLock::~WriteLock() {
    if (m_file != nullptr)
        m_file->m_file->UnlockWriters();
}

Status SharedFile::LockForWrite(WriteLock& lock, std::chrono::milliseconds timeout) const {
    // Threads of this process wait for each other without a limit: the one
    // holding the lock is inside an update, which is itself bounded below.
    std::unique_lock<std::mutex> local(m_writers);
    // The process mutex is held while waiting for the file lock; on Busy or Failed, `local`
    // unlocks it on return.
    switch (m_file->LockWriters(timeout)) {
    case LockResult::Locked:
        break;
    case LockResult::Busy:
        return Status::Busy;
    case LockResult::Failed:
        return Status::SystemError;
    }
    // The mutex is moved into the lock only on success. WriteLock's destructor first unlocks the
    // file's writers' lock, and then its m_local member releases the mutex.
    lock.m_local = std::move(local);
    lock.m_file = this;
    return Status::Ok;
}

Status SharedFile::LockByte(std::int64_t offset,
                            std::unique_ptr<Oryx::Platform::SharedStateFile::ByteLock>& lock) const {
    switch (m_file->LockByte(offset, lock)) {
    case LockResult::Locked:
        return Status::Ok;
    case LockResult::Busy:
        return Status::Busy;
    case LockResult::Failed:
        break;
    }
    return Status::SystemError;
}

// atomic_ref needs a non-const object, hence the const_cast. Each word is read atomically, but the
// record as a whole is not a snapshot when a writer is active.
void SharedFile::LoadState(const std::uint32_t* words, DeviceState& out) noexcept {
    std::uint32_t buffer[kStateWords];
    for (std::uint32_t i = 0; i < kStateWords; ++i)
        buffer[i] = std::atomic_ref<std::uint32_t>(const_cast<std::uint32_t&>(words[i]))
                        .load(std::memory_order_relaxed);
    std::memcpy(static_cast<void*>(&out), buffer, sizeof out);
}

// Only words in [firstWord, endWord) are stored, clamped at kStateWords. For example, 0 and 776
// write all 3104 bytes, while a narrower range leaves the other words as they were.
void SharedFile::StoreState(std::uint32_t* words, const DeviceState& state, std::uint32_t firstWord,
                            std::uint32_t endWord) noexcept {
    std::uint32_t buffer[kStateWords];
    std::memcpy(buffer, &state, sizeof state);
    for (std::uint32_t i = firstWord; i < endWord && i < kStateWords; ++i)
        std::atomic_ref<std::uint32_t>(words[i]).store(buffer[i], std::memory_order_relaxed);
}

} // namespace devsim::detail
