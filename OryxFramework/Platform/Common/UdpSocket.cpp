// The datagram sockets' system-independent part: host name resolution
// through the sockets API both systems have, and a socket's ownership (closed
// with its object, moved with its destination).
#include "Platform/UdpSocket.h"

#include "Platform/Common/SystemSockets.h"

#include <cstring>

namespace Oryx::Platform {

// Gives the first resolved IPv4 address in dotted form. It returns nullopt for an empty host, when
// sockets are not ready, when resolution fails, or when no AF_INET entry converts.
std::optional<std::string> ResolveIPv4(const std::string& host) {
    if (host.empty() || !SocketsReady())
        return std::nullopt;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* list = nullptr;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &list) != 0 || list == nullptr)
        return std::nullopt;
    std::optional<std::string> result;
    // The loop stops at the first entry that converts.
    for (const addrinfo* entry = list; entry != nullptr && !result; entry = entry->ai_next) {
        if (entry->ai_family != AF_INET || entry->ai_addr == nullptr)
            continue;
        sockaddr_in address{};
        // The address is copied into its own sockaddr_in instead of being read through a cast of
        // ai_addr.
        std::memcpy(&address, entry->ai_addr, sizeof address);
        char text[INET_ADDRSTRLEN] = {};
        if (inet_ntop(AF_INET, &address.sin_addr, text, sizeof text) != nullptr)
            result = text;
    }
    freeaddrinfo(list);
    return result;
}

UdpSocket::~UdpSocket() {
    Close();
}

// The source gives up its descriptor, so the socket has one owner. The source's address and port
// stay as they were.
UdpSocket::UdpSocket(UdpSocket&& other) noexcept
    : m_fd(other.m_fd), m_address(other.m_address), m_port(other.m_port) {
    other.m_fd = -1;
}

// Moving a socket onto itself changes nothing. Otherwise the socket held before is closed before
// it takes over the source's.
UdpSocket& UdpSocket::operator=(UdpSocket&& other) noexcept {
    if (this != &other) {
        Close();
        m_fd = other.m_fd;
        m_address = other.m_address;
        m_port = other.m_port;
        other.m_fd = -1;
    }
    return *this;
}

} // namespace Oryx::Platform
