// Top-level windows on SDL.
#include "Platform/EventLoop.h"
#include "Platform/Icon.h"
#include "Platform/Linux/SdlWindowSystem.h"

#include <SDL_syswm.h>

#include <algorithm>

namespace Oryx::Platform {

// Binds an SDL window to the wrapper and registers it in the shared state under its SDL window id,
// which is how events and FindWindow reach it. The maximize box counts only together with a sizing
// border.
void WindowSystemAccess::Attach(Window& window, SDL_Window* native, int scale, const WindowStyle& style) {
    window.m_native = native;
    window.m_id = SDL_GetWindowID(native);
    window.m_scale = scale;
    window.m_maximizeBox = style.sizingBorder && style.maximizeBox;
    window.m_sizingBorder = style.sizingBorder;
    window.m_openGL = style.openGL;
    Sdl::GetState().windows[window.m_id] = &window;
}

// Undoes Attach. It clears any capture or active pointer naming this window, unregisters it,
// destroys the SDL window, and drops its timers and pending paint area. The object stays usable,
// with a null native window.
void WindowSystemAccess::Detach(Window& window) noexcept {
    auto& state = Sdl::GetState();
    if (state.capture == &window) {
        state.capture = nullptr;
        SDL_CaptureMouse(SDL_FALSE);
    }
    if (state.active == &window)
        state.active = nullptr;
    state.windows.erase(window.m_id);
    if (window.m_native != nullptr)
        SDL_DestroyWindow(static_cast<SDL_Window*>(window.m_native));
    window.m_native = nullptr;
    window.m_timers.clear();
    window.m_invalid = Rect{};
}

namespace {

SDL_Window* NativeOf(const Window& window) {
    return WindowSystemAccess::Native(window);
}

} // namespace

std::unique_ptr<Window> Window::Create(const std::string& title, const Rect& client, const WindowStyle& style,
                                       IWindowHandler* handler, int scale) {
    WindowSystem::RequireGuiThread("Window::Create");
    // Logical coordinates are multiplied by this scale into SDL pixels. At scale 2, a 300 by 200
    // client area at (10, 20) becomes 600 by 400 at (20, 40).
    scale = std::clamp(scale, 1, 8);
    Uint32 flags = 0;
    if (style.hidden)
        flags |= SDL_WINDOW_HIDDEN;
    if (style.sizingBorder)
        flags |= SDL_WINDOW_RESIZABLE;
    if (style.alwaysOnTop)
        flags |= SDL_WINDOW_ALWAYS_ON_TOP;
    if (style.openGL)
        flags |= SDL_WINDOW_OPENGL;
    SDL_Window* native = SDL_CreateWindow(title.c_str(), client.x * scale, client.y * scale,
                                          std::max(client.width, 1) * scale, std::max(client.height, 1) * scale,
                                          flags);
    if (native == nullptr)
        return nullptr;
    // A failed SDL_CreateWindow returns null before any wrapper exists. Otherwise the wrapper is
    // registered before the fixed-frame limits are set.
    std::unique_ptr<Window> window(WindowSystemAccess::Make());
    window->m_handler = handler;
    WindowSystemAccess::Attach(*window, native, scale, style);
    if (!style.sizingBorder) {
        // A fixed frame: the window manager offers no sizing.
        SDL_SetWindowMinimumSize(native, std::max(client.width, 1) * scale, std::max(client.height, 1) * scale);
        SDL_SetWindowMaximumSize(native, std::max(client.width, 1) * scale, std::max(client.height, 1) * scale);
    }
    return window;
}

Window::~Window() {
    // Only a still-attached window touches the window system. Objects already detached by Shutdown
    // can therefore be destroyed without the GUI thread check.
    if (m_native != nullptr) {
        WindowSystem::RequireGuiThread("Window::~Window");
        WindowSystemAccess::Detach(*this);
    }
}

void Window::SetTitle(const std::string& utf8) {
    WindowSystem::RequireGuiThread("Window::SetTitle");
    if (m_native != nullptr)
        SDL_SetWindowTitle(NativeOf(*this), utf8.c_str());
}

std::string Window::GetTitle() const {
    WindowSystem::RequireGuiThread("Window::GetTitle");
    return m_native != nullptr ? std::string(SDL_GetWindowTitle(NativeOf(*this))) : std::string();
}

Rect Window::GetClientArea() const {
    WindowSystem::RequireGuiThread("Window::GetClientArea");
    if (m_native == nullptr)
        return Rect{};
    int width = 0;
    int height = 0;
    SDL_GetWindowSize(NativeOf(*this), &width, &height);
    // Integer division rounds down, so a 601-pixel-wide window at scale 2 reports 300.
    return Rect{0, 0, width / m_scale, height / m_scale};
}

Rect Window::GetScreenClientArea() const {
    WindowSystem::RequireGuiThread("Window::GetScreenClientArea");
    if (m_native == nullptr)
        return Rect{};
    int x = 0;
    int y = 0;
    SDL_GetWindowPosition(NativeOf(*this), &x, &y);
    const Rect client = GetClientArea();
    // The position is the client origin divided by the scale, not the outer frame.
    return Rect{x / m_scale, y / m_scale, client.width, client.height};
}

void Window::SetClientArea(const Rect& screen) {
    WindowSystem::RequireGuiThread("Window::SetClientArea");
    if (m_native == nullptr)
        return;
    const int width = std::max(screen.width, 1) * m_scale;
    const int height = std::max(screen.height, 1) * m_scale;
    // A fixed frame moves its minimum and maximum to the new size first, because SDL clamps
    // SDL_SetWindowSize to the current limits.
    if (!m_sizingBorder) {
        SDL_SetWindowMinimumSize(NativeOf(*this), width, height);
        SDL_SetWindowMaximumSize(NativeOf(*this), width, height);
    }
    SDL_SetWindowSize(NativeOf(*this), width, height);
    SDL_SetWindowPosition(NativeOf(*this), screen.x * m_scale, screen.y * m_scale);
}

Rect Window::GetFrameExtents() const {
    WindowSystem::RequireGuiThread("Window::GetFrameExtents");
    int top = 0;
    int left = 0;
    int bottom = 0;
    int right = 0;
    if (m_native == nullptr || SDL_GetWindowBordersSize(NativeOf(*this), &top, &left, &bottom, &right) != 0)
        return Rect{};
    // The borders are packed into a Rect: x is the left border, y the top, width the right and
    // height the bottom, each in logical units.
    return Rect{left / m_scale, top / m_scale, right / m_scale, bottom / m_scale};
}

void Window::SetMinimumSize(int width, int height) {
    WindowSystem::RequireGuiThread("Window::SetMinimumSize");
    if (m_native != nullptr)
        SDL_SetWindowMinimumSize(NativeOf(*this), std::max(width, 1) * m_scale, std::max(height, 1) * m_scale);
}

void Window::SetMaximumSize(int width, int height) {
    WindowSystem::RequireGuiThread("Window::SetMaximumSize");
    if (m_native != nullptr)
        SDL_SetWindowMaximumSize(NativeOf(*this), std::max(width, 1) * m_scale, std::max(height, 1) * m_scale);
}

void Window::Show(ShowCommand command) {
    WindowSystem::RequireGuiThread("Window::Show");
    SDL_Window* native = NativeOf(*this);
    if (native == nullptr)
        return;
    switch (command) {
    case ShowCommand::Hide:
        SDL_HideWindow(native);
        break;
    case ShowCommand::Show:
        SDL_ShowWindow(native);
        break;
    case ShowCommand::Minimize:
        SDL_MinimizeWindow(native);
        break;
    case ShowCommand::Maximize:
        // Without a maximize box, Maximize only shows the window.
        if (m_maximizeBox)
            SDL_MaximizeWindow(native);
        else
            SDL_ShowWindow(native);
        break;
    case ShowCommand::Restore:
        SDL_ShowWindow(native);
        SDL_RestoreWindow(native);
        break;
    }
    // Hiding or minimizing gives up the active role only when this window holds it. Every other
    // command makes it active, and SetActive sends the Deactivated and Activated messages.
    if (command == ShowCommand::Hide || command == ShowCommand::Minimize) {
        if (Sdl::GetState().active == this)
            Sdl::SetActive(nullptr);
    } else {
        Sdl::SetActive(this);
    }
}

bool Window::IsVisible() const {
    WindowSystem::RequireGuiThread("Window::IsVisible");
    return m_native != nullptr && (SDL_GetWindowFlags(NativeOf(*this)) & SDL_WINDOW_SHOWN) != 0;
}

SizeState Window::GetSizeState() const {
    WindowSystem::RequireGuiThread("Window::GetSizeState");
    if (m_native == nullptr)
        return SizeState::Restored;
    const Uint32 flags = SDL_GetWindowFlags(NativeOf(*this));
    if (flags & SDL_WINDOW_MINIMIZED)
        return SizeState::Minimized;
    if (flags & SDL_WINDOW_MAXIMIZED)
        return SizeState::Maximized;
    return SizeState::Restored;
}

void Window::Invalidate() {
    InvalidateArea(GetClientArea());
}

void Window::InvalidateArea(const Rect& area) {
    WindowSystem::RequireGuiThread("Window::InvalidateArea");
    if (m_native == nullptr)
        return;
    // The area is clipped to the client area and merged into the pending area, which the event
    // loop later sends as one Paint message.
    m_invalid = UnionRect(m_invalid, IntersectRect(area, GetClientArea()));
}

SurfaceView Window::GetSurface() {
    WindowSystem::RequireGuiThread("Window::GetSurface");
    // OpenGL windows and minimized windows have no pixel view, so callers get an empty one.
    if (m_native == nullptr || m_openGL || (SDL_GetWindowFlags(NativeOf(*this)) & SDL_WINDOW_MINIMIZED) != 0)
        return SurfaceView{};
    // SDL makes a new surface after a resize; fetched on every use.
    SDL_Surface* surface = SDL_GetWindowSurface(NativeOf(*this));
    if (surface == nullptr || surface->format == nullptr)
        return SurfaceView{};
    const Uint32 format = surface->format->format;
    // Only these two 32-bit-per-pixel formats are exposed. Each pixel is then one uint32, and
    // stride is the row pitch in bytes.
    if (format != SDL_PIXELFORMAT_RGB888 && format != SDL_PIXELFORMAT_ARGB8888)
        return SurfaceView{};
    SurfaceView view;
    view.pixels = static_cast<std::uint32_t*>(surface->pixels);
    view.width = surface->w;
    view.height = surface->h;
    view.stride = surface->pitch;
    // Width, height and stride are in physical pixels; scale tells the painter how many pixels
    // make one logical unit.
    view.scale = m_scale;
    return view;
}

bool Window::Present(const Rect& area) {
    WindowSystem::RequireGuiThread("Window::Present");
    if (m_native == nullptr || m_openGL)
        return false;
    const Rect clipped = IntersectRect(area, GetClientArea());
    // An area lying wholly outside the client area counts as presented.
    if (clipped.IsEmpty())
        return true;
    // The logical rectangle is scaled to pixels: at scale 2, (5, 5, 10, 10) updates (10, 10, 20,
    // 20).
    const SDL_Rect rect{clipped.x * m_scale, clipped.y * m_scale, clipped.width * m_scale, clipped.height * m_scale};
    return SDL_UpdateWindowSurfaceRects(NativeOf(*this), &rect, 1) == 0;
}

void Window::BringToTop() {
    WindowSystem::RequireGuiThread("Window::BringToTop");
    if (m_native == nullptr)
        return;
    SDL_RaiseWindow(NativeOf(*this));
    Sdl::SetActive(this);
}

void Window::TakeFocus() {
    WindowSystem::RequireGuiThread("Window::TakeFocus");
    if (m_native == nullptr)
        return;
    SDL_RaiseWindow(NativeOf(*this));
    // Unlike BringToTop, this also asks SDL for keyboard focus.
    SDL_SetWindowInputFocus(NativeOf(*this));
    Sdl::SetActive(this);
}

// Only the shared active state changes and its messages are sent; the native window is neither
// raised nor focused.
void Window::Activate() {
    WindowSystem::RequireGuiThread("Window::Activate");
    if (m_native != nullptr)
        Sdl::SetActive(this);
}

bool Window::HasFocus() const {
    WindowSystem::RequireGuiThread("Window::HasFocus");
    return m_native != nullptr && SDL_GetKeyboardFocus() == NativeOf(*this);
}

bool Window::IsActive() const {
    WindowSystem::RequireGuiThread("Window::IsActive");
    return m_native != nullptr && Sdl::GetState().active == this;
}

void Window::SetIcon(IconHandle icon) {
    WindowSystem::RequireGuiThread("Window::SetIcon");
    // The handle is stored even without a native window or images, and only the first image is
    // handed to SDL.
    m_icon = icon;
    const std::vector<IconImage>& images = GetIconImages(icon);
    if (m_native == nullptr || images.empty())
        return;
    // SDL copies the pixels; the surface only lends them.
    const IconImage& image = images.front();
    // The row pitch of image.width * 4 assumes tightly packed ARGB pixels.
    SDL_Surface* surface =
        SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint32_t*>(image.pixels.data()), image.width, image.height,
                                           32, image.width * 4, SDL_PIXELFORMAT_ARGB8888);
    if (surface == nullptr)
        return;
    SDL_SetWindowIcon(NativeOf(*this), surface);
    SDL_FreeSurface(surface);
}

