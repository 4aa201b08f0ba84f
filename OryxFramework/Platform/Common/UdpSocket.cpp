// A socket's ownership: closed with its object, moved with its destination.
#include "Platform/UdpSocket.h"

namespace Oryx::Platform {

UdpSocket::~UdpSocket() {
    Close();
}

UdpSocket::UdpSocket(UdpSocket&& other) noexcept
    : m_fd(other.m_fd), m_address(other.m_address), m_port(other.m_port) {
    other.m_fd = -1;
}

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
