#pragma once
// The mapped shared state file of the simulated devices, with the writers'
// lock. Internal to the device state library; shared by a registry and the
// devices opened from it.
#include "Platform/SharedStateFile.h"
#include "devsim/SharedLayout.h"
#include "devsim/Status.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace devsim::detail {

class SharedFile {
public:
    // Opens (creating when missing) the file in `directory`, which is created
    // private to this user when missing. Refuses a folder or a file that is not
    // ours or not private, and a file that is not a complete state file of this
    // layout.
    static std::shared_ptr<SharedFile> Open(const std::string& directory, Status& status,
                                            std::string& message);

    ~SharedFile();
    SharedFile(const SharedFile&) = delete;
    SharedFile& operator=(const SharedFile&) = delete;

    FileHeader& Header() const noexcept { return *m_header; }
    DeviceSlot& Slot(std::uint32_t index) const noexcept { return m_slots[index]; }
    const std::string& Path() const noexcept { return m_file->Path(); }

    // The writers' lock: a process-local mutex (threads of one process share
    // the file, which the system's lock cannot tell apart) and the file's
    // writers' lock, which the system drops when the holder dies.
    class WriteLock {
    public:
        WriteLock() = default;
        ~WriteLock();
        WriteLock(const WriteLock&) = delete;
        WriteLock& operator=(const WriteLock&) = delete;
        bool Held() const noexcept { return m_file != nullptr; }

    private:
        friend class SharedFile;
        std::unique_lock<std::mutex> m_local;
        const SharedFile* m_file = nullptr;
    };
    // Busy when the lock stays taken longer than timeout.
    Status LockForWrite(WriteLock& lock, std::chrono::milliseconds timeout) const;

    // Exclusive use of the byte at offset (a device's use byte): Ok, Busy
    // while held elsewhere, SystemError.
    Status LockByte(std::int64_t offset, std::unique_ptr<Oryx::Platform::SharedStateFile::ByteLock>& lock) const;
    // Whether some holder has the byte at offset.
    bool IsByteLocked(std::int64_t offset) const { return m_file->IsByteLocked(offset); }

    // Waiting on a change counter of the mapping, across processes.
    void Wait(const std::atomic<std::uint32_t>& word, std::uint32_t expected,
              std::chrono::nanoseconds timeout) const noexcept {
        m_file->Wait(word, expected, timeout);
    }
    void WakeAll(const std::atomic<std::uint32_t>& word) const noexcept { m_file->WakeAll(word); }

    // Copies of a device record in a slot, word by word with relaxed atomic
    // accesses: readers and the next writer may touch the same words.
    static void LoadState(const std::uint32_t* words, DeviceState& out) noexcept;
    static void StoreState(std::uint32_t* words, const DeviceState& state, std::uint32_t firstWord,
                           std::uint32_t endWord) noexcept;

private:
    SharedFile() = default;

    std::unique_ptr<Oryx::Platform::SharedStateFile> m_file;
    FileHeader* m_header = nullptr;
    DeviceSlot* m_slots = nullptr;
    mutable std::mutex m_writers;
};

} // namespace devsim::detail
