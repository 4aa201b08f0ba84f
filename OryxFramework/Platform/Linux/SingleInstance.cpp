/*
 * Lets copies of a program that share a window class find one another through a per-user runtime
 * folder. A lock file there grants an exclusive lock only when no copy holds it, and a Unix stream
 * socket named after the class is where the running copy listens. A sender connects, checks that
 * the peer is the same user, writes a 16-byte header and its payload, and may wait for one
 * acknowledgement byte. `InstanceListener::Accept` drops malformed or foreign connections and
 * hands the client back so that it can be acknowledged. `InstanceServer` runs `Accept` on a thread
 * and stops it through an eventfd.
 */
#include "Platform/SingleInstance.h"

#include "Platform/Common/InstanceCommandLine.h"
#include "Platform/FileSystem.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace Oryx::Platform {

namespace {

// Sent as raw bytes in host order, which works because both ends run on the same machine; `size`
// is the payload length, capped at `kInstanceMessageMaxData`.
struct MessageHeader {
    std::uint32_t magic;
    std::uint32_t kind;
    std::uint32_t id;
    std::uint32_t size;
};
static_assert(sizeof(MessageHeader) == 16);

// Time a sender or receiver gives the other side for one message.
constexpr int kTransferTimeoutMs = 1000;
// Time a sender waits for the receiver to take its message.
constexpr int kAcknowledgeTimeoutMs = 3000;
constexpr std::uint8_t kAcknowledge = 1;

std::string RuntimeFolder() {
    // An absolute `XDG_RUNTIME_DIR` is used as the base; otherwise the `/tmp` folder carries the
    // effective uid, so each user gets its own folder.
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && runtime[0] == '/')
        return std::string(runtime) + "/kestrel";
    return "/tmp/kestrel-" + std::to_string(geteuid());
}

bool MakeAddress(const std::string& path, sockaddr_un& address) {
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    // An empty path, or one too long to leave a terminating zero in `sun_path`, is refused; the
    // `memset` above supplies that terminator.
    if (path.empty() || path.size() >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, path.data(), path.size());
    return true;
}

// Closes its descriptor at scope exit unless `Release` hands it on.
class Fd {
public:
    explicit Fd(int fd) noexcept : m_fd(fd) {}
    ~Fd() {
        if (m_fd >= 0)
            close(m_fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int Get() const noexcept { return m_fd; }
    int Release() noexcept {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }

private:
    int m_fd;
};

bool PeerIsSameUser(int fd) {
    ucred credentials{};
    socklen_t length = sizeof credentials;
    // `SO_PEERCRED` returns the credentials the peer had at connect time; if the query fails, the
    // peer is treated as another user.
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
        return false;
    return credentials.uid == geteuid();
}

// Waits until fd is ready for events; false at the deadline or on error.
bool WaitReady(int fd, short events, std::chrono::steady_clock::time_point deadline) {
    for (;;) {
        // The remaining time is recomputed on each pass, so an `EINTR` never stretches the
        // deadline.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0)
            return false;
        pollfd entry{fd, events, 0};
        const int n = poll(&entry, 1, static_cast<int>(left));
        if (n > 0)
            return (entry.revents & events) != 0;
        if (n < 0 && errno != EINTR)
            return false;
    }
}

bool SendAll(int fd, const std::uint8_t* data, std::size_t size, std::chrono::steady_clock::time_point deadline) {
    std::size_t done = 0;
    while (done < size) {
        // `MSG_NOSIGNAL` turns a closed peer into an `EPIPE` error instead of SIGPIPE, and
        // `MSG_DONTWAIT` together with `WaitReady` keeps the deadline.
        const ssize_t n = send(fd, data + done, size - done, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && WaitReady(fd, POLLOUT, deadline))
            continue;
        return false;
    }
    return true;
}

bool ReceiveAll(int fd, std::uint8_t* data, std::size_t size, std::chrono::steady_clock::time_point deadline) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = recv(fd, data + done, size - done, MSG_DONTWAIT);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        // Zero bytes means the peer closed before everything arrived.
        if (n == 0)
            return false;
        if (errno == EINTR)
            continue;
        if ((errno == EAGAIN || errno == EWOULDBLOCK) && WaitReady(fd, POLLIN, deadline))
            continue;
        return false;
    }
    return true;
}

