/*
 * Wraps a POSIX descriptor in File. Open closes any earlier descriptor first. Each failing call
 * stores the errno text in m_error through Fail and returns -1, except Open, which returns false.
 * Interrupted system calls are retried. Write loops until every byte is written, while Read
 * returns what a single read gives, which is 0 at end of file.
 */
#include "Platform/File.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Oryx::Platform {

namespace {

std::string ErrnoText(int error) {
    char text[256] = {};
    // The GNU strerror_r returns its text, which may not be `text`.
    return std::string(strerror_r(error, text, sizeof text));
}

} // namespace

bool File::Open(const std::string& path, FileOpenMode mode) {
    Close();
    // New files get mode 0666, reduced by the process umask. Exclusive takes effect only together
    // with create, and then the open fails if the path already exists.
    int flags = (mode.write ? O_RDWR : O_RDONLY) | O_CLOEXEC;
    if (mode.create) {
        flags |= O_CREAT;
        if (mode.exclusive)
            flags |= O_EXCL;
    }
    int fd;
    do {
        fd = open(path.c_str(), flags, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        Fail();
        return false;
    }
    m_fd = fd;
    // A successful open clears the text of any earlier failure.
    m_error.clear();
    return true;
}

void File::Close() noexcept {
    if (m_fd >= 0) {
        // The descriptor is gone after close() whatever it reports.
        close(m_fd);
        m_fd = -1;
    }
}

std::int64_t File::Fail() {
    m_error = ErrnoText(errno);
    return -1;
}

std::int64_t File::Read(void* buffer, std::size_t size) {
    for (;;) {
        const ssize_t n = read(m_fd, buffer, size);
        if (n >= 0)
            return n;
        if (errno != EINTR)
            return Fail();
    }
}

std::int64_t File::Write(const void* buffer, std::size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(buffer);
    std::size_t done = 0;
    // A short write is continued, so that the caller never loses a part.
    while (done < size) {
        const ssize_t n = write(m_fd, bytes + done, size - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return Fail();
        }
        if (n == 0) {
            // A zero-byte write would make the loop spin forever, so it is reported as an I/O
            // error.
            errno = EIO;
            return Fail();
        }
        done += static_cast<std::size_t>(n);
    }
    return static_cast<std::int64_t>(size);
}

std::int64_t File::Seek(std::int64_t offset, SeekOrigin origin) {
    const int whence = origin == SeekOrigin::Begin     ? SEEK_SET
                       : origin == SeekOrigin::Current ? SEEK_CUR
                                                       : SEEK_END;
    const off_t position = lseek(m_fd, static_cast<off_t>(offset), whence);
    if (position < 0)
        return Fail();
    return static_cast<std::int64_t>(position);
}

std::int64_t File::Length() {
    struct stat info {};
    if (fstat(m_fd, &info) != 0)
        return Fail();
    return static_cast<std::int64_t>(info.st_size);
}

// The errno text is written only when the caller passes somewhere to put it.
bool RemoveFile(const std::string& path, std::string* error) {
    if (unlink(path.c_str()) == 0)
        return true;
    if (error != nullptr)
        *error = ErrnoText(errno);
    return false;
}

} // namespace Oryx::Platform
