// The SDL window system: initialisation, the GUI thread rule, posted tasks
// and the event loop.
#include "Platform/EventLoop.h"
#include "Platform/Linux/SdlWindowSystem.h"
#include "Platform/MessageBox.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

namespace Oryx::Platform {

// These are set up during Initialize and released during Shutdown.
void InstallSdlMessageBoxes() noexcept;
void ReleaseSdlCursors() noexcept;

namespace {

// Holds all window-system state, read and written only on the GUI thread, unlike the posted-task
// fields below.
Sdl::State g_state;
// Holds the id of the thread that ran Initialize, where a default id means not initialised. It is
// atomic so any thread may call IsGuiThread.
std::atomic<std::thread::id> g_guiThread{};

// Posted tasks; `g_accepting` and the queue are guarded by the mutex, so a
// post never reaches SDL after Shutdown started.
std::mutex g_postMutex;
bool g_accepting = false;
std::deque<std::function<void()>> g_posted;
// The SDL user event type registered in Initialize, which wakes a waiting event loop.
std::uint32_t g_wakeEventType = 0;

// Every caller holds g_postMutex and has checked g_accepting.
void PushWake() {
    SDL_Event event{};
    event.type = g_wakeEventType;
    SDL_PushEvent(&event);
}

} // namespace

namespace Sdl {

State& GetState() noexcept {
    return g_state;
}

std::uint64_t NowMs() noexcept {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::steady_clock::now().time_since_epoch())
                                          .count());
}

Window* FindWindow(std::uint32_t id) noexcept {
    const auto found = g_state.windows.find(id);
    return found == g_state.windows.end() ? nullptr : found->second;
}

void Deliver(Window& window, const WindowMessage& message) {
    if (IWindowHandler* handler = WindowSystemAccess::Handler(window))
        handler->OnWindowMessage(window, message);
}

// The previous window gets Deactivated first. The new one then gets Activated only if it still
// exists and is still active, since the first handler may have changed either. Passing null only
// deactivates.
void SetActive(Window* window) {
    if (g_state.active == window)
        return;
    Window* previous = g_state.active;
    g_state.active = window;
    const std::uint32_t id = window != nullptr ? window->GetId() : 0;
    if (previous != nullptr) {
        WindowMessage message;
        message.kind = MessageKind::Deactivated;
        Deliver(*previous, message);
    }
    // The handler may have destroyed or activated windows meanwhile.
    if (Window* now = FindWindow(id); now != nullptr && g_state.active == now) {
        WindowMessage message;
        message.kind = MessageKind::Activated;
        Deliver(*now, message);
    }
}

// Tasks are swapped out under the lock and run without it, so a task may Post again. Such new
// tasks wait for the next call.
void RunPostedTasks() {
    std::deque<std::function<void()>> tasks;
    {
        std::lock_guard lock(g_postMutex);
        tasks.swap(g_posted);
    }
    for (auto& task : tasks)
        task();
}

} // namespace Sdl

namespace WindowSystem {

bool Initialize() {
    // A repeated call succeeds only on the GUI thread; on any other thread RequireGuiThread
    // aborts.
    if (g_state.initialized) {
        RequireGuiThread("WindowSystem::Initialize");
        return true;
    }
    // Ctrl+C and SIGTERM end the process as usual; SDL would turn them into quit events.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // A window surface without an OpenGL renderer behind it.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        std::fprintf(stderr, "Window system: no display (%s)\n", SDL_GetError());
        return false;
    }
    // A desktop session only: without one SDL may fall back to drawing on
    // the console (KMS/DRM) or to no screen at all, unless asked for by name.
    const char* driver = SDL_GetCurrentVideoDriver();
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    // Unless SDL_VIDEODRIVER names a driver, only x11 and wayland are accepted.
    if (driver == nullptr || ((asked == nullptr || *asked == '\0') && std::strcmp(driver, "x11") != 0 &&
                              std::strcmp(driver, "wayland") != 0)) {
        std::fprintf(stderr, "Window system: no display (video driver %s)\n", driver != nullptr ? driver : "none");
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
        return false;
    }
    const std::uint32_t wake = SDL_RegisterEvents(1);
    // SDL_RegisterEvents returns (Uint32)-1 when no user event types remain.
    if (wake == static_cast<std::uint32_t>(-1)) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
        return false;
    }
    // Files dropped on our windows (SDL leaves drops off until asked).
    SDL_EventState(SDL_DROPFILE, SDL_ENABLE);
    SDL_EventState(SDL_DROPBEGIN, SDL_ENABLE);
    SDL_EventState(SDL_DROPCOMPLETE, SDL_ENABLE);
    // The state is reset and the GUI thread recorded before posting opens, last, under the lock.
    g_state = Sdl::State{};
    g_state.initialized = true;
    g_state.wakeEvent = wake;
    g_guiThread.store(std::this_thread::get_id());
    {
        std::lock_guard lock(g_postMutex);
        g_wakeEventType = wake;
        g_accepting = true;
    }
    InstallSdlMessageBoxes();
    return true;
}

