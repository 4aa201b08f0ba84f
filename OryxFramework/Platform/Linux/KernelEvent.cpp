/*
 * Wraps an eventfd descriptor owned by the event. Duplicate accepts a caller's descriptor number
 * only if /proc/self/fd shows it is an eventfd, and keeps a close-on-exec copy of it. Signal adds
 * one to the event's counter, and Reset closes the copy.
 */
#include "Platform/KernelEvent.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <unistd.h>

namespace Oryx::Platform {

KernelEvent KernelEvent::Duplicate(std::uintptr_t handle) noexcept {
    KernelEvent event;
    // Numbers above the int range cannot be descriptors, so the event is returned as it was
    // constructed.
    if (handle > 0x7FFFFFFFu)
        return event;
    const int fd = static_cast<int>(handle);
    try {
        // Only event descriptors are taken: the driver writes to them.
        char link[64] = {};
        const std::string proc = "/proc/self/fd/" + std::to_string(fd);
        const ssize_t n = readlink(proc.c_str(), link, sizeof link - 1);
        if (n <= 0 || std::string_view(link, static_cast<std::size_t>(n)) != "anon_inode:[eventfd]")
            return event;
    } catch (...) {
        return event;
    }
    // The event owns this copy, so the caller may close its own descriptor afterwards. If
    // duplication fails, the event stays empty.
    const int copy = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (copy >= 0)
        event.m_handle = copy;
    return event;
}

void KernelEvent::Signal() const noexcept {
    if (m_handle == kNone)
        return;
    const std::uint64_t one = 1;
    // A full counter (never in practice) leaves the event signalled anyway.
    while (write(static_cast<int>(m_handle), &one, sizeof one) < 0 && errno == EINTR) {
    }
}

void KernelEvent::Reset() noexcept {
    if (m_handle != kNone)
        close(static_cast<int>(m_handle));
    m_handle = kNone;
}

} // namespace Oryx::Platform
