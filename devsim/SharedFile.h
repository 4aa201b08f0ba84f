#pragma once
// The mapped shared state file of the simulated devices, with the writers'
// lock. Internal to the device state library; shared by a registry and the
// devices opened from it.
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
    const std::string& Path() const noexcept { return m_path; }

    // The writers' lock: a process-local mutex (threads of one process share
    // the file description, which a file lock cannot tell apart) and a lock on
    // the file that the kernel drops when the holder dies.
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

    // A new descriptor of the same file, for a lock of its own (exclusive
    // use of a device). -1 on failure.
    int OpenDescriptor() const;
    // Whether another open file description holds the byte at offset.
    bool IsByteLocked(std::int64_t offset) const;

    // Copies of a device record in a slot, word by word with relaxed atomic
    // accesses: readers and the next writer may touch the same words.
    static void LoadState(const std::uint32_t* words, DeviceState& out) noexcept;
    static void StoreState(std::uint32_t* words, const DeviceState& state, std::uint32_t firstWord,
                           std::uint32_t endWord) noexcept;

private:
    SharedFile() = default;

    int m_fd = -1;
    void* m_base = nullptr;
    FileHeader* m_header = nullptr;
    DeviceSlot* m_slots = nullptr;
    std::string m_path;
    mutable std::mutex m_writers;
};

} // namespace devsim::detail
