#pragma once
// A small file of fixed size that every process of this user maps into
// memory, with what several processes need around it:
// - the writers' lock, held by one thread of one process at a time and
//   released when the holder's process dies;
// - byte locks marking the exclusive use of a part of the file, each on a
//   handle of its own (so that two users in one process exclude each other
//   too), released when the holder's process dies;
// - 32-bit counters inside the mapping that threads of other processes can
//   wait on (a wake-up after a change is never lost).
//
// Linux: a file in a folder private to the user (0700, the file 0600, no
// symbolic links), mapped with mmap; the locks are open-file-description
// locks (the writers' lock on byte 0); the counters are futex words.
// Windows: a file in a folder of the user's local application data, mapped
// through a file mapping; the writers' lock is a named mutex (an abandoned
// mutex counts as released), byte locks are LockFileEx on a handle of their
// own, and counters wake their waiters through named semaphores with a count
// of waiters kept in a named section beside the file.
//
// Thread rules: one object serves every thread of a process; LockWriters and
// UnlockWriters pair on one thread, and threads of one process must be kept
// from taking the writers' lock at once by the caller (a process-local mutex
// in front). Wait and WakeAll may be called from any thread at any time; the
// Linux WakeAll and the Windows one after the first use of a counter neither
// allocate nor lock (a device's real-time clock thread wakes through them).
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace Oryx::Platform {

// Why Open refused a file.
enum class SharedFileProblem {
    None,
    NotAbsolute,      // the folder is not an absolute path
    CannotCreate,     // the folder could not be made
    CannotOpen,       // the folder or the file could not be opened
    NotPrivate,       // the folder or the file is not a private one of this user
    SystemError,      // anything else the system refused
};

enum class LockResult { Locked, Busy, Failed };

class SharedStateFile {
public:
    // The folder for shared state files named `name` for this user:
    // Linux $XDG_RUNTIME_DIR/<name> (or /tmp/<name>-<uid>), Windows
    // %LOCALAPPDATA%\<name> (or the temporary folder's).
    static std::string DefaultFolder(const std::string& name);

    // Opens (creating when missing) the file `name` in `folder`, which is
    // created private to this user when missing. Null with the problem and a
    // message (the system's reason) when it cannot.
    static std::unique_ptr<SharedStateFile> Open(const std::string& folder, const std::string& name,
                                                 SharedFileProblem& problem, std::string& message);
    // Deletes the file; processes that have it open keep their old copy, a
    // later Open creates a new one. True when it is gone (or was missing).
    static bool Delete(const std::string& folder, const std::string& name);

    ~SharedStateFile();
    SharedStateFile(const SharedStateFile&) = delete;
    SharedStateFile& operator=(const SharedStateFile&) = delete;

    const std::string& Path() const noexcept { return m_path; }

    // Before mapping: the size, growing an empty file, reading what is there.
    bool GetSize(std::uint64_t& size) const;
    bool SetSize(std::uint64_t size);
    // Reads exactly size bytes at offset; false when fewer are there.
    bool ReadAt(std::uint64_t offset, void* buffer, std::size_t size) const;

    // Maps the first size bytes for reading and writing, once; the mapping
    // lives as long as this object. Null on failure (message says why).
    void* Map(std::uint64_t size, std::string& message);

    // The writers' lock. Busy when another process keeps it longer than
    // timeout. A holder that died leaves it free.
    LockResult LockWriters(std::chrono::milliseconds timeout);
    void UnlockWriters() noexcept;

    // Exclusive use of the byte at offset (beyond the end of the file is
    // fine), held until the ByteLock is destroyed or its process dies.
    class ByteLock {
    public:
        ~ByteLock();
        ByteLock(const ByteLock&) = delete;
        ByteLock& operator=(const ByteLock&) = delete;

    private:
        friend class SharedStateFile;
        ByteLock(std::intptr_t handle, std::int64_t offset) noexcept : m_handle(handle), m_offset(offset) {}
        std::intptr_t m_handle;
        [[maybe_unused]] std::int64_t m_offset; // unlocked explicitly on Windows
    };
    // Taken (lock set), Busy while another holder has it, Failed otherwise.
    LockResult LockByte(std::int64_t offset, std::unique_ptr<ByteLock>& lock) const;
    // Whether some holder (of this or another process) has the byte. On
    // Windows the test takes and drops the lock at once, so a LockByte
    // racing with it may find the byte busy for that moment.
    bool IsByteLocked(std::int64_t offset) const;

    // Sleeps while word (inside the mapping) holds expected, at most
    // timeout; returns early on a wake-up or a change, possibly spuriously.
    void Wait(const std::atomic<std::uint32_t>& word, std::uint32_t expected,
              std::chrono::nanoseconds timeout) const noexcept;
    // Wakes every waiter of word, in every process. Call after changing it.
    void WakeAll(const std::atomic<std::uint32_t>& word) const noexcept;

private:
    struct Native;
    explicit SharedStateFile(std::unique_ptr<Native> native, std::string path) noexcept;

    std::unique_ptr<Native> m_native;
    std::string m_path;
};

} // namespace Oryx::Platform
