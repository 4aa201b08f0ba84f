#pragma once
// SIGINT and SIGTERM as a request to stop, read from a signal descriptor.
#include <csignal>
#include <cstdint>

namespace asiohost {

// SIGINT and SIGTERM stay blocked for the whole run, so that every thread
// started meanwhile (the driver's, the capture writer) inherits the block;
// the main thread reads them from a signal descriptor while it waits. No
// handler runs, so no thread is interrupted.
class StopSignals {
public:
    StopSignals();
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // Waits up to ns; true once a stop signal has arrived.
    bool Wait(std::int64_t ns);

private:
    sigset_t m_set{};
    sigset_t m_oldMask{};
    int m_fd = -1;
    bool m_stopped = false;
};

} // namespace asiohost
