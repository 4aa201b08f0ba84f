/*
 * Sends IPv4 UDP datagrams to one fixed destination. Open parses a dotted address, creates the
 * socket and keeps the address and port in network byte order; Send builds the destination from
 * them for each datagram. Open calls Close first, so reopening releases the old descriptor.
 */
#include "Platform/UdpSocket.h"

#include "Platform/Common/SystemSockets.h"

#include <cerrno>
#include <climits>
#include <unistd.h>

namespace Oryx::Platform {

bool SocketsReady() {
    return true;
}

std::string GetLocalHostName() {
    char name[HOST_NAME_MAX + 1] = {};
    // One byte is held back so the zeroed buffer stays terminated even when the name is cut short.
    if (gethostname(name, sizeof name - 1) != 0)
        return {};
    return name;
}

bool UdpSocket::Open(const std::string& address, std::int32_t port) {
    Close();
    in_addr parsed{};
    if (inet_pton(AF_INET, address.c_str(), &parsed) != 1)
        return false;
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
    if (fd < 0)
        return false;
    m_fd = fd;
    m_address = parsed.s_addr;
    m_port = htons(static_cast<std::uint16_t>(port));
    return true;
}

void UdpSocket::Close() noexcept {
    if (m_fd >= 0) {
        close(m_fd);
        m_fd = -1;
    }
}

bool UdpSocket::Send(const void* data, std::size_t size) {
    if (m_fd < 0)
        return false;
    sockaddr_in destination{};
    destination.sin_family = AF_INET;
    destination.sin_port = m_port;
    destination.sin_addr.s_addr = m_address;
    ssize_t sent;
    // The call is retried when a signal interrupts it. MSG_NOSIGNAL turns a broken send into an
    // error return instead of SIGPIPE, and only a full-size send counts as success.
    do {
        sent = sendto(m_fd, data, size, MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&destination),
                      sizeof destination);
    } while (sent < 0 && errno == EINTR);
    return sent == static_cast<ssize_t>(size);
}

} // namespace Oryx::Platform
