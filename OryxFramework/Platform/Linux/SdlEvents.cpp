// SDL events translated into WindowMessages.
#include "Platform/Linux/SdlWindowSystem.h"

#include <cmath>
#include <string_view>
#include <utility>

namespace Oryx::Platform::Sdl {

namespace {

// Gives the bits 1, 2 and 4 used in message.button. Any other button gives 0, and DispatchEvent
// then sends nothing.
int ButtonBit(Uint8 button) {
    switch (button) {
    case SDL_BUTTON_LEFT: return 1;
    case SDL_BUTTON_MIDDLE: return 2;
    case SDL_BUTTON_RIGHT: return 4;
    default: return 0;
    }
}

// Mouse messages carry only Ctrl, Shift and Alt.
std::uint32_t MouseModifiers() {
    // The mask keeps only the bits 0x001, 0x008 and 0x040 that ModifiersFromSdl sets for either
    // Ctrl, Shift or Alt. It drops the left/right bits and the GUI bits.
    return ModifiersFromSdl(static_cast<std::uint16_t>(SDL_GetModState())) & (0x001 | 0x008 | 0x040);
}

// Rounds toward negative infinity, where C++ division rounds toward zero. FloorDiv(-3, 2) = -((3 +
// 2 - 1) / 2) = -2, while -3 / 2 gives -1. This keeps a pixel left of the window negative after
// scaling. divisor must be positive.
int FloorDiv(int value, int divisor) {
    return value >= 0 ? value / divisor : -((-value + divisor - 1) / divisor);
}

// The window a mouse event of window `id` at physical (x, y) goes to, and
// the point in its client coordinates: the capture window while one holds
// the capture, else the event's window.
Window* MouseTarget(std::uint32_t id, int x, int y, Point& point) {
    Window* window = FindWindow(id);
    Window* capture = GetState().capture;
    // Redirection happens only when the capture window differs from the event's window and still
    // has a native window.
    if (capture != nullptr && capture != window && WindowSystemAccess::Native(*capture) != nullptr) {
        // The event's position on the screen, relative to the capturing window.
        if (window != nullptr && WindowSystemAccess::Native(*window) != nullptr) {
            int wx = 0;
            int wy = 0;
            // Adding the event window's position makes the point screen-relative.
            SDL_GetWindowPosition(WindowSystemAccess::Native(*window), &wx, &wy);
            x += wx;
            y += wy;
        } else {
            // Without a usable event window, the pointer's global position replaces the event's
            // coordinates.
            SDL_GetGlobalMouseState(&x, &y);
        }
        int cx = 0;
        int cy = 0;
        SDL_GetWindowPosition(WindowSystemAccess::Native(*capture), &cx, &cy);
        // The result is relative to the capture window and may be negative or beyond its size.
        x -= cx;
        y -= cy;
        window = capture;
    }
    // A disabled target, including a disabled capture window, gets no mouse message.
    if (window == nullptr || !window->IsEnabled())
        return nullptr;
    // Physical pixels are divided by the window's scale. At scale 2, physical (7, -1) becomes
    // client (3, -1).
    point = Point{FloorDiv(x, window->GetScale()), FloorDiv(y, window->GetScale())};
    return window;
}

// Decodes the NUL-terminated UTF-8 by hand and sends one Character message per UTF-16 unit.
void SendCharacters(Window& window, const char* utf8, std::uint32_t modifiers) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(utf8);
    while (*bytes != 0) {
        // A lead byte without its continuation bytes gives U+FFFD and consumes one byte. A NUL
        // fails the continuation test, and && stops at the first failing test, so the terminator
        // is never passed.
        char32_t cp = 0xFFFD;
        int length = 1;
        if (bytes[0] < 0x80) {
            cp = bytes[0];
        } else if ((bytes[0] & 0xE0) == 0xC0 && (bytes[1] & 0xC0) == 0x80) {
            cp = ((bytes[0] & 0x1Fu) << 6) | (bytes[1] & 0x3Fu);
            length = 2;
        } else if ((bytes[0] & 0xF0) == 0xE0 && (bytes[1] & 0xC0) == 0x80 && (bytes[2] & 0xC0) == 0x80) {
            cp = ((bytes[0] & 0x0Fu) << 12) | ((bytes[1] & 0x3Fu) << 6) | (bytes[2] & 0x3Fu);
            length = 3;
        } else if ((bytes[0] & 0xF8) == 0xF0 && (bytes[1] & 0xC0) == 0x80 && (bytes[2] & 0xC0) == 0x80 &&
                   (bytes[3] & 0xC0) == 0x80) {
            cp = ((bytes[0] & 0x07u) << 18) | ((bytes[1] & 0x3Fu) << 12) | ((bytes[2] & 0x3Fu) << 6) |
                 (bytes[3] & 0x3Fu);
            length = 4;
        }
        bytes += length;
        char16_t units[2];
        int count = 1;
        // Code points above U+FFFF go out as two messages, such as 0xD83D then 0xDE00 for U+1F600.
        // A four-byte sequence can decode past 0x10FFFF, and such a value becomes U+FFFD.
        if (cp >= 0x10000 && cp <= 0x10FFFF) {
            units[0] = static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
            units[1] = static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
            count = 2;
        } else {
            units[0] = static_cast<char16_t>(cp > 0xFFFF ? 0xFFFD : cp);
        }
        const std::uint32_t id = window.GetId();
        for (int i = 0; i < count; ++i) {
            // The window is looked up again before each unit because a handler may destroy it. In
            // that case the rest of the text is dropped.
            Window* current = FindWindow(id);
            if (current == nullptr)
                return;
            WindowMessage message;
            message.kind = MessageKind::Character;
            message.character = units[i];
            message.modifiers = modifiers;
            Deliver(*current, message);
        }
    }
}

// The character a key press gives besides text input, as the system's
// character messages do: Backspace, Tab, Return and Escape, and Ctrl with a
// letter (codes 1 to 26).
char16_t ControlCharacter(std::uint32_t virtualKey, std::uint32_t modifiers) {
    // Backspace, Tab, Return and Escape give their own code whatever the modifiers are.
    switch (virtualKey) {
    case 0x08: return 8;
    case 0x09: return 9;
    case 0x0D: return 13;
    case 0x1B: return 27;
    default: break;
    }
    // Ctrl (0x001) without Alt (0x040) on A to Z gives the letter's position: Ctrl+C, key 0x43,
    // gives 3. Ctrl with Alt gives no character.
    if ((modifiers & 0x001) != 0 && (modifiers & 0x040) == 0 && virtualKey >= 0x41 && virtualKey <= 0x5A)
        return static_cast<char16_t>(virtualKey - 0x40);
    return 0;
}

// Events for unknown window ids are ignored.
void DispatchWindowEvent(const SDL_WindowEvent& event) {
    Window* window = FindWindow(event.windowID);
    if (window == nullptr)
        return;
    // While the window is restored, each move or resize refreshes the stored restored frame.
    // Events in other states leave it untouched.
    if ((event.event == SDL_WINDOWEVENT_MOVED || event.event == SDL_WINDOWEVENT_SIZE_CHANGED) &&
        window->GetSizeState() == SizeState::Restored)
        WindowSystemAccess::RestoredFrame(*window) = FrameOf(WindowSystemAccess::Native(*window));
    WindowMessage message;
    switch (event.event) {
    case SDL_WINDOWEVENT_SHOWN:
    case SDL_WINDOWEVENT_EXPOSED:
        // Showing or exposing only schedules a repaint. No message is sent.
        window->Invalidate();
        return;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
    case SDL_WINDOWEVENT_MINIMIZED:
    case SDL_WINDOWEVENT_MAXIMIZED:
    case SDL_WINDOWEVENT_RESTORED:
        if (event.event == SDL_WINDOWEVENT_MAXIMIZED && !WindowSystemAccess::MaximizeBox(*window)) {
            // No maximise box: a maximise request from outside is undone.
            SDL_RestoreWindow(WindowSystemAccess::Native(*window));
            return;
        }
        // One Size message covers resizing and the three state changes, with the state read back
        // from the window.
        message.kind = MessageKind::Size;
        message.rect = window->GetClientArea();
        message.sizeState = window->GetSizeState();
        Deliver(*window, message);
        // The handler may destroy the window, so it is looked up again before repainting. A
        // minimised window is not repainted.
        if (Window* still = FindWindow(event.windowID); still != nullptr && message.sizeState != SizeState::Minimized)
            still->Invalidate();
        return;
    case SDL_WINDOWEVENT_MOVED:
        message.kind = MessageKind::Move;
        message.rect = window->GetScreenClientArea();
        break;
    case SDL_WINDOWEVENT_LEAVE:
        message.kind = MessageKind::MouseLeave;
        break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        // The window may have been activated already (shown, raised or
        // clicked): then only the focus is news.
        SetActive(window);
        if (Window* still = FindWindow(event.windowID)) {
            message.kind = MessageKind::FocusGained;
            Deliver(*still, message);
        }
        return;
    case SDL_WINDOWEVENT_FOCUS_LOST:
        message.kind = MessageKind::FocusLost;
        Deliver(*window, message);
        // Another window of ours that was activated meanwhile stays active.
        if (Window* still = FindWindow(event.windowID); still != nullptr && GetState().active == still)
            SetActive(nullptr);
        return;
    case SDL_WINDOWEVENT_CLOSE:
        message.kind = MessageKind::Close;
        break;
    case SDL_WINDOWEVENT_TAKE_FOCUS:
        // The window takes the input focus when SDL offers it.
        SDL_SetWindowInputFocus(WindowSystemAccess::Native(*window));
        return;
    default:
        return;
    }
    // Only Move, MouseLeave and Close reach this line, each delivered once.
    Deliver(*window, message);
}

void DispatchKey(const SDL_KeyboardEvent& event) {
    Window* window = FindWindow(event.windowID);
    if (window == nullptr || !window->IsEnabled())
        return;
    const std::uint32_t id = event.windowID;
    WindowMessage message;
    message.kind = event.type == SDL_KEYDOWN ? MessageKind::KeyDown : MessageKind::KeyUp;
    // Letters and digits come from the key code, and punctuation from its position; see
    // VirtualKeyFromSdl.
    message.virtualKey = VirtualKeyFromSdl(event.keysym.sym, event.keysym.scancode);
    message.modifiers = ModifiersFromSdl(event.keysym.mod);
    // Key-up messages always carry repeat. Key-down messages carry it only for SDL auto-repeats.
    message.repeat = event.type == SDL_KEYUP || event.repeat != 0;
    Deliver(*window, message);
    // Only presses, including auto-repeats, can add a control character.
    if (event.type != SDL_KEYDOWN)
        return;
    if (const char16_t character = ControlCharacter(message.virtualKey, message.modifiers); character != 0) {
        // The window is looked up again by id, since the KeyDown handler may have destroyed it.
        if (Window* still = FindWindow(id)) {
            WindowMessage text;
            text.kind = MessageKind::Character;
            text.character = character;
            text.modifiers = message.modifiers;
            Deliver(*still, text);
        }
    }
}

// Gathers the files of one drop; SDL_DROPCOMPLETE sends them as one
// message. The paths are only passed on, bounded in count and length.
void GatherDroppedFile(const SDL_DropEvent& event) {
    // A file for a window other than the one of the drop in progress starts a new list, so two
    // windows' drops never mix.
    State& state = GetState();
    if (event.windowID != state.dropWindow) {
        state.dropFiles.clear();
        state.dropWindow = event.windowID;
    }
    if (event.file == nullptr)
        return;
    const std::string_view path(event.file);
    // Empty paths, paths longer than kMaxDroppedPathBytes and files past kMaxDroppedFiles are
    // skipped silently. The rest of the drop still goes through.
    if (!path.empty() && path.size() <= kMaxDroppedPathBytes && state.dropFiles.size() < kMaxDroppedFiles)
        state.dropFiles.emplace_back(path);
}

// The list is taken out of the state first, so the state is cleared and dropWindow reset even when
// nothing is delivered.
void CompleteDrop(std::uint32_t id) {
    State& state = GetState();
    std::vector<std::string> files;
    files.swap(state.dropFiles);
    const bool ours = state.dropWindow == id;
    state.dropWindow = 0;
    Window* window = FindWindow(id);
    // Nothing is sent when the completion names another window, no file was kept, or the window is
    // gone or disabled.
    if (!ours || files.empty() || window == nullptr || !window->IsEnabled())
        return;
    WindowMessage message;
    message.kind = MessageKind::DropFiles;
    // SDL tells no drop position: the pointer is where the files were let go.
    message.point = window->GetPointer();
    message.files = std::move(files);
    Deliver(*window, message);
}

} // namespace