void Shutdown() {
    if (!g_state.initialized)
        return;
    RequireGuiThread("WindowSystem::Shutdown");
    {
        std::lock_guard lock(g_postMutex);
        // Posting is closed first, and queued tasks are dropped without running.
        g_accepting = false;
        g_posted.clear();
    }
    SetWindowMessageBoxPresenter(nullptr, nullptr);
    // Windows still open lose their native window; their objects stay valid.
    while (!g_state.windows.empty())
        WindowSystemAccess::Detach(*g_state.windows.begin()->second);
    ReleaseSdlCursors();
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    SDL_Quit();
    g_state = Sdl::State{};
    // Clearing the id makes RequireGuiThread report use before initialisation.
    g_guiThread.store(std::thread::id());
}

bool IsInitialized() noexcept {
    // The thread test first: the state belongs to the GUI thread.
    return IsGuiThread() && g_state.initialized;
}

bool IsGuiThread() noexcept {
    return g_guiThread.load() == std::this_thread::get_id();
}

void RequireGuiThread(const char* what) {
    // Any misuse prints the call and the reason, then aborts the process.
    if (IsGuiThread() && g_state.initialized)
        return;
    std::fprintf(stderr, "%s: the window system is used %s\n", what,
                 g_guiThread.load() == std::thread::id() ? "before it was initialised" : "outside the GUI thread");
    std::abort();
}

} // namespace WindowSystem

