#pragma once
// The window system and its event loop (see the thread rule in Window.h).
//
// The loop dispatches native events as WindowMessages to the windows'
// handlers. When its queue is empty it first sends the pending Paint
// messages, then calls the idle hook with a running count until the hook
// answers false; then it sleeps until the next event, posted task or window
// timer. A new input, timer or posted task restarts the idle calls at 0.
#include "Platform/Window.h"

#include <functional>

namespace Oryx::Platform {

namespace WindowSystem {

// Opens the display and makes the calling thread the GUI thread. False
// (and the reason on standard error) when no display can be opened. Also
// shows message boxes as windows from now on (falling back to standard
// error when a box cannot be shown).
bool Initialize();
// Closes every window's native resources and the display. GUI thread.
void Shutdown();
bool IsInitialized() noexcept;
bool IsGuiThread() noexcept;
// Ends the process with a message naming `what` unless called on the GUI
// thread of an initialised window system.
void RequireGuiThread(const char* what);

} // namespace WindowSystem

namespace EventLoop {

// Called with the idle count (0 on the first call after new work); returns
// whether more idle calls are wanted.
using IdleHook = std::function<bool(int count)>;

// Runs until PostQuit; returns the code given to it.
int Run(const IdleHook& idle);
// Ends Run (and any modal loop inside it) with `code`.
void PostQuit(int code);

// Runs a modal loop for `window`: `owner` (may be null) is disabled while
// it runs and re-enabled (and activated again if `window` was active) after
// it. Ends when the window's EndModal is called, with its result; a quit
// ends it with -1 and stays pending for the outer loop; a window destroyed
// by a handler ends it with -1. Afterwards the window is hidden; the caller
// destroys it.
int RunModal(Window& window, Window* owner, const IdleHook& idle);

// Queues `task` to run on the GUI thread inside the loop and wakes the
// loop. Any thread. False when the window system is not running (the task
// is dropped).
bool Post(std::function<void()> task);
// Wakes the loop so that its idle calls run again. Any thread.
void Wake();

// Dispatches what is queued now (events, posted tasks, due timers and
// paints) without waiting and without idle calls; for tests.
void DispatchPending();

} // namespace EventLoop

} // namespace Oryx::Platform
