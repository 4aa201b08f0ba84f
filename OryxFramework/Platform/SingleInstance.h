#pragma once
// Reaching the running instance of a program that allows only one: it
// listens on a local socket named after its main window class, in the
// user's runtime folder ($XDG_RUNTIME_DIR/kestrel, else /tmp/kestrel-UID).
// Other processes of the same user connect and send one message: bring the
// window to the front, or hand over data (a command line) with an id.
//
// A message is a 16-byte header {uint32 magic "OSI1", uint32 kind, uint32 id,
// uint32 size}, in the machine's byte order, then size bytes of data.
// Listeners and senders of another user are not talked to.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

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

// The socket path for windowClass; empty when the path would not fit a
// socket address or the name holds a path separator.
std::string InstanceSocketPath(std::string_view windowClass);

// Asks the running instance to come to the front. False when no instance of
// this user answers.
bool ActivateRunningInstance(std::string_view windowClass);
// Hands data over to the running instance. False when no instance of this
// user answers or the data is too big.
bool SendToRunningInstance(std::string_view windowClass, std::uint32_t id, std::span<const std::uint8_t> data);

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
    bool IsListening() const noexcept { return m_fd >= 0; }
    // Descriptor that becomes readable when a sender connects.
    int NativeHandle() const noexcept { return m_fd; }

    // Waits up to timeoutMs (negative: no limit) for the next message of a
    // sender of this user; nullopt at the timeout. Malformed messages and
    // other users' senders are dropped.
    std::optional<InstanceMessage> Receive(int timeoutMs);

    // Stops listening and removes the socket file.
    void Close() noexcept;

private:
    int m_fd = -1;
    std::string m_path;
};

} // namespace Oryx::Platform
