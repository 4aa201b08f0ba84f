// Displays, the pointer, cursors, key state and the clipboard on SDL.
#include "Platform/Display.h"
#include "Platform/EventLoop.h"
#include "Platform/Icon.h"
#include "Platform/Linux/SdlWindowSystem.h"

#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>

namespace Oryx::Platform {

namespace {

// Holds one lazily created SDL cursor per SystemCursor, indexed by the enum's integer value.
std::array<SDL_Cursor*, 14> g_cursors{};
// Cursors of the program's resources by id (null for one that failed).
std::map<int, SDL_Cursor*> g_resourceCursors;
// The cursor last passed to SetCursor, which GetCurrentCursor returns.
SDL_Cursor* g_current = nullptr;
// Display counter: the pointer is shown while this is 0 or more. From 0, ShowPointer(false) gives
// -1 and hides the pointer, and a matching ShowPointer(true) returns it to 0 and shows it again.
int g_pointerCount = 0;

// Any value without its own case also falls out of the switch to the arrow.
SDL_SystemCursor SdlCursorOf(SystemCursor kind) {
    switch (kind) {
    case SystemCursor::IBeam: return SDL_SYSTEM_CURSOR_IBEAM;
    case SystemCursor::Wait: return SDL_SYSTEM_CURSOR_WAIT;
    case SystemCursor::Cross: return SDL_SYSTEM_CURSOR_CROSSHAIR;
    case SystemCursor::SizeAll: return SDL_SYSTEM_CURSOR_SIZEALL;
    case SystemCursor::SizeNWSE: return SDL_SYSTEM_CURSOR_SIZENWSE;
    case SystemCursor::SizeNESW: return SDL_SYSTEM_CURSOR_SIZENESW;
    case SystemCursor::SizeWE: return SDL_SYSTEM_CURSOR_SIZEWE;
    case SystemCursor::SizeNS: return SDL_SYSTEM_CURSOR_SIZENS;
    case SystemCursor::No: return SDL_SYSTEM_CURSOR_NO;
    case SystemCursor::Hand: return SDL_SYSTEM_CURSOR_HAND;
    case SystemCursor::AppStarting: return SDL_SYSTEM_CURSOR_WAITARROW;
    // SDL has no up-arrow or help cursor: the arrow stands in.
    case SystemCursor::UpArrow:
    case SystemCursor::Help:
    case SystemCursor::Arrow:
        break;
    }
    return SDL_SYSTEM_CURSOR_ARROW;
}

} // namespace

// Frees every cached cursor and resets the current cursor and the pointer counter, so later calls
// recreate cursors lazily. Handles given out before this call point at freed cursors.
void ReleaseSdlCursors() noexcept {
    for (SDL_Cursor*& cursor : g_cursors) {
        if (cursor != nullptr)
            SDL_FreeCursor(cursor);
        cursor = nullptr;
    }
    for (auto& [id, cursor] : g_resourceCursors)
        if (cursor != nullptr)
            SDL_FreeCursor(cursor);
    g_resourceCursors.clear();
    g_current = nullptr;
    g_pointerCount = 0;
}

// Returns one rectangle per display in SDL's order: the usable bounds, or the full bounds when
// those fail. A display where both fail is left out, so list positions may not match SDL display
// indexes. The list is empty before the window system is initialised.
std::vector<Rect> GetDisplayWorkAreas() {
    std::vector<Rect> areas;
    if (!WindowSystem::IsInitialized())
        return areas;
    const int count = SDL_GetNumVideoDisplays();
    for (int i = 0; i < count; ++i) {
        SDL_Rect bounds{};
        if (SDL_GetDisplayUsableBounds(i, &bounds) != 0 && SDL_GetDisplayBounds(i, &bounds) != 0)
            continue;
        areas.push_back(Rect{bounds.x, bounds.y, bounds.w, bounds.h});
    }
    return areas;
}

Rect GetWorkArea() {
    const std::vector<Rect> areas = GetDisplayWorkAreas();
    // The first display's area, or an empty Rect when no display is known.
    return areas.empty() ? Rect{} : areas.front();
}

// GDK_SCALE wins when it is a whole number from 1 to 8 with nothing after it: "2" gives 2, but
// "2x" or "9" fall through to the dpi. Otherwise the dpi gets a 5% allowance, is divided by 96 and
// floored: 192 dpi gives 2.1, so 2; 183 dpi still reaches 2.0016, so 2; 144 dpi gives 1. The
// result is clamped to 1..8, and a dpi that is not positive or not finite gives 1.
int DesktopScaleFrom(const char* gdkScale, float dpi) noexcept {
    if (gdkScale != nullptr && *gdkScale != '\0') {
        char* end = nullptr;
        const long value = std::strtol(gdkScale, &end, 10);
        if (end != gdkScale && *end == '\0' && value >= 1 && value <= 8)
            return static_cast<int>(value);
    }
    if (!(dpi > 0.0f) || !std::isfinite(dpi))
        return 1;
    const int scale = static_cast<int>(std::floor(dpi * 1.05f / 96.0f));
    return scale < 1 ? 1 : (scale > 8 ? 8 : scale);
}

int GetDesktopScale() {
    float dpi = 0.0f;
    // Uses the diagonal DPI of display 0. A failed query counts as unknown, which gives scale 1
    // unless GDK_SCALE is set.
    if (WindowSystem::IsInitialized() && SDL_GetDisplayDPI(0, &dpi, nullptr, nullptr) != 0)
        dpi = 0.0f;
    return DesktopScaleFrom(std::getenv("GDK_SCALE"), dpi);
}

CursorHandle GetSystemCursor(SystemCursor kind) {
    WindowSystem::RequireGuiThread("GetSystemCursor");
    // The reference lets a newly created cursor land directly in the cache slot. A failed create
    // stays null and is tried again on the next call.
    SDL_Cursor*& cursor = g_cursors[static_cast<std::size_t>(kind)];
    if (cursor == nullptr)
        cursor = SDL_CreateSystemCursor(SdlCursorOf(kind));
    return reinterpret_cast<CursorHandle>(cursor);
}

CursorHandle LoadResourceCursor(int id) {
    WindowSystem::RequireGuiThread("LoadResourceCursor");
    // Failed loads are cached as null too, so a missing resource is not looked up again.
    if (const auto found = g_resourceCursors.find(id); found != g_resourceCursors.end())
        return reinterpret_cast<CursorHandle>(found->second);
    SDL_Cursor* cursor = nullptr;
    std::vector<IconImage> images = LoadResourceCursorImages(id);
    if (!images.empty()) {
        // Only the first image is used.
        IconImage& image = images.front();
        // The pixels are 0xAARRGGBB words: SDL's packed ARGB8888.
        SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(image.pixels.data(), image.width, image.height, 32,
                                                                  image.width * 4, SDL_PIXELFORMAT_ARGB8888);
        // The surface borrows the image's pixels without copying them. It is freed right after the
        // cursor is made from it, while images is still alive.
        if (surface != nullptr) {
            cursor = SDL_CreateColorCursor(surface, image.hotSpot.x, image.hotSpot.y);
            SDL_FreeSurface(surface);
        }
    }
    g_resourceCursors.emplace(id, cursor);
    return reinterpret_cast<CursorHandle>(cursor);
}

void SetCursor(CursorHandle cursor) {
    WindowSystem::RequireGuiThread("SetCursor");
    // A zero handle is ignored and leaves the current cursor unchanged.
    if (cursor == 0)
        return;
    g_current = reinterpret_cast<SDL_Cursor*>(cursor);
    SDL_SetCursor(g_current);
}

CursorHandle GetCurrentCursor() {
    WindowSystem::RequireGuiThread("GetCurrentCursor");
    return reinterpret_cast<CursorHandle>(g_current);
}

int ShowPointer(bool show) {
    WindowSystem::RequireGuiThread("ShowPointer");
    g_pointerCount += show ? 1 : -1;
    SDL_ShowCursor(g_pointerCount >= 0 ? SDL_ENABLE : SDL_DISABLE);
    return g_pointerCount;
}

bool SetPointerPosition(Point screen) {
    WindowSystem::RequireGuiThread("SetPointerPosition");
    return SDL_WarpMouseGlobal(screen.x, screen.y) == 0;
}

Point GetPointerPosition() {
    WindowSystem::RequireGuiThread("GetPointerPosition");
    Point point;
    // The coordinates are global desktop coordinates, not relative to any window.
    SDL_GetGlobalMouseState(&point.x, &point.y);
    return point;
}

int GetPointerButtons() {
    WindowSystem::RequireGuiThread("GetPointerButtons");
    const Uint32 state = SDL_GetGlobalMouseState(nullptr, nullptr);
    // Packs SDL's button state as 1 for left, 2 for middle and 4 for right.
    return ((state & SDL_BUTTON_LMASK) ? 1 : 0) | ((state & SDL_BUTTON_MMASK) ? 2 : 0) |
           ((state & SDL_BUTTON_RMASK) ? 4 : 0);
}

// Answers for a virtual key code. The three modifier cases report down from SDL's modifier state.
// The lock cases set toggled, then look up down by scancode. The pointer cases map 0x01, 0x02 and
// 0x04 to button bits 1, 4 and 2. Any other code goes through Sdl::ScancodeFromVirtualKey. A false
// result means the key could not be answered.
bool QueryKeyState(std::uint32_t virtualKey, bool& down, bool& toggled) {
    WindowSystem::RequireGuiThread("QueryKeyState");
    down = false;
    toggled = false;
    const SDL_Keymod mod = SDL_GetModState();
    switch (virtualKey) {
    case 0x10: down = (mod & KMOD_SHIFT) != 0; return true;
    case 0x11: down = (mod & KMOD_CTRL) != 0; return true;
    case 0x12: down = (mod & KMOD_ALT) != 0; return true;
    case 0x14: toggled = (mod & KMOD_CAPS) != 0; break;
    case 0x90: toggled = (mod & KMOD_NUM) != 0; break;
    case 0x91: toggled = (mod & KMOD_SCROLL) != 0; break;
    case 0x01: case 0x02: case 0x04: {
        const int buttons = GetPointerButtons();
        down = (virtualKey == 0x01 && (buttons & 1)) || (virtualKey == 0x02 && (buttons & 4)) ||
               (virtualKey == 0x04 && (buttons & 2));
        return true;
    }
    default: break;
    }
    const SDL_Scancode scancode = Sdl::ScancodeFromVirtualKey(virtualKey);
    // With no scancode the result is the toggled value, so a lock key that is on still counts as
    // answered.
    if (scancode == SDL_SCANCODE_UNKNOWN)
        return toggled;
    int count = 0;
    const Uint8* keys = SDL_GetKeyboardState(&count);
    // The scancode is checked against the array size SDL reports before indexing.
    down = static_cast<int>(scancode) < count && keys[scancode] != 0;
    return true;
}

bool HasClipboardText() {
    WindowSystem::RequireGuiThread("HasClipboardText");
    return SDL_HasClipboardText() == SDL_TRUE;
}

std::optional<std::string> GetClipboardText() {
    WindowSystem::RequireGuiThread("GetClipboardText");
    if (SDL_HasClipboardText() != SDL_TRUE)
        return std::nullopt;
    // SDL returns a heap copy of the text; it is copied into the string and then released with
    // SDL_free.
    char* text = SDL_GetClipboardText();
    if (text == nullptr)
        return std::nullopt;
    std::string result(text);
    SDL_free(text);
    return result;
}

bool SetClipboardText(const std::string& utf8) {
    WindowSystem::RequireGuiThread("SetClipboardText");
    if (SDL_SetClipboardText(utf8.c_str()) != 0)
        return false;
    // The sequence advances on each successful set, so callers of GetClipboardSequenceNumber can
    // notice the change.
    ++Sdl::GetState().clipboardSequence;
    return true;
}

std::uint32_t GetClipboardSequenceNumber() {
    WindowSystem::RequireGuiThread("GetClipboardSequenceNumber");
    return Sdl::GetState().clipboardSequence;
}

} // namespace Oryx::Platform