namespace EventLoop {

namespace {

// Sends Timer messages for the due timers; true when one was sent.
bool RunDueTimers() {
    // Due timers are collected first and sent afterwards, because handlers may change timers or
    // destroy windows; each window is looked up again by id. A late timer fires once and is never
    // rescheduled at or before now. A 10 ms timer due at 100 and found at 135 is next due at 136.
    const std::uint64_t now = Sdl::NowMs();
    std::vector<std::pair<std::uint32_t, int>> due;
    for (auto& [id, window] : g_state.windows) {
        for (auto& timer : WindowSystemAccess::Timers(*window)) {
            if (timer.dueMs <= now) {
                due.emplace_back(id, timer.id);
                timer.dueMs = std::max(timer.dueMs + static_cast<std::uint64_t>(timer.periodMs), now + 1);
            }
        }
    }
    for (const auto& [id, timerId] : due) {
        if (Window* window = Sdl::FindWindow(id)) {
            WindowMessage message;
            message.kind = MessageKind::Timer;
            message.timerId = timerId;
            Sdl::Deliver(*window, message);
        }
    }
    return !due.empty();
}

// Milliseconds until the next timer; -1 when no timer runs.
int NextTimerDelay() {
    const std::uint64_t now = Sdl::NowMs();
    std::int64_t best = -1;
    for (auto& [id, window] : g_state.windows) {
        for (const auto& timer : WindowSystemAccess::Timers(*window)) {
            // Overdue timers count as 0, so the wait returns at once.
            const std::int64_t left = timer.dueMs > now ? static_cast<std::int64_t>(timer.dueMs - now) : 0;
            if (best < 0 || left < best)
                best = left;
        }
    }
    return static_cast<int>(best);
}

// Sends one Paint message per window with an invalid area; true when one was sent.
bool DeliverPaints() {
    std::vector<std::uint32_t> ids;
    for (auto& [id, window] : g_state.windows) {
        if (!WindowSystemAccess::Invalid(*window).IsEmpty())
            ids.push_back(id);
    }
    for (const std::uint32_t id : ids) {
        Window* window = Sdl::FindWindow(id);
        if (window == nullptr)
            continue;
        WindowMessage message;
        message.kind = MessageKind::Paint;
        message.rect = WindowSystemAccess::Invalid(*window);
        // The pending area is cleared before delivery, so a handler that invalidates again starts
        // a new paint.
        WindowSystemAccess::Invalid(*window) = Rect{};
        Sdl::Deliver(*window, message);
    }
    return !ids.empty();
}

// The loop shared by Run and RunModal; `done` ends it.
template <class Done> void Pump(const IdleHook& idle, Done done) {
    // Each pass handles, in order, one SDL event, then due timers, then paints. Next comes the
    // idle hook, called with a count from 0 for as long as it returns true. Only then does the
    // loop block, bounded by the next timer. A dispatched event or timer resets idling.
    bool idling = true;
    int idleCount = 0;
    SDL_Event event;
    while (!done()) {
        if (SDL_PollEvent(&event)) {
            if (Sdl::DispatchEvent(event)) {
                idling = true;
                idleCount = 0;
            }
            continue;
        }
        if (RunDueTimers()) {
            idling = true;
            idleCount = 0;
            continue;
        }
        if (DeliverPaints())
            continue;
        if (idling) {
            idling = idle ? idle(idleCount++) : false;
            continue;
        }
        const int delay = NextTimerDelay();
        // With no timers the wait has no limit; a wake event pushed by Post or Wake ends it.
        const int got = delay < 0 ? SDL_WaitEvent(&event) : SDL_WaitEventTimeout(&event, delay);
        if (got && Sdl::DispatchEvent(event)) {
            idling = true;
            idleCount = 0;
        }
    }
}

} // namespace

int Run(const IdleHook& idle) {
    WindowSystem::RequireGuiThread("EventLoop::Run");
    Pump(idle, [] { return g_state.quitPending; });
    // The flag is cleared so a later Run starts fresh.
    g_state.quitPending = false;
    return g_state.quitCode;
}

void PostQuit(int code) {
    WindowSystem::RequireGuiThread("EventLoop::PostQuit");
    // This only flags the quit; the loop ends at its next check, after the current dispatch
    // returns.
    g_state.quitPending = true;
    g_state.quitCode = code;
}

// Returns the EndModal result, or -1 when the loop ended by quit or by destruction of the window.
// The owner is disabled while it runs and re-enabled afterwards if it still exists. It takes focus
// back when the modal window was active.
int RunModal(Window& window, Window* owner, const IdleHook& idle) {
    WindowSystem::RequireGuiThread("EventLoop::RunModal");
    const std::uint32_t id = window.GetId();
    const std::uint32_t ownerId = owner != nullptr ? owner->GetId() : 0;
    WindowSystemAccess::ModalFlag(window) = true;
    WindowSystemAccess::ModalDone(window) = false;
    if (owner != nullptr) {
        owner->Enable(false);
        if (SDL_Window* native = WindowSystemAccess::Native(window); native != nullptr && WindowSystemAccess::Native(*owner) != nullptr)
            SDL_SetWindowModalFor(native, WindowSystemAccess::Native(*owner));
    }
    window.Enable(true);
    if (!window.IsVisible())
        window.Show(ShowCommand::Show);
    // The window may be destroyed by a handler while the loop runs.
    Pump(idle, [id] {
        Window* current = Sdl::FindWindow(id);
        return g_state.quitPending || current == nullptr || WindowSystemAccess::ModalDone(*current);
    });
    // Both windows are looked up by id again, since handlers may have destroyed either.
    Window* current = Sdl::FindWindow(id);
    const bool wasActive = current != nullptr && current->IsActive();
    int result = -1;
    if (current != nullptr) {
        WindowSystemAccess::ModalFlag(*current) = false;
        if (WindowSystemAccess::ModalDone(*current))
            result = WindowSystemAccess::ModalResult(*current);
        WindowSystemAccess::ModalDone(*current) = false;
        current->Show(ShowCommand::Hide);
    }
    if (Window* ownerNow = Sdl::FindWindow(ownerId)) {
        ownerNow->Enable(true);
        if (wasActive)
            ownerNow->TakeFocus();
    }
    return result;
}

// Any thread may call this. Before Initialize or once Shutdown has begun, it returns false and the
// task is dropped.
bool Post(std::function<void()> task) {
    std::lock_guard lock(g_postMutex);
    if (!g_accepting)
        return false;
    g_posted.push_back(std::move(task));
    PushWake();
    return true;
}

void Wake() {
    std::lock_guard lock(g_postMutex);
    if (g_accepting)
        PushWake();
}

// Drains queued events, then runs posted tasks, due timers and paints once, without waiting or
// calling an idle hook.
void DispatchPending() {
    WindowSystem::RequireGuiThread("EventLoop::DispatchPending");
    SDL_Event event;
    while (SDL_PollEvent(&event))
        Sdl::DispatchEvent(event);
    Sdl::RunPostedTasks();
    RunDueTimers();
    DeliverPaints();
}

} // namespace EventLoop

} // namespace Oryx::Platform
