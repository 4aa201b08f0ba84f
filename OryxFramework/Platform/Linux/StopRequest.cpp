#include "Platform/StopRequest.h"

#include <csignal>
#include <poll.h>
#include <pthread.h>
#include <sys/signalfd.h>
#include <unistd.h>

namespace Oryx::Platform {

// SIGINT and SIGTERM stay blocked for the life of the object and are read
// from a signal descriptor; no handler runs, so no thread is interrupted.
struct StopRequest::State {
    sigset_t set{};
    sigset_t oldMask{};
    int fd = -1;
    bool stopped = false;
};

StopRequest::StopRequest() : m_state(std::make_unique<State>()) {
    State& s = *m_state;
    sigemptyset(&s.set);
    sigaddset(&s.set, SIGINT);
    sigaddset(&s.set, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &s.set, &s.oldMask);
    s.fd = signalfd(-1, &s.set, SFD_CLOEXEC | SFD_NONBLOCK);
}

StopRequest::~StopRequest() {
    State& s = *m_state;
    if (s.fd >= 0) {
        // Signals that came after the first are taken here too, not by
        // their default action once unblocked.
        signalfd_siginfo info{};
        while (read(s.fd, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
        }
        close(s.fd);
    }
    pthread_sigmask(SIG_SETMASK, &s.oldMask, nullptr);
}

bool StopRequest::Wait(std::int64_t ns) {
    State& s = *m_state;
    if (s.stopped)
        return true;
    pollfd fd{s.fd, POLLIN, 0};
    const std::int64_t ms = ns <= 0 ? 0 : (ns + 999'999) / 1'000'000;
    const int ready = poll(&fd, s.fd >= 0 ? 1 : 0, static_cast<int>(ms > 0x7fffffff ? 0x7fffffff : ms));
    signalfd_siginfo info{};
    if (ready > 0 && read(s.fd, &info, sizeof info) == static_cast<ssize_t>(sizeof info))
        s.stopped = true;
    return s.stopped;
}

bool StandardErrorIsTerminal() {
    return isatty(STDERR_FILENO) == 1;
}

} // namespace Oryx::Platform