void Window::SetTopMost(bool topMost) {
    WindowSystem::RequireGuiThread("Window::SetTopMost");
    if (m_native != nullptr)
        SDL_SetWindowAlwaysOnTop(NativeOf(*this), topMost ? SDL_TRUE : SDL_FALSE);
}

void Window::SetCapture() {
    WindowSystem::RequireGuiThread("Window::SetCapture");
    auto& state = Sdl::GetState();
    // The new owner is recorded before the old one gets CaptureLost, so that handler already sees
    // the final state.
    if (m_native == nullptr || state.capture == this)
        return;
    Window* previous = state.capture;
    state.capture = this;
    SDL_CaptureMouse(SDL_TRUE);
    if (previous != nullptr) {
        WindowMessage message;
        message.kind = MessageKind::CaptureLost;
        Sdl::Deliver(*previous, message);
    }
}

void Window::ReleaseCapture() {
    WindowSystem::RequireGuiThread("Window::ReleaseCapture");
    auto& state = Sdl::GetState();
    // Releasing does nothing unless this window holds the capture.
    if (state.capture != this)
        return;
    state.capture = nullptr;
    SDL_CaptureMouse(SDL_FALSE);
}

bool Window::HasCapture() const {
    WindowSystem::RequireGuiThread("Window::HasCapture");
    return Sdl::GetState().capture == this;
}

