/*
 * Appends a formatted record of each message box request to the file named by the
 * kMessageBoxLogVariable environment variable, when it is set and non-empty. Boxes are shown on
 * standard error.
 */
#include "Platform/Common/SystemMessageBox.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace Oryx::Platform {

namespace {

void WriteAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        // Retries after partial writes and EINTR. Any other error silently drops the rest of the
        // record.
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        done += static_cast<std::size_t>(n);
    }
}

} // namespace

void AppendMessageBoxLog(const MessageBoxRequest& request) {
    if (const char* log = std::getenv(std::string(kMessageBoxLogVariable).c_str()); log != nullptr && *log != '\0') {
        const int fd = open(log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
        if (fd >= 0) {
            WriteAll(fd, FormatMessageBoxRecord(request));
            close(fd);
        }
    }
}

MessageBoxResult PresentWithSystem(const MessageBoxRequest& request) {
    return PresentOnStandardError(request);
}

} // namespace Oryx::Platform
