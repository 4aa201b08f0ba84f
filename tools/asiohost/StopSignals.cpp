/*
 * Turns SIGINT and SIGTERM into a readable event. The constructor blocks both signals in the
 * calling thread's mask and opens a non-blocking signal descriptor on them. Wait polls it with a
 * timeout, and the destructor drains pending signals and restores the earlier mask.
 */
#include "StopSignals.h"

#include <poll.h>
#include <pthread.h>
#include <sys/signalfd.h>
#include <unistd.h>

namespace asiohost {

StopSignals::StopSignals() {
    sigemptyset(&m_set);
    sigaddset(&m_set, SIGINT);
    sigaddset(&m_set, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &m_set, &m_oldMask);
    // If this fails, m_fd stays negative and Wait only sleeps.
    m_fd = signalfd(-1, &m_set, SFD_CLOEXEC | SFD_NONBLOCK);
}

StopSignals::~StopSignals() {
    if (m_fd >= 0) {
        // Signals that came after the first are taken here too, not by
        // their default action once unblocked.
        signalfd_siginfo info{};
        while (read(m_fd, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
        }
        close(m_fd);
    }
    pthread_sigmask(SIG_SETMASK, &m_oldMask, nullptr);
}

bool StopSignals::Wait(std::int64_t ns) {
    if (m_stopped)
        return true;
    pollfd fd{m_fd, POLLIN, 0};
    // The timeout is rounded up to whole milliseconds: 20,000,000 ns gives 20 ms, and 1 ns gives 1
    // ms. With no descriptor, poll watches nothing and just waits.
    const int ready = poll(&fd, m_fd >= 0 ? 1 : 0, static_cast<int>((ns + 999'999) / 1'000'000));
    signalfd_siginfo info{};
    if (ready > 0 && read(m_fd, &info, sizeof info) == static_cast<ssize_t>(sizeof info))
        m_stopped = true;
    return m_stopped;
}

} // namespace asiohost
