#include "Platform/StopRequest.h"

#include <atomic>
#include <windows.h>

namespace Oryx::Platform {

namespace {

// The console control handler runs on a thread the system starts; it only
// sets the event the owner waits on.
std::atomic<HANDLE> g_stopEvent{nullptr};

BOOL WINAPI OnConsoleControl(DWORD type) {
    switch (type) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        if (HANDLE event = g_stopEvent.load())
            SetEvent(event);
        return TRUE;
    default:
        return FALSE;
    }
}

} // namespace

struct StopRequest::State {
    HANDLE event = nullptr; // manual-reset: stays set once a stop came
    bool installed = false;
};

StopRequest::StopRequest() : m_state(std::make_unique<State>()) {
    m_state->event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    g_stopEvent.store(m_state->event);
    m_state->installed = SetConsoleCtrlHandler(&OnConsoleControl, TRUE) != 0;
}

StopRequest::~StopRequest() {
    if (m_state->installed)
        SetConsoleCtrlHandler(&OnConsoleControl, FALSE);
    g_stopEvent.store(nullptr);
    if (m_state->event != nullptr)
        CloseHandle(m_state->event);
}

bool StopRequest::Wait(std::int64_t ns) {
    if (m_state->event == nullptr)
        return false;
    const std::int64_t ms = ns <= 0 ? 0 : (ns + 999'999) / 1'000'000;
    const DWORD timeout = ms >= static_cast<std::int64_t>(INFINITE) ? INFINITE - 1 : static_cast<DWORD>(ms);
    return WaitForSingleObject(m_state->event, timeout) == WAIT_OBJECT_0;
}

bool StandardErrorIsTerminal() {
    HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
    DWORD mode = 0;
    if (error == nullptr || error == INVALID_HANDLE_VALUE || !GetConsoleMode(error, &mode))
        return false;
    // The line controls need the console's VT processing (Windows 10 and later).
    return (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0 ||
           SetConsoleMode(error, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
}

} // namespace Oryx::Platform
