// Reading and applying a window's placement on SDL.
#include "Platform/Display.h"
#include "Platform/EventLoop.h"
#include "Platform/Linux/SdlWindowSystem.h"
#include "Platform/WindowPlacement.h"

namespace Oryx::Platform {

namespace {

// Collects the usable bounds of each display in SDL pixels, falling back to the full bounds when
// the usable area cannot be read. A display where both reads fail is left out.
std::vector<Rect> PhysicalWorkAreas() {
    std::vector<Rect> areas;
    const int count = SDL_GetNumVideoDisplays();
    for (int i = 0; i < count; ++i) {
        SDL_Rect bounds{};
        if (SDL_GetDisplayUsableBounds(i, &bounds) == 0 || SDL_GetDisplayBounds(i, &bounds) == 0)
            areas.push_back(Rect{bounds.x, bounds.y, bounds.w, bounds.h});
    }
    return areas;
}

} // namespace

namespace Sdl {

// Gives the outer frame in SDL pixels: the client rectangle grown by the border sizes, or the
// client alone when borders can't be read. A client at (100, 50) sized 800 by 600, with a top
// border of 30 and 2 on the other sides, gives (98, 20, 804, 632).
Rect FrameOf(SDL_Window* native) {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    SDL_GetWindowPosition(native, &x, &y);
    SDL_GetWindowSize(native, &width, &height);
    int top = 0;
    int left = 0;
    int bottom = 0;
    int right = 0;
    if (SDL_GetWindowBordersSize(native, &top, &left, &bottom, &right) != 0)
        top = left = bottom = right = 0;
    return Rect{x - left, y - top, width + left + right, height + top + bottom};
}

} // namespace Sdl

WindowPlacement GetWindowPlacement(const Window& window) {
    WindowSystem::RequireGuiThread("GetWindowPlacement");
    WindowPlacement placement;
    SDL_Window* native = WindowSystemAccess::Native(window);
    if (native == nullptr)
        return placement;
    const Uint32 flags = SDL_GetWindowFlags(native);
    placement.showCommand = (flags & SDL_WINDOW_MINIMIZED) ? kShowMinimized
                            : (flags & SDL_WINDOW_MAXIMIZED) ? kShowMaximized
                                                             : kShowNormal;
    const Rect& restored = WindowSystemAccess::RestoredFrame(window);
    // A minimized or maximized window reports its remembered restored frame when one was recorded;
    // otherwise the current frame is used.
    placement.normal =
        placement.showCommand != kShowNormal && !restored.IsEmpty() ? restored : Sdl::FrameOf(native);
    return placement;
}

void RestoreWindowPlacement(Window& window, const WindowPlacement& placement) {
    WindowSystem::RequireGuiThread("RestoreWindowPlacement");
    SDL_Window* native = WindowSystemAccess::Native(window);
    if (native == nullptr)
        return;
    int top = 0;
    int left = 0;
    int bottom = 0;
    int right = 0;
    if (SDL_GetWindowBordersSize(native, &top, &left, &bottom, &right) != 0)
        top = left = bottom = right = 0;
    int width = 0;
    int height = 0;
    SDL_GetWindowSize(native, &width, &height);
    const Uint32 flags = SDL_GetWindowFlags(native);
    Rect frame = placement.normal;
    if ((flags & SDL_WINDOW_RESIZABLE) == 0) {
        // A fixed-size window keeps its size; only the position is restored.
        frame.width = width + left + right;
        frame.height = height + top + bottom;
    }
    // The frame is fitted to the displays' work areas, then split back into client size and
    // position using the border sizes.
    frame = PlaceOnDisplays(frame, PhysicalWorkAreas());
    const int clientWidth = std::max(frame.width - left - right, 1);
    const int clientHeight = std::max(frame.height - top - bottom, 1);
    if ((flags & SDL_WINDOW_RESIZABLE) != 0)
        SDL_SetWindowSize(native, clientWidth, clientHeight);
    SDL_SetWindowPosition(native, frame.x + left, frame.y + top);
    // Maximized is applied only with a maximize box; otherwise a minimized window is restored so
    // the new placement shows.
    if (placement.showCommand == kShowMaximized && WindowSystemAccess::MaximizeBox(window))
        SDL_MaximizeWindow(native);
    else if ((flags & SDL_WINDOW_MINIMIZED) != 0)
        SDL_RestoreWindow(native);
    // The whole client area is repainted after the move.
    window.Invalidate();
}

} // namespace Oryx::Platform