// With `waitForAnswer`, true only once the listener took the message;
// otherwise true once it is sent.
bool SendInstanceMessage(std::string_view windowClass, InstanceMessageKind kind, std::uint32_t id,
                 std::span<const std::uint8_t> data, bool waitForAnswer) {
    // An oversized payload is refused before any connection is made.
    if (data.size() > kInstanceMessageMaxData)
        return false;
    sockaddr_un address;
    if (!MakeAddress(InstanceSocketPath(windowClass), address))
        return false;
    // Not blocking: a listener that does not accept (its queue full) must
    // not hold the sender beyond the deadline.
    Fd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (fd.Get() < 0)
        return false;
    // One deadline covers the connect, the header and the payload; waiting for the answer gets its
    // own 3 s.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kTransferTimeoutMs);
    for (;;) {
        if (connect(fd.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
            break;
        if (errno == EINTR)
            continue;
        // A non-blocking connect that is in progress completes once the socket is writable, and
        // `SO_ERROR` then gives its outcome.
        if (errno == EINPROGRESS) {
            int error = 0;
            socklen_t length = sizeof error;
            if (!WaitReady(fd.Get(), POLLOUT, deadline) ||
                getsockopt(fd.Get(), SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0)
                return false;
            break;
        }
        // A local socket answers EAGAIN while the listener's queue is full.
        if (errno != EAGAIN || std::chrono::steady_clock::now() >= deadline)
            return false;
        // A poll with no descriptors is a 5 ms sleep before the next attempt.
        pollfd none{-1, 0, 0};
        poll(&none, 0, 5);
    }
    // The socket path could be bound by any process, so the sender refuses to write to one run by
    // another user.
    if (!PeerIsSameUser(fd.Get()))
        return false;
    const MessageHeader header{kInstanceMessageMagic, static_cast<std::uint32_t>(kind), id,
                               static_cast<std::uint32_t>(data.size())};
    if (!SendAll(fd.Get(), reinterpret_cast<const std::uint8_t*>(&header), sizeof header, deadline) ||
        !SendAll(fd.Get(), data.data(), data.size(), deadline))
        return false;
    if (!waitForAnswer)
        return true;
    std::uint8_t answer = 0;
    const auto answerDeadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(kAcknowledgeTimeoutMs);
    // Succeeds only when the listener sends back exactly `kAcknowledge` before the answer
    // deadline.
    return ReceiveAll(fd.Get(), &answer, 1, answerDeadline) && answer == kAcknowledge;
}

void Acknowledge(int fd) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kTransferTimeoutMs);
    // Best effort: the sender's wait simply times out if this byte cannot be sent.
    SendAll(fd, &kAcknowledge, 1, deadline);
}

std::string LockPath(std::string_view windowClass) {
    // The lock file sits beside the socket under the class name plus a suffix, and the path is
    // empty for an invalid or overlong class.
    const std::string socketPath = InstanceSocketPath(std::string(windowClass) + "Prevent");
    return socketPath;
}

bool IsSocketInUse(const sockaddr_un& address) {
    Fd probe(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (probe.Get() < 0)
        return false;
    // A connect succeeds only when something is listening, so a refused connect marks the socket
    // file as stale.
    return connect(probe.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
}

// The runtime folder exists, is a folder of this user and private to it.
bool PrepareFolder(const std::string& folder) {
    PrivateFolderProblem problem = PrivateFolderProblem::None;
    // The kind of problem is not used; only whether the folder could be opened matters.
    const int fd = OpenPrivateFolder(folder, problem);
    if (fd < 0)
        return false;
    close(fd);
    return true;
}

} // namespace

bool SendCommandLineToRunningInstance(std::string_view windowClass, std::string_view utf8) {
    // Waits for the acknowledgement; if `CommandLineData` rejects the text, the result is false
    // without any connection.
    const std::optional<std::vector<std::uint8_t>> data = CommandLineData(utf8);
    return data && SendInstanceMessage(windowClass, InstanceMessageKind::Data, kCommandLineId, *data, true);
}

InstanceLock::~InstanceLock() {
    Release();
}

bool InstanceLock::Acquire(std::string_view windowClass) {
    // Releasing first means a repeated `Acquire` drops the lock this object held before.
    Release();
    const std::string path = LockPath(windowClass);
    if (path.empty() || !PrepareFolder(RuntimeFolder()))
        return false;
    Fd fd(open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (fd.Get() < 0)
        return false;
    // Nobody else holds it: the first copy. Then every copy holds it shared,
    // so that the name exists as long as one runs.
    bool first = flock(fd.Get(), LOCK_EX | LOCK_NB) == 0;
    int result;
    do {
        // On the same descriptor this converts the lock; it can block only while another copy
        // briefly holds its exclusive try, and it is retried on `EINTR`.
        result = flock(fd.Get(), LOCK_SH);
    } while (result != 0 && errno == EINTR);
    if (result != 0)
        return false;
    m_fd = fd.Release();
    // The descriptor is kept even when the result is false, so a later copy still keeps the name
    // alive.
    return first;
}

void InstanceLock::Release() noexcept {
    if (m_fd >= 0) {
        close(m_fd);
        m_fd = -1;
    }
}

std::string InstanceSocketPath(std::string_view windowClass) {
    // Names that could leave the runtime folder are refused: an empty name, one with '/', "." and
    // "..".
    if (windowClass.empty() || windowClass.find('/') != std::string_view::npos || windowClass == "." ||
        windowClass == "..")
        return std::string();
    std::string path = RuntimeFolder() + "/" + std::string(windowClass);
    // The check against `sun_path` leaves room for the terminating zero, as `MakeAddress`
    // requires.
    if (path.size() >= sizeof(sockaddr_un::sun_path))
        return std::string();
    return path;
}

bool ActivateRunningInstance(std::string_view windowClass) {
    // Sent without waiting for an answer.
    return SendInstanceMessage(windowClass, InstanceMessageKind::Activate, 0, {}, false);
}

bool SendToRunningInstance(std::string_view windowClass, std::uint32_t id, std::span<const std::uint8_t> data) {
    return SendInstanceMessage(windowClass, InstanceMessageKind::Data, id, data, false);
}

InstanceListener::~InstanceListener() {
    Close();
}

bool InstanceListener::Listen(std::string_view windowClass) {
    Close();
    const std::string path = InstanceSocketPath(windowClass);
    sockaddr_un address;
    if (!MakeAddress(path, address) || !PrepareFolder(RuntimeFolder()))
        return false;
    Fd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (fd.Get() < 0)
        return false;
    // On `EADDRINUSE`, the file is unlinked and bound once more only if nobody answers a connect
    // on it; any failed step returns false.
    if (bind(fd.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        // A socket file that nobody listens on is left from an instance that
        // ended without cleaning up.
        if (errno != EADDRINUSE || IsSocketInUse(address) || unlink(path.c_str()) != 0 ||
            bind(fd.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
            return false;
    }
    // Backlog of 8; if `listen` fails, the file just bound is unlinked.
    if (listen(fd.Get(), 8) != 0) {
        unlink(path.c_str());
        return false;
    }
    m_fd = fd.Release();
    // The path is kept so that `Close` removes exactly the socket file this object made.
    m_path = path;
    return true;
}

std::optional<InstanceMessage> InstanceListener::Accept(int timeoutMs, int cancelFd, int& clientOut) {
    // The accepted connection goes out through `clientOut` for the caller to acknowledge and
    // close. A negative timeout waits without limit, and the result is nullopt on timeout, on
    // cancel, on a poll error, or when not listening.
    clientOut = -1;
    if (m_fd < 0)
        return std::nullopt;
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        int wait = -1;
        if (timeoutMs >= 0) {
            const auto elapsed =
                std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
                    .count();
            // With a 1000 ms timeout and 400 ms elapsed, poll waits 600 ms; once time is up it
            // polls with 0.
            wait = elapsed >= timeoutMs ? 0 : static_cast<int>(timeoutMs - elapsed);
        }
        pollfd entries[2] = {{m_fd, POLLIN, 0}, {cancelFd, POLLIN, 0}};
        // Without a cancel descriptor, only the listening socket is polled.
        const int n = poll(entries, cancelFd >= 0 ? 2 : 1, wait);
        if (n < 0 && errno != EINTR)
            return std::nullopt;
        // A cancel request wins over a pending connection.
        if (cancelFd >= 0 && n > 0 && (entries[1].revents & POLLIN) != 0)
            return std::nullopt;
        if (n == 0 && wait == 0)
            return std::nullopt;
        if (n <= 0)
            continue;
        Fd client(accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
        // Failed accepts and peers of another user are skipped; `client` closes them on `continue`
        // and the loop keeps waiting.
        if (client.Get() < 0 || !PeerIsSameUser(client.Get()))
            continue;
        // The header and the payload share this 1 s deadline.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kTransferTimeoutMs);
        MessageHeader header{};
        if (!ReceiveAll(client.Get(), reinterpret_cast<std::uint8_t*>(&header), sizeof header, deadline))
            continue;
        // A bad magic, an oversized payload, or an unknown kind drops the connection before any
        // payload is read.
        if (header.magic != kInstanceMessageMagic || header.size > kInstanceMessageMaxData ||
            (header.kind != static_cast<std::uint32_t>(InstanceMessageKind::Activate) &&
             header.kind != static_cast<std::uint32_t>(InstanceMessageKind::Data)))
            continue;
        InstanceMessage message;
        message.kind = static_cast<InstanceMessageKind>(header.kind);
        message.id = header.id;
        // The size was checked above, so this allocates at most `kInstanceMessageMaxData` bytes.
        message.data.resize(header.size);
        if (!ReceiveAll(client.Get(), message.data.data(), message.data.size(), deadline))
            continue;
        // A command-line payload must also pass `IsCommandLine`.
        if (message.kind == InstanceMessageKind::Data && message.id == kCommandLineId && !IsCommandLine(message.data))
            continue;
        clientOut = client.Release();
        return message;
    }
}

std::optional<InstanceMessage> InstanceListener::Receive(int timeoutMs, int cancelFd) {
    // The acknowledgement is sent before the caller sees the message, unlike `InstanceServer`,
    // which acknowledges after its handler.
    int client = -1;
    std::optional<InstanceMessage> message = Accept(timeoutMs, cancelFd, client);
    if (client >= 0) {
        Acknowledge(client);
        close(client);
    }
    return message;
}

void InstanceListener::Close() noexcept {
    // Only a listener that is open unlinks, and it unlinks the path it bound itself.
    if (m_fd >= 0) {
        close(m_fd);
        m_fd = -1;
        unlink(m_path.c_str());
        m_path.clear();
    }
}

InstanceServer::~InstanceServer() {
    Stop();
}

bool InstanceServer::Start(std::string_view windowClass, Handler handler) {
    Stop();
    if (!m_listener.Listen(windowClass))
        return false;
    // The eventfd is the cancel descriptor that `Accept` polls beside the socket.
    m_stopFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_stopFd < 0) {
        m_listener.Close();
        return false;
    }
    m_thread = std::thread([this, handler = std::move(handler)] {
        for (;;) {
            int client = -1;
            // The loop ends only when `Accept` returns nullopt: a stop request or a poll error.
            std::optional<InstanceMessage> message = m_listener.Accept(-1, m_stopFd, client);
            if (!message)
                return;
            Fd connection(client);
            if (handler)
                handler(std::move(*message));
            // Acknowledged after the handler, so a sender waiting for the answer learns only after
            // handling, within its 3 s.
            Acknowledge(connection.Get());
        }
    });
    return true;
}

void InstanceServer::Stop() noexcept {
    if (m_thread.joinable()) {
        const std::uint64_t one = 1;
        // Writing 1 makes the eventfd readable, which wakes the thread's poll; the join comes
        // before the descriptors are closed, so the thread never polls a closed descriptor.
        [[maybe_unused]] const ssize_t written = write(m_stopFd, &one, sizeof one);
        m_thread.join();
    }
    if (m_stopFd >= 0) {
        close(m_stopFd);
        m_stopFd = -1;
    }
    m_listener.Close();
}

} // namespace Oryx::Platform
