/*
 * Sends both debugger output and standard-error text to descriptor 2 through one write loop, which
 * retries interrupted writes and resumes after short ones. OpenConsole only checks that the
 * descriptor is open.
 */
#include "Platform/DebugOutput.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace Oryx::Platform {

namespace {

void WriteAll(int fd, std::string_view text) noexcept {
    while (!text.empty()) {
        const ssize_t n = write(fd, text.data(), text.size());
        if (n < 0 && errno == EINTR)
            continue;
        // A write of zero bytes, or a failure other than EINTR, ends the loop so that it cannot
        // spin.
        if (n <= 0)
            return; // nowhere to report a failing diagnostic stream
        text.remove_prefix(static_cast<std::size_t>(n));
    }
}

} // namespace

void WriteDebuggerOutput(std::string_view text) noexcept {
    WriteAll(STDERR_FILENO, text);
}

bool OpenConsole() noexcept {
    return fcntl(STDERR_FILENO, F_GETFD) != -1;
}

void WriteStandardError(std::string_view text) noexcept {
    WriteAll(STDERR_FILENO, text);
}

} // namespace Oryx::Platform
