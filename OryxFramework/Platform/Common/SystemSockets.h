#pragma once
// The system's socket headers for the datagram sockets' common part, and
// whether the system's socket library is ready (Windows starts Winsock once).
#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#endif

namespace Oryx::Platform {

bool SocketsReady();

} // namespace Oryx::Platform
