#pragma once
// Displays, the pointer, cursors and the clipboard (GUI thread only, see
// Window.h).
#include "Platform/Window.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Oryx::Platform {

// Each display's usable bounds (without panels and task bars), display 0
// first (the primary display). Empty when the window system is not running.
std::vector<Rect> GetDisplayWorkAreas();
// The primary display's usable bounds.
Rect GetWorkArea();

// The whole-number scale the desktop asks for: the integer value of
// GDK_SCALE when set (1 to 8), else the primary display's DPI as reported
// divided by 96 and rounded down (a DPI within 5% below a multiple counts
// as that multiple); 1 when nothing is known.
int GetDesktopScale();
// The same rule for given inputs (null/<=0 when unknown); for tests.
int DesktopScaleFrom(const char* gdkScale, float dpi) noexcept;

// System cursors.
enum class SystemCursor {
    Arrow, IBeam, Wait, Cross, UpArrow, SizeAll, SizeNWSE, SizeNESW, SizeWE, SizeNS, No, Hand, AppStarting, Help
};
// An opaque cursor; 0 is "no cursor".
using CursorHandle = std::uintptr_t;
// The process's shared cursor of the kind (created once, kept until Shutdown).
CursorHandle GetSystemCursor(SystemCursor kind);
// The process's shared colour cursor made from cursor resource `id` (Icon.h:
// its largest image, with the image's hot spot), created once and kept until
// Shutdown; 0 when the resource is missing or unreadable or the system
// refuses the cursor.
CursorHandle LoadResourceCursor(int id);
// Makes `cursor` the pointer's shape; 0 keeps the current one.
void SetCursor(CursorHandle cursor);
CursorHandle GetCurrentCursor();
// Shows or hides the pointer; returns the display count (>= 0 shown).
int ShowPointer(bool show);
// Moves the pointer to a screen position; false when refused.
bool SetPointerPosition(Point screen);
// The pointer in screen coordinates and the pressed buttons (1 left, 2 middle, 4 right).
Point GetPointerPosition();
int GetPointerButtons();

// Key state by virtual-key code: down, and toggled (Caps Lock, Num Lock,
// Scroll Lock on). False for a key the platform cannot name.
bool QueryKeyState(std::uint32_t virtualKey, bool& down, bool& toggled);

// Clipboard text (UTF-8). The sequence number changes whenever the
// clipboard's contents change, by this process or another.
bool HasClipboardText();
std::optional<std::string> GetClipboardText();
bool SetClipboardText(const std::string& utf8);
std::uint32_t GetClipboardSequenceNumber();

} // namespace Oryx::Platform