bool DispatchEvent(const SDL_Event& event) {
    State& state = GetState();
    // The wake event's type is fixed only at run time, so it is tested before the switch.
    if (event.type == state.wakeEvent) {
        RunPostedTasks();
        return true;
    }
    switch (event.type) {
    case SDL_WINDOWEVENT:
        DispatchWindowEvent(event.window);
        // Exposes still repaint but return false. Every other window event returns true.
        return event.window.event != SDL_WINDOWEVENT_EXPOSED;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        DispatchKey(event.key);
        return true;
    case SDL_TEXTINPUT:
        if (Window* window = FindWindow(event.text.windowID); window != nullptr && window->IsEnabled())
            SendCharacters(*window, event.text.text, ModifiersFromSdl(static_cast<std::uint16_t>(SDL_GetModState())));
        return true;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        // Mouse events synthesised from touch return false without any message.
        if (event.button.which == SDL_TOUCH_MOUSEID)
            return false;
        Point point;
        Window* window = MouseTarget(event.button.windowID, event.button.x, event.button.y, point);
        const int bit = ButtonBit(event.button.button);
        if (window == nullptr || bit == 0)
            return true;
        WindowMessage message;
        // SDL counts clicks in a row. Even counts give a double-click, so a third click is a plain
        // press and a fourth is another double-click.
        message.kind = event.type == SDL_MOUSEBUTTONUP ? MessageKind::MouseUp
                       : (event.button.clicks >= 2 && event.button.clicks % 2 == 0) ? MessageKind::MouseDoubleClick
                                                                                   : MessageKind::MouseDown;
        message.button = bit;
        message.point = point;
        message.modifiers = MouseModifiers();
        Deliver(*window, message);
        return true;
    }
    case SDL_MOUSEMOTION: {
        if (event.motion.which == SDL_TOUCH_MOUSEID)
            return false;
        Point point;
        Window* window = MouseTarget(event.motion.windowID, event.motion.x, event.motion.y, point);
        if (window == nullptr)
            return true;
        WindowMessage message;
        message.kind = MessageKind::MouseMove;
        message.point = point;
        message.modifiers = MouseModifiers();
        Deliver(*window, message);
        return true;
    }
    case SDL_MOUSEWHEEL: {
        if (event.wheel.which == SDL_TOUCH_MOUSEID)
            return false;
        int x = 0;
        int y = 0;
        // The point is the pointer's current position relative to the mouse-focus window, not a
        // position from the event.
        SDL_GetMouseState(&x, &y);
        Point point;
        Window* window = MouseTarget(event.wheel.windowID, x, y, point);
        if (window == nullptr)
            return true;
        const float flip = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0f : 1.0f;
        WindowMessage message;
        message.kind = MessageKind::MouseWheel;
        message.point = point;
        message.modifiers = MouseModifiers();
        // One notch scales to 120, negated when SDL marks the direction flipped, so preciseY 0.5
        // gives 60. Motion that rounds to 0 on both axes is not sent.
        message.wheelX = static_cast<int>(std::lround(event.wheel.preciseX * flip * 120.0f));
        message.wheelY = static_cast<int>(std::lround(event.wheel.preciseY * flip * 120.0f));
        if (message.wheelX != 0 || message.wheelY != 0)
            Deliver(*window, message);
        return true;
    }
    case SDL_DROPBEGIN:
        // A new drop starts with an empty list bound to its window.
        state.dropFiles.clear();
        state.dropWindow = event.drop.windowID;
        return false;
    case SDL_DROPFILE:
    case SDL_DROPTEXT:
        if (event.type == SDL_DROPFILE)
            GatherDroppedFile(event.drop);
        // The receiver of a drop event owns its text.
        SDL_free(event.drop.file);
        return false;
    case SDL_DROPCOMPLETE:
        CompleteDrop(event.drop.windowID);
        return true;
    case SDL_CLIPBOARDUPDATE:
        // Only the counter changes. No message is sent.
        ++state.clipboardSequence;
        return false;
    case SDL_DISPLAYEVENT: {
        // Ids are copied first because a handler may create or destroy windows while state.windows
        // is walked. Each id is then looked up again.
        std::vector<std::uint32_t> ids;
        for (const auto& [id, window] : state.windows)
            ids.push_back(id);
        for (const std::uint32_t id : ids) {
            if (Window* window = FindWindow(id)) {
                WindowMessage message;
                message.kind = MessageKind::DisplayChange;
                Deliver(*window, message);
            }
        }
        return true;
    }
    default:
        return false;
    }
}

} // namespace Oryx::Platform::Sdl
