#pragma once
// Files at the descriptor level: open, read, write, seek, size, remove.
// Failures return false or -1 and leave the system's error text in
// ErrorText().
#include <cstddef>
#include <cstdint>
#include <string>

namespace Oryx::Platform {

enum class SeekOrigin : int { Begin = 0, Current = 1, End = 2 };

struct FileOpenMode {
    bool write = false;     // read-write instead of read-only
    bool create = false;    // create the file when it is missing
    bool exclusive = false; // with create: fail when the file exists
};

class File {
public:
    File() noexcept = default;
    ~File();
    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    // Opens in binary mode, shared with other openers; a created file gets
    // read and write permission (less the process's mask). Closes any file
    // held before.
    bool Open(const std::string& path, FileOpenMode mode);
    bool IsOpen() const noexcept { return m_fd >= 0; }
    void Close() noexcept;

    // Bytes read (0 at the end of the file), or -1.
    std::int64_t Read(void* buffer, std::size_t size);
    // Writes all of `size` bytes: `size`, or -1.
    std::int64_t Write(const void* buffer, std::size_t size);
    // The new position, or -1.
    std::int64_t Seek(std::int64_t offset, SeekOrigin origin);
    // Size in bytes, or -1.
    std::int64_t Length();

    // Text of the last failure.
    const std::string& ErrorText() const noexcept { return m_error; }

private:
    std::int64_t Fail();

    int m_fd = -1;
    std::string m_error;
};

// Removes a file (not a folder). On failure `error` (when given) says why.
bool RemoveFile(const std::string& path, std::string* error = nullptr);

} // namespace Oryx::Platform
