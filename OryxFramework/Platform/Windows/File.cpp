// Files through the system's wide-character calls. The descriptor is a C
// runtime descriptor over the system handle (_open_osfhandle), so that the
// interface stays the same on both systems.
#include "Platform/File.h"

#include "Platform/Windows/SystemErrorText.h"
#include "Platform/Windows/WidePath.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <io.h>
#include <windows.h>

namespace Oryx::Platform {

namespace {

// When the system has no text for a code, the result reads "error " plus its number, for example
// "error 5".
std::string SystemText(DWORD code) {
    const std::string text = SystemErrorText(code);
    return text.empty() ? "error " + std::to_string(code) : text;
}

HANDLE HandleOf(int fd) {
    return reinterpret_cast<HANDLE>(_get_osfhandle(fd));
}

} // namespace

// Close runs first, so a File can be reopened without leaking its previous descriptor. Read access
// is always requested. With create and exclusive set, opening an existing file fails; with create
// alone, the file is opened or made; otherwise it must already exist.
bool File::Open(const std::string& path, FileOpenMode mode) {
    Close();
    const DWORD disposition =
        mode.create ? (mode.exclusive ? CREATE_NEW : OPEN_ALWAYS) : OPEN_EXISTING;
    // Shared with other openers, who may also rename or remove it.
    const HANDLE handle = CreateFileW(WidePath::Widen(path).c_str(), GENERIC_READ | (mode.write ? GENERIC_WRITE : 0),
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, disposition,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        m_error = SystemText(GetLastError());
        return false;
    }
    // On success the descriptor owns the handle, so Close releases both. On failure the handle is
    // still ours and is closed here.
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_BINARY | (mode.write ? 0 : _O_RDONLY));
    if (fd < 0) {
        m_error = "cannot make a descriptor of the file";
        CloseHandle(handle);
        return false;
    }
    m_fd = fd;
    m_error.clear();
    return true;
}

void File::Close() noexcept {
    if (m_fd >= 0) {
        _close(m_fd); // closes the system handle too
        m_fd = -1;
    }
}

// Records the system's text for the last error and returns -1, which matches the failure value of
// the int64 results below.
std::int64_t File::Fail() {
    m_error = SystemText(GetLastError());
    return -1;
}

std::int64_t File::Read(void* buffer, std::size_t size) {
    // Capping a single call at 0x40000000 bytes keeps the size inside a DWORD. A larger request
    // gets a short read, and the caller must loop.
    const DWORD chunk = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
    DWORD read = 0;
    if (!ReadFile(HandleOf(m_fd), buffer, chunk, &read, nullptr))
        return GetLastError() == ERROR_HANDLE_EOF ? 0 : Fail();
    return read;
}

std::int64_t File::Write(const void* buffer, std::size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(buffer);
    std::size_t done = 0;
    // A short write is continued, so that the caller never loses a part.
    while (done < size) {
        const std::size_t left = size - done;
        const DWORD chunk = left > 0x40000000 ? 0x40000000 : static_cast<DWORD>(left);
        DWORD written = 0;
        if (!WriteFile(HandleOf(m_fd), bytes + done, chunk, &written, nullptr))
            return Fail();
        // Without this check, a write that succeeds with zero bytes would loop forever.
        if (written == 0) {
            m_error = "nothing written";
            return -1;
        }
        done += written;
    }
    return static_cast<std::int64_t>(size);
}

std::int64_t File::Seek(std::int64_t offset, SeekOrigin origin) {
    // Any origin other than Begin or Current seeks from the end. The return value is the new
    // position counted from the start.
    const DWORD method = origin == SeekOrigin::Begin     ? FILE_BEGIN
                         : origin == SeekOrigin::Current ? FILE_CURRENT
                                                         : FILE_END;
    LARGE_INTEGER distance{};
    distance.QuadPart = offset;
    LARGE_INTEGER position{};
    if (!SetFilePointerEx(HandleOf(m_fd), distance, &position, method))
        return Fail();
    return position.QuadPart;
}

std::int64_t File::Length() {
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(HandleOf(m_fd), &size))
        return Fail();
    return size.QuadPart;
}

// error is only written on failure, and may be null.
bool RemoveFile(const std::string& path, std::string* error) {
    if (DeleteFileW(WidePath::Widen(path).c_str()))
        return true;
    if (error != nullptr)
        *error = SystemText(GetLastError());
    return false;
}

} // namespace Oryx::Platform
