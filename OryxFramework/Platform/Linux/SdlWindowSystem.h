#pragma once
// The SDL window system's shared state (GUI thread only) and the helpers the
// window, event and display sources share.
#include "Platform/Window.h"

#include <SDL.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace Oryx::Platform {

class WindowSystemAccess {
public:
    static SDL_Window* Native(const Window& window) noexcept { return static_cast<SDL_Window*>(window.m_native); }
    static IWindowHandler* Handler(const Window& window) noexcept { return window.m_handler; }
    static Window* Make() { return new Window(); }
    static void Attach(Window& window, SDL_Window* native, int scale, const WindowStyle& style);
    static void Detach(Window& window) noexcept;
    static Rect& Invalid(Window& window) noexcept { return window.m_invalid; }
    static auto& Timers(Window& window) noexcept { return window.m_timers; }
    static bool& ModalFlag(Window& window) noexcept { return window.m_modal; }
    static bool& ModalDone(Window& window) noexcept { return window.m_modalDone; }
    static int ModalResult(const Window& window) noexcept { return window.m_modalResult; }
    static bool MaximizeBox(const Window& window) noexcept { return window.m_maximizeBox; }
    static Rect& RestoredFrame(Window& window) noexcept { return window.m_restoredFrame; }
    static const Rect& RestoredFrame(const Window& window) noexcept { return window.m_restoredFrame; }
};

namespace Sdl {

struct State {
    bool initialized = false;
    std::map<std::uint32_t, Window*> windows; // by SDL window id
    Window* capture = nullptr;
    Window* active = nullptr; // the process's active window (Window::IsActive)
    bool quitPending = false;
    int quitCode = 0;
    std::uint32_t wakeEvent = 0;
    std::uint32_t clipboardSequence = 1;
    // The files of the drop in progress (between SDL_DROPBEGIN and
    // SDL_DROPCOMPLETE) and the window they are dropped on.
    std::uint32_t dropWindow = 0;
    std::vector<std::string> dropFiles;
};

State& GetState() noexcept;
std::uint64_t NowMs() noexcept;

// Window lookup by SDL window id (null for windows that are gone).
Window* FindWindow(std::uint32_t id) noexcept;
// Sends one message to the window's handler.
void Deliver(Window& window, const WindowMessage& message);
// Makes `window` (null: none) the active window: Deactivated to the one
// that was, then Activated to the new one. Nothing when it already is.
void SetActive(Window* window);

// Translates and dispatches one SDL event. Returns whether the event counts
// as new work (restarts the idle calls).
bool DispatchEvent(const SDL_Event& event);
// Runs the posted tasks queued now.
void RunPostedTasks();

// Platform modifier bits (key-code conventions) from SDL's modifier state.
std::uint32_t ModifiersFromSdl(std::uint16_t mod) noexcept;
// The virtual-key code for an SDL key (0 when it has none).
std::uint32_t VirtualKeyFromSdl(SDL_Keycode key, SDL_Scancode scancode) noexcept;
// An SDL scancode for a virtual-key code (SDL_SCANCODE_UNKNOWN when none).
SDL_Scancode ScancodeFromVirtualKey(std::uint32_t virtualKey) noexcept;
// The window's frame in physical screen pixels.
Rect FrameOf(SDL_Window* native);

} // namespace Sdl

} // namespace Oryx::Platform
