#pragma once
// A console program's stop request from outside: Ctrl+C or a termination
// request (SIGINT and SIGTERM on Linux; Ctrl+C, Ctrl+Break and the console
// closing on Windows, through a console control handler).
//
// While a StopRequest lives, those requests no longer end the process; the
// thread that owns it reads them with Wait. One StopRequest per process at a
// time; create it before starting other threads (on Linux the signals stay
// blocked in every thread started meanwhile, so none of them is interrupted).
#include <cstdint>
#include <memory>

namespace Oryx::Platform {

class StopRequest {
public:
    StopRequest();
    ~StopRequest();
    StopRequest(const StopRequest&) = delete;
    StopRequest& operator=(const StopRequest&) = delete;

    // Waits up to ns nanoseconds; true once a stop has been requested (and
    // from then on without waiting). Owner's thread only.
    bool Wait(std::int64_t ns);

private:
    struct State;
    std::unique_ptr<State> m_state;
};

// Whether the process's standard error is an interactive terminal that
// understands the VT100 line controls ("\r", "\033[K").
bool StandardErrorIsTerminal();

} // namespace Oryx::Platform
