#pragma once
// Top-level windows and the messages they receive.
//
// Thread rule: the window layer belongs to one GUI thread, the thread that
// called WindowSystem::Initialize. Every call here and in EventLoop.h and
// Display.h (cursors and clipboard included) must come from that thread; a call
// from another thread ends the process with a message on standard error
// (EventLoop::Post and EventLoop::Wake are the only calls any thread may
// make). Handlers run on the GUI thread, inside the event loop; a handler
// may destroy its own window.
//
// Coordinates are logical pixels. A window created with a scale of N has N
// times as many physical pixels in each direction; messages carry logical
// positions (physical divided by N) and the surface is physical.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Oryx::Platform {

struct Point {
    int x = 0;
    int y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

// x, y, width, height.
struct Rect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool IsEmpty() const noexcept { return width <= 0 || height <= 0; }
    friend bool operator==(const Rect&, const Rect&) = default;
};

// The smallest rectangle holding both (an empty one adds nothing).
Rect UnionRect(const Rect& a, const Rect& b) noexcept;
Rect IntersectRect(const Rect& a, const Rect& b) noexcept;

enum class MessageKind {
    MouseDown,        // button, modifiers, point
    MouseDoubleClick, // button, modifiers, point
    MouseUp,          // button, modifiers, point
    MouseMove,        // modifiers, point
    MouseLeave,       // the pointer left the client area
    MouseWheel,       // wheelX/wheelY (120 per notch, +y away from the user, +x right), point
    KeyDown,          // virtualKey, modifiers, repeat
    KeyUp,            // virtualKey, modifiers
    Character,        // character (one UTF-16 code unit), modifiers
    FocusGained,      // the window has the keyboard focus
    FocusLost,
    Activated,        // the window became the active window
    Deactivated,
    CaptureLost,      // the mouse capture went to another window or was released by the system
    Size,             // rect = client area (0, 0, width, height); sizeState
    Move,             // rect = client area in screen coordinates
    Paint,            // rect = the area to repaint (client coordinates)
    Close,            // the user asked to close (close box, Alt+F4): nothing is closed by itself
    Timer,            // timerId
    DisplayChange,    // displays were added, removed or changed
    DropFiles,        // files were dropped on the window: files (UTF-8 paths), point
};

enum class SizeState { Restored, Minimized, Maximized };

struct WindowMessage {
    MessageKind kind = MessageKind::Paint;
    Point point;             // client coordinates (mouse messages)
    int button = 0;          // 1 left, 2 middle, 4 right
    std::uint32_t modifiers = 0; // modifier bits of the key-code conventions (Ctrl 1, Shift 8, Alt 64, sides...)
    int wheelX = 0;
    int wheelY = 0;
    std::uint32_t virtualKey = 0; // 0 for keys without a virtual-key code
    bool repeat = false;     // a key press repeated by holding the key (always true for a release)
    char16_t character = 0;
    Rect rect;
    SizeState sizeState = SizeState::Restored;
    int timerId = 0;
    // DropFiles: the paths of one drop, as the system gave them (at most
    // kMaxDroppedFiles paths of at most kMaxDroppedPathBytes bytes each;
    // the rest of a larger drop is left out). The point is where the files
    // were dropped when the system tells, else the last pointer position.
    std::vector<std::string> files;
};

inline constexpr std::size_t kMaxDroppedFiles = 1024;
inline constexpr std::size_t kMaxDroppedPathBytes = 16384;

class Window;

class IWindowHandler {
public:
    virtual ~IWindowHandler() = default;
    virtual void OnWindowMessage(Window& window, const WindowMessage& message) = 0;
};

// Frame styles: what the window's frame offers the user.
struct WindowStyle {
    bool sizingBorder = false; // false: fixed size
    bool maximizeBox = false;  // only with a sizing border
    bool minimizeBox = true;
    bool hidden = true;        // created hidden; Show makes it visible
    bool alwaysOnTop = false;
    // Drawn by an OpenGL context (GLContext.h) instead of through pixel
    // memory: GetSurface is empty and Present does nothing.
    bool openGL = false;
};

// A view of the window's pixels: 32-bit xRGB (blue in the low byte, the top
// byte unused), rows `stride` bytes apart. Valid until the window is sized,
// scaled or destroyed, or the event loop runs again.
struct SurfaceView {
    std::uint32_t* pixels = nullptr;
    int width = 0;  // physical pixels
    int height = 0;
    int stride = 0; // bytes
    int scale = 1;
    explicit operator bool() const noexcept { return pixels != nullptr; }
};

enum class ShowCommand { Hide, Show, Minimize, Maximize, Restore };

// An icon of the program's resources (Icon.h); 0 is "no icon".
using IconHandle = std::uintptr_t;