Point Window::GetPointer() const {
    WindowSystem::RequireGuiThread("Window::GetPointer");
    int x = 0;
    int y = 0;
    // Both positions are global desktop pixels, and their difference is the pointer relative to
    // the client origin.
    SDL_GetGlobalMouseState(&x, &y);
    int wx = 0;
    int wy = 0;
    if (m_native != nullptr)
        SDL_GetWindowPosition(NativeOf(*this), &wx, &wy);
    // For example, dx = -3 at scale 2 gives -2, where plain division would give -1.
    const int dx = x - wx;
    const int dy = y - wy;
    // Round towards minus infinity so that points left of the window stay negative.
    return Point{dx >= 0 ? dx / m_scale : -((-dx + m_scale - 1) / m_scale),
                 dy >= 0 ? dy / m_scale : -((-dy + m_scale - 1) / m_scale)};
}

int Window::GetButtons() const {
    WindowSystem::RequireGuiThread("Window::GetButtons");
    const Uint32 state = SDL_GetGlobalMouseState(nullptr, nullptr);
    // Mask bits: 1 is left, 2 middle and 4 right; other buttons are ignored.
    int buttons = 0;
    if (state & SDL_BUTTON_LMASK)
        buttons |= 1;
    if (state & SDL_BUTTON_MMASK)
        buttons |= 2;
    if (state & SDL_BUTTON_RMASK)
        buttons |= 4;
    return buttons;
}

