#pragma once
// IPv4 datagram sockets for sending, and host name resolution.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace Oryx::Platform {

// The first IPv4 address of `host` as dotted text, or nothing.
std::optional<std::string> ResolveIPv4(const std::string& host);

// This computer's host name; empty when it cannot be read.
std::string GetLocalHostName();

// A datagram socket that sends to one fixed destination.
class UdpSocket {
public:
    UdpSocket() noexcept = default;
    ~UdpSocket();
    UdpSocket(UdpSocket&& other) noexcept;
    UdpSocket& operator=(UdpSocket&& other) noexcept;
    UdpSocket(const UdpSocket&) = delete;
    UdpSocket& operator=(const UdpSocket&) = delete;

    // Opens the socket and sets the destination: a dotted IPv4 address and
    // a port (taken modulo 65536, as a 16-bit port field holds it). False
    // when the address is not dotted IPv4 or no socket can be opened.
    bool Open(const std::string& address, std::int32_t port);
    bool IsOpen() const noexcept { return m_fd >= 0; }
    void Close() noexcept;

    // One datagram of `size` bytes to the destination.
    bool Send(const void* data, std::size_t size);

private:
    int m_fd = -1;
    std::uint32_t m_address = 0; // network byte order
    std::uint16_t m_port = 0;    // network byte order
};

} // namespace Oryx::Platform