class Window {
public:
    // Creates a native window with the client area `client` (logical; x and
    // y are the screen position) and the given frame. Null when the window
    // system is not initialised or the native window cannot be made. The
    // handler must outlive the window (or be the owner that destroys it).
    static std::unique_ptr<Window> Create(const std::string& title, const Rect& client, const WindowStyle& style,
                                          IWindowHandler* handler, int scale = 1);
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    void SetHandler(IWindowHandler* handler) noexcept { m_handler = handler; }
    void SetTitle(const std::string& utf8);
    std::string GetTitle() const;
    int GetScale() const noexcept { return m_scale; }
    bool IsOpenGL() const noexcept { return m_openGL; }

    // Client area: (0, 0, width, height), logical.
    Rect GetClientArea() const;
    // Client area in screen coordinates, logical.
    Rect GetScreenClientArea() const;
    // Moves and sizes the window so that its client area becomes `screen`.
    void SetClientArea(const Rect& screen);
    // The window frame's extents (left, top, right, bottom borders) in
    // logical pixels; 0 without a window manager.
    Rect GetFrameExtents() const;
    void SetMinimumSize(int width, int height);
    void SetMaximumSize(int width, int height);

    // Showing, restoring or maximising also activates the window; hiding or
    // minimising the active window leaves the process without one.
    void Show(ShowCommand command);
    bool IsVisible() const;
    SizeState GetSizeState() const;

    // Repainting: marks a client rectangle; the loop sends one Paint message
    // for the union of the marked areas when its queue is empty.
    void Invalidate();
    void InvalidateArea(const Rect& area);
    bool HasInvalidArea() const noexcept { return !m_invalid.IsEmpty(); }

    // The pixels to draw into. Empty when the surface's pixel format is not
    // 32-bit xRGB, the window is minimised or it is drawn with OpenGL.
    SurfaceView GetSurface();
    // Shows the drawn pixels of `area` (logical client coordinates).
    bool Present(const Rect& area);

    // Raise the window and activate it; TakeFocus also asks the system for
    // the keyboard focus.
    void BringToTop();
    void TakeFocus();
    bool HasFocus() const;
    // The active window of the process: the one the system last gave the
    // keyboard focus, or that the program last activated (shown, raised,
    // focused, or clicked while inactive), whichever came later. Activation
    // takes effect at once, with Deactivated sent to the window that was
    // active and Activated to this one, whether or not the system reports
    // the focus change (without a window manager it may never do).
    bool IsActive() const;
    void Activate();
    void SetTopMost(bool topMost);

    // Disabled windows receive no input messages (modal loops disable their owner).
    void Enable(bool enable);
    bool IsEnabled() const noexcept { return m_enabled; }

    // Mouse capture: while captured, mouse messages come here even with the
    // pointer outside. A capture taken by another window sends CaptureLost.
    void SetCapture();
    void ReleaseCapture();
    bool HasCapture() const;

    // The pointer in client coordinates, and the pressed buttons (1 left, 2
    // middle, 4 right).
    Point GetPointer() const;
    int GetButtons() const;

    // A repeating timer whose only job is to wake the event loop: a Timer
    // message every periodMs. Replaces a timer with the same id.
    void StartTimer(int id, int periodMs);
    void StopTimer(int id);

    // Modal state (EventLoop::RunModal).
    bool IsModal() const noexcept { return m_modal; }
    // Ends a running modal loop of this window with `result`.
    void EndModal(int result);

    // The icon of the title bar and the task switcher (the largest of its
    // images; the desktop scales it for the small places).
    void SetIcon(IconHandle icon);
    IconHandle GetIcon() const noexcept { return m_icon; }

    // The native identifiers: the SDL window id and, under X11, the X window.
    std::uint32_t GetId() const noexcept { return m_id; }
    unsigned long GetNativeHandle() const;

private:
    friend class WindowSystemAccess;
    Window() = default;

    void* m_native = nullptr; // SDL_Window*
    std::uint32_t m_id = 0;
    IWindowHandler* m_handler = nullptr;
    int m_scale = 1;
    bool m_enabled = true;
    bool m_modal = false;
    bool m_modalDone = false;
    int m_modalResult = 0;
    bool m_maximizeBox = false;
    bool m_sizingBorder = false;
    bool m_openGL = false;
    IconHandle m_icon = 0;
    Rect m_invalid;
    // The frame (physical pixels) while the window was last neither
    // minimised nor maximised: the placement's normal rectangle.
    Rect m_restoredFrame;
    struct Timer {
        int id;
        int periodMs;
        std::uint64_t dueMs;
    };
    std::vector<Timer> m_timers;
};

} // namespace Oryx::Platform