void Window::StartTimer(int id, int periodMs) {
    WindowSystem::RequireGuiThread("Window::StartTimer");
    if (m_native == nullptr)
        return;
    // Periods below 1 ms become 1, and restarting an id replaces its timer, so each id has at most
    // one entry. The first tick is one period from now.
    periodMs = std::max(periodMs, 1);
    StopTimer(id);
    m_timers.push_back(Timer{id, periodMs, Sdl::NowMs() + static_cast<std::uint64_t>(periodMs)});
}

void Window::StopTimer(int id) {
    WindowSystem::RequireGuiThread("Window::StopTimer");
    std::erase_if(m_timers, [id](const Timer& timer) { return timer.id == id; });
}

void Window::Enable(bool enable) {
    WindowSystem::RequireGuiThread("Window::Enable");
    // No native call is made; only the flag changes.
    m_enabled = enable;
}

void Window::EndModal(int result) {
    WindowSystem::RequireGuiThread("Window::EndModal");
    // The modal loop in RunModal polls the done flag and then returns this result.
    m_modalResult = result;
    m_modalDone = true;
}

unsigned long Window::GetNativeHandle() const {
    WindowSystem::RequireGuiThread("Window::GetNativeHandle");
    if (m_native == nullptr)
        return 0;
    // SDL_VERSION must fill info.version before SDL_GetWindowWMInfo, which checks it.
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(NativeOf(*this), &info) != SDL_TRUE)
        return 0;
#if defined(SDL_VIDEO_DRIVER_X11)
    // Only X11 windows yield a handle; other drivers give 0.
    if (info.subsystem == SDL_SYSWM_X11)
        return static_cast<unsigned long>(info.info.x11.window);
#endif
    return 0;
}

} // namespace Oryx::Platform
