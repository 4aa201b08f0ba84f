#pragma once
// Reaching the running instance of a program that allows only one: it
// listens on a local socket named after its main window class, in the
// user's runtime folder ($XDG_RUNTIME_DIR/kestrel, else /tmp/kestrel-UID).
// Other processes of the same user connect and send one message: bring the
// window to the front, or hand over data (a command line) with an id.
//
// A message is a 16-byte header {uint32 magic "OSI1", uint32 kind, uint32 id,
// uint32 size}, in the machine's byte order, then size bytes of data. The
// listener answers a message it accepts with one byte (1); the command-line
// hand-over waits for that answer, the other sends do not. Listeners and senders of another user are not talked
// to.
//
// A command line handed over (id kCommandLineId) is NUL-terminated UTF-8;
// the listener refuses one that is not.
//
// Whether a copy is the first one running is decided by a lock file named
// after the window class with "Prevent" appended, in the same folder
// (InstanceLock).
//
// Windows: the running instance is found by its window class (FindWindowW);
// data goes as WM_COPYDATA (dwData the id; a command line, id
// kCommandLineId, is taken when the window answers TRUE), a request to come
// to the front restores the window without waiting for it (a hung instance
// does not hold the caller), brings it forward and sends it the registered
// message "OryxActivateInstance". The listener is a hidden
// top-level window of that class, owned by the thread that called Listen:
// Receive pumps that thread's messages (cancelFd is not used there). The
// lock is the named mutex "Local\<class>Prevent".
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>
#include <functional>

namespace Oryx::Platform {

enum class InstanceMessageKind : std::uint32_t {
    Activate = 1, // show the main window and bring it to the front
    Data = 2,     // data with an id, like WM_COPYDATA
};

struct InstanceMessage {
    InstanceMessageKind kind = InstanceMessageKind::Activate;
    std::uint32_t id = 0;
    std::vector<std::uint8_t> data;
};

inline constexpr std::uint32_t kInstanceMessageMagic = 0x3149534F; // "OSI1"
inline constexpr std::size_t kInstanceMessageMaxData = 64 * 1024;
// The id of a handed-over command line.
inline constexpr std::uint32_t kCommandLineId = 1125;

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool IsValidUtf8(std::span<const std::uint8_t> data) noexcept;

// The socket path for windowClass; empty when the path would not fit a
// socket address or the name holds a path separator.
std::string InstanceSocketPath(std::string_view windowClass);

// Asks the running instance to come to the front. False when no instance of
// this user answers.
bool ActivateRunningInstance(std::string_view windowClass);
// Hands data over to the running instance. False when no instance of this
// user answers or the data is too big.
bool SendToRunningInstance(std::string_view windowClass, std::uint32_t id, std::span<const std::uint8_t> data);
// Hands a UTF-8 command line over (id kCommandLineId, with its terminating
// NUL) and waits until the running instance has taken it. False when the
// text is empty, not UTF-8 or too big, or no instance of this user answers.
bool SendCommandLineToRunningInstance(std::string_view windowClass, std::string_view utf8);

// The named existence test of the single-instance rule. Every running copy
// holds the lock file shared; a copy is the first when no other copy holds
// it. The lock goes with the object or the process.
class InstanceLock {
public:
    InstanceLock() noexcept = default;
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // Takes the lock for windowClass. True when this is the first copy
    // running; false when another copy holds the lock or the lock file
    // cannot be made (then IsHeld tells which).
    bool Acquire(std::string_view windowClass);
#if defined(_WIN32)
    bool IsHeld() const noexcept { return m_mutex != nullptr; }
#else
    bool IsHeld() const noexcept { return m_fd >= 0; }
#endif
    void Release() noexcept;

private:
    int m_fd = -1;
#if defined(_WIN32)
    void* m_mutex = nullptr;
#endif
};

// The listening end, held by the running instance.
class InstanceListener {
public:
    InstanceListener() noexcept = default;
    ~InstanceListener();
    InstanceListener(const InstanceListener&) = delete;
    InstanceListener& operator=(const InstanceListener&) = delete;

    // Creates the runtime folder when missing (private to the user) and
    // listens under windowClass, replacing a socket file nobody listens on.
    // False when another instance listens already or the socket cannot be
    // made.
    bool Listen(std::string_view windowClass);
#if defined(_WIN32)
    bool IsListening() const noexcept { return m_window != nullptr; }
#else
    bool IsListening() const noexcept { return m_fd >= 0; }
#endif
    // Descriptor that becomes readable when a sender connects.
    int NativeHandle() const noexcept { return m_fd; }

    // Waits up to timeoutMs (negative: no limit) for the next message of a
    // sender of this user; nullopt at the timeout, or as soon as cancelFd
    // (when not -1) becomes readable. Malformed messages, command lines
    // that are not NUL-terminated UTF-8 and other users' senders are
    // dropped; an accepted message is acknowledged to its sender.
    std::optional<InstanceMessage> Receive(int timeoutMs, int cancelFd = -1);

    // Stops listening and removes the socket file.
    void Close() noexcept;

private:
    friend class InstanceServer;
    // The next accepted message with its sender's connection left open in
    // `client` for the acknowledgement.
    std::optional<InstanceMessage> Accept(int timeoutMs, int cancelFd, int& client);

    int m_fd = -1;
    std::string m_path;
#if defined(_WIN32)
    friend struct InstanceWindow;
    void* m_window = nullptr;
    std::wstring m_class;
    // Accepted messages not yet received; or, for a server, its handler.
    std::vector<InstanceMessage> m_pending;
    std::function<void(InstanceMessage)> m_handler;
#endif
};

// A listener with a thread of its own that hands every accepted message to
// a handler. The handler runs on that thread (it should only post to the
// GUI thread, EventLoop::Post); the sender waits until it returns.
class InstanceServer {
public:
    using Handler = std::function<void(InstanceMessage message)>;

    InstanceServer() noexcept = default;
    ~InstanceServer();
    InstanceServer(const InstanceServer&) = delete;
    InstanceServer& operator=(const InstanceServer&) = delete;

    // Listens under windowClass and starts the thread; false when the
    // listener cannot be made (see InstanceListener::Listen).
    bool Start(std::string_view windowClass, Handler handler);
    // Ends the thread and stops listening. Not from inside the handler.
    void Stop() noexcept;
    bool IsRunning() const noexcept { return m_thread.joinable(); }

private:
    InstanceListener m_listener;
    int m_stopFd = -1;
    std::thread m_thread;
#if defined(_WIN32)
    std::uint32_t m_threadId = 0;
#endif
};

} // namespace Oryx::Platform
