// oryx-window-demo [--scale N] [--size WxH] [--sizable]: opens one window,
// fills it through its surface (a frame and a cross at the last click),
// prints every message on standard output and ends on its close box, on
// Escape or on standard input's end of file.
#include "Platform/Display.h"
#include "Platform/EventLoop.h"
#include "Platform/Window.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

using namespace Oryx::Platform;

namespace {

// Gives each MessageKind the name printed at the start of its log line; a value that matches no
// case falls through the switch to "?".
const char* KindName(MessageKind kind) {
    switch (kind) {
    case MessageKind::MouseDown: return "mouse-down";
    case MessageKind::MouseDoubleClick: return "mouse-double-click";
    case MessageKind::MouseUp: return "mouse-up";
    case MessageKind::MouseMove: return "mouse-move";
    case MessageKind::MouseLeave: return "mouse-leave";
    case MessageKind::MouseWheel: return "mouse-wheel";
    case MessageKind::KeyDown: return "key-down";
    case MessageKind::KeyUp: return "key-up";
    case MessageKind::Character: return "character";
    case MessageKind::FocusGained: return "focus-gained";
    case MessageKind::FocusLost: return "focus-lost";
    case MessageKind::Activated: return "activated";
    case MessageKind::Deactivated: return "deactivated";
    case MessageKind::CaptureLost: return "capture-lost";
    case MessageKind::Size: return "size";
    case MessageKind::Move: return "move";
    case MessageKind::Paint: return "paint";
    case MessageKind::Close: return "close";
    case MessageKind::Timer: return "timer";
    case MessageKind::DisplayChange: return "display-change";
    case MessageKind::DropFiles: return "drop-files";
    }
    return "?";
}

// Demo handles every window message: it logs each one, keeps the last mouse-down point for
// painting, holds capture from mouse-down to mouse-up, and posts quit on Escape or on Close.
class Demo : public IWindowHandler {
public:
    void OnWindowMessage(Window& window, const WindowMessage& message) override {
        // Timer messages come every 33 ms from the timer started in main, so they are logged only
        // with --timers; every other kind is always printed.
        if (message.kind != MessageKind::Timer || m_logTimers) {
            std::printf("%s point=%d,%d button=%d mods=0x%X wheel=%d,%d vk=0x%02X repeat=%d char=%u rect=%d,%d,%d,%d\n",
                        KindName(message.kind), message.point.x, message.point.y, message.button, message.modifiers,
                        message.wheelX, message.wheelY, message.virtualKey, message.repeat ? 1 : 0,
                        static_cast<unsigned>(message.character), message.rect.x, message.rect.y,
                        message.rect.width, message.rect.height);
            // Flushes after each line so a process reading the pipe sees every message as it
            // happens, not when the buffer fills.
            std::fflush(stdout);
        }
        switch (message.kind) {
        case MessageKind::Paint:
            Paint(window, message.rect);
            break;
        case MessageKind::MouseDown:
            // Storing the point and invalidating leads to a Paint message that redraws the cross
            // at the new click; capture is held until the matching mouse-up.
            m_click = message.point;
            window.SetCapture();
            window.Invalidate();
            break;
        case MessageKind::MouseUp:
            window.ReleaseCapture();
            break;
        case MessageKind::KeyDown:
            // 0x1B is the Escape key.
            if (message.virtualKey == 0x1B)
                EventLoop::PostQuit(0);
            break;
        case MessageKind::Close:
            EventLoop::PostQuit(0);
            break;
        default:
            break;
        }
    }

    bool m_logTimers = false;

private:
    // Redraws the whole surface, whatever area is asked for. lx and ly are logical coordinates, so
    // at scale 2 physical pixels 0 and 1 both map to lx 0.
    void Paint(Window& window, const Rect& area) {
        const SurfaceView surface = window.GetSurface();
        if (!surface)
            return;
        const int s = surface.scale;
        for (int y = 0; y < surface.height; ++y) {
            // Rows are addressed through stride bytes, not width times four, so any padding at the
            // end of a row is skipped.
            auto* row = reinterpret_cast<std::uint32_t*>(reinterpret_cast<std::uint8_t*>(surface.pixels) +
                                                         static_cast<std::ptrdiff_t>(y) * surface.stride);
            for (int x = 0; x < surface.width; ++x) {
                const int lx = x / s;
                const int ly = y / s;
                // Green-blue base whose low byte rises left to right: at logical width 324 the
                // divisor is 325, so lx 0 gives 0 and lx 323 gives 253, never above 255.
                std::uint32_t color = 0x00203000u | static_cast<std::uint32_t>((lx * 255) / (surface.width / s + 1));
                // A 4-logical-pixel frame: the left and top edges are tested in logical units, the
                // right and bottom edges in physical pixels (4 * s).
                if (lx < 4 || ly < 4 || x >= surface.width - 4 * s || y >= surface.height - 4 * s)
                    color = 0x00E0A020u;
                // m_click starts at -1,-1, and lx and ly are never negative, so no cross appears
                // before the first click.
                if (lx == m_click.x || ly == m_click.y)
                    color = 0x00FFFFFFu;
                row[x] = color;
            }
        }
        // Only the requested area is presented, although every pixel was rewritten.
        window.Present(area);
    }

    Point m_click{-1, -1};
};

} // namespace

// Scale 0, also the result of a non-numeric --scale, means the desktop scale. An unknown word, or
// --scale or --size given without a value, prints the usage and exits 2.
int main(int argc, char** argv) {
    int scale = 0;
    int width = 324;
    int height = 200;
    WindowStyle style;
    bool logTimers = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--scale") == 0 && i + 1 < argc) {
            scale = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--size") == 0 && i + 1 < argc) {
            if (std::sscanf(argv[++i], "%dx%d", &width, &height) != 2) {
                std::fprintf(stderr, "oryx-window-demo: --size wants WIDTHxHEIGHT\n");
                return 2;
            }
        } else if (std::strcmp(argv[i], "--sizable") == 0) {
            style.sizingBorder = true;
            style.maximizeBox = true;
        } else if (std::strcmp(argv[i], "--timers") == 0) {
            logTimers = true;
        } else {
            std::fprintf(stderr, "usage: oryx-window-demo [--scale N] [--size WxH] [--sizable] [--timers]\n");
            return 2;
        }
    }
    // Must come before GetDesktopScale, GetWorkArea and Window::Create; every later exit path
    // calls Shutdown.
    if (!WindowSystem::Initialize())
        return 1;
    if (scale <= 0)
        scale = GetDesktopScale();
    Demo demo;
    demo.m_logTimers = logTimers;
    const Rect work = GetWorkArea();
    std::printf("work-area %d,%d,%d,%d scale %d\n", work.x, work.y, work.width, work.height, scale);
    // demo is passed by pointer and is declared before window, so it is still alive while the
    // window is destroyed.
    std::unique_ptr<Window> window = Window::Create("Oryx window demo", Rect{40, 40, width, height}, style, &demo, scale);
    if (!window) {
        std::fprintf(stderr, "oryx-window-demo: no window\n");
        WindowSystem::Shutdown();
        return 1;
    }
    // Timer 1 with a 33 ms period.
    window->StartTimer(1, 33);
    window->Show(ShowCommand::Show);
    std::printf("window 0x%lx\n", window->GetNativeHandle());
    std::fflush(stdout);
    const int code = EventLoop::Run([](int) { return false; });
    // The window is destroyed explicitly so that this happens before WindowSystem::Shutdown.
    window.reset();
    WindowSystem::Shutdown();
    return code;
}
