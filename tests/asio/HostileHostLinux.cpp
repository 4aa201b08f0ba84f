// The hostile hosts' Linux side: thread ids and names from pthreads and
// /proc, and a control panel whose socket takes no connection.
#include "HostileHostSystem.h"

#include "Platform/SingleInstance.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace auralis_test {

// Returns the pthread_self value as an integer, so an id is meaningful only when compared with
// others from this process.
std::uint64_t CurrentThreadId() {
    return static_cast<std::uint64_t>(pthread_self());
}

// Reads each thread's comm file under /proc/self/task. A directory that cannot be opened gives 0
// rather than throwing. comm holds at most 15 characters, so a longer name never matches.
int ThreadsNamed(const char* name) {
    int count = 0;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task", error)) {
        std::ifstream comm(entry.path() / "comm");
        std::string text;
        std::getline(comm, text);
        count += text == name ? 1 : 0;
    }
    return count;
}

struct UnresponsivePanel::Impl {
    std::string path;
    std::string error;
    int listener = -1;
    std::vector<int> fillers;

    // Safe to call twice, as LetGo and then the destructor do: listener is reset to -1, so the
    // socket is closed and its path unlinked only once.
    void Close() noexcept {
        if (listener >= 0) {
            close(listener);
            listener = -1;
            unlink(path.c_str());
        }
        for (const int filler : fillers)
            close(filler);
        fillers.clear();
    }
};

UnresponsivePanel::UnresponsivePanel(std::string_view windowClass, PanelWindow /*window*/)
    : m_impl(std::make_unique<Impl>()) {
    Impl& impl = *m_impl;
    impl.path = Oryx::Platform::InstanceSocketPath(windowClass);
    // Leaves listener at -1, so Ready() is false and Error() tells why.
    if (impl.path.empty()) {
        impl.error = "no socket path for the window class";
        return;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // snprintf truncates a path longer than sun_path rather than overflowing it.
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", impl.path.c_str());
    const int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener < 0 || bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener, 0) != 0) {
        impl.error = std::string("listening failed: ") + std::strerror(errno);
        if (listener >= 0)
            close(listener);
        return;
    }
    impl.listener = listener;
    // Fills the queue: the next connection is refused or left waiting.
    for (int i = 0; i < 8; ++i) {
        const int filler = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (filler < 0)
            break;
        impl.fillers.push_back(filler);
        if (connect(filler, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
            break;
    }
}

UnresponsivePanel::~UnresponsivePanel() {
    m_impl->Close();
}

bool UnresponsivePanel::Ready() const noexcept {
    return m_impl->listener >= 0;
}

const std::string& UnresponsivePanel::Error() const noexcept {
    return m_impl->error;
}

void UnresponsivePanel::LetGo() noexcept {
    // A connection still waiting is refused once nobody listens.
    m_impl->Close();
}

} // namespace auralis_test
