#pragma once
// What the hostile hosts do differently on each system
// (HostileHostLinux.cpp, HostileHostWindows.cpp). Free of the driver's COM
// types, so that the Windows side can include the system's headers.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace auralis_test {

// The calling thread's id as the system numbers threads.
std::uint64_t CurrentThreadId();
// Threads of this process named name (the names the driver gives its
// threads: /proc on Linux, the thread descriptions on Windows).
int ThreadsNamed(const char* name);

// How a control panel that never takes a hand-over shows itself.
enum class PanelWindow {
    Shown,
    Minimised, // a hand-over restores it first (Windows; the same as Shown on Linux)
};

// A control panel that is running but never takes a hand-over. On Linux it
// listens under the panel's window class and never accepts, its queue full;
// on Windows its window of that class belongs to a thread that stops pumping
// messages (a hung panel). Ready() tells whether it could be made.
class UnresponsivePanel {
public:
    UnresponsivePanel(std::string_view windowClass, PanelWindow window);
    ~UnresponsivePanel();
    UnresponsivePanel(const UnresponsivePanel&) = delete;
    UnresponsivePanel& operator=(const UnresponsivePanel&) = delete;

    bool Ready() const noexcept;
    // Why it could not be made.
    const std::string& Error() const noexcept;
    // The panel answers again (or goes), so that a caller still blocked on
    // it returns and the test ends either way.
    void LetGo() noexcept;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace auralis_test
