// Datagram sockets through Winsock. A SOCKET is a kernel handle, whose value
// Windows keeps within 32 bits (handles are shared with 32-bit processes),
// so the interface's int holds it.
#include "Platform/UdpSocket.h"

#include "Platform/Common/SystemSockets.h"

namespace Oryx::Platform {

// Winsock is started once for the process and left running.
bool SocketsReady() {
    static const bool ready = [] {
        WSADATA data{};
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return ready;
}

namespace {

SOCKET AsSocket(int fd) {
    return static_cast<SOCKET>(static_cast<unsigned int>(fd));
}

} // namespace

std::string GetLocalHostName() {
    if (!SocketsReady())
        return {};
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0)
        return {};
    return name;
}

bool UdpSocket::Open(const std::string& address, std::int32_t port) {
    Close();
    if (!SocketsReady())
        return false;
    in_addr parsed{};
    if (inet_pton(AF_INET, address.c_str(), &parsed) != 1)
        return false;
    const SOCKET socketHandle = WSASocketW(AF_INET, SOCK_DGRAM, IPPROTO_UDP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
    if (socketHandle == INVALID_SOCKET)
        return false;
    if (socketHandle > 0x7FFFFFFF) {
        closesocket(socketHandle);
        return false;
    }
    m_fd = static_cast<int>(socketHandle);
    m_address = parsed.s_addr;
    m_port = htons(static_cast<std::uint16_t>(port));
    return true;
}

void UdpSocket::Close() noexcept {
    if (m_fd >= 0) {
        closesocket(AsSocket(m_fd));
        m_fd = -1;
    }
}

bool UdpSocket::Send(const void* data, std::size_t size) {
    if (m_fd < 0 || size > 0x7FFFFFFF)
        return false;
    sockaddr_in destination{};
    destination.sin_family = AF_INET;
    destination.sin_port = m_port;
    destination.sin_addr.s_addr = m_address;
    const int sent = sendto(AsSocket(m_fd), static_cast<const char*>(data), static_cast<int>(size), 0,
                            reinterpret_cast<const sockaddr*>(&destination), sizeof destination);
    return sent == static_cast<int>(size);
}

} // namespace Oryx::Platform
