#pragma once
// The saved placement of a window: the system's 44-byte placement record
// {uint32 length = 44, uint32 flags, uint32 show command, POINT minimised
// position, POINT maximised position, RECT normal position (left, top,
// right, bottom)}, little-endian, stored as a binary registry value under
// the current user's key.
//
// Positions are physical screen pixels of the window frame.
#include "Platform/Window.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace Oryx::Platform {

inline constexpr std::size_t kWindowPlacementSize = 44;
inline constexpr std::uint32_t kShowNormal = 1;
inline constexpr std::uint32_t kShowMinimized = 2;
inline constexpr std::uint32_t kShowMaximized = 3;

struct WindowPlacement {
    std::uint32_t flags = 0;
    std::uint32_t showCommand = kShowNormal;
    Point minPosition{-1, -1};
    Point maxPosition{-1, -1};
    Rect normal; // x, y, width, height of the frame

    friend bool operator==(const WindowPlacement&, const WindowPlacement&) = default;
};

std::array<std::uint8_t, kWindowPlacementSize> SerializeWindowPlacement(const WindowPlacement& placement);
// Nullopt unless the data is exactly 44 bytes with the length field 44 and
// a normal rectangle that is not inverted.
std::optional<WindowPlacement> ParseWindowPlacement(std::span<const std::uint8_t> data);

// A window rectangle kept inside a work area: a window wider (higher) than
// the area is cut to its width (height); one starting before the area's
// left (top) edge is moved to it; one ending beyond the right (bottom) edge
// is moved back so that it ends there.
Rect ClampToWorkArea(const Rect& window, const Rect& workArea) noexcept;
// The rectangle on the display that exists now: the work area the window
// overlaps most, else the first (primary) one, then clamped into it.
// Unchanged when there are no work areas.
Rect PlaceOnDisplays(const Rect& window, const std::vector<Rect>& workAreas) noexcept;

// The key of a profile section under HKEY_CURRENT_USER:
// "Software\<company>\<application>\<section>".
std::string ProfileSectionPath(std::string_view company, std::string_view application, std::string_view section);
// The value "WP" of the section; nullopt when missing or malformed.
std::optional<WindowPlacement> LoadWindowPlacement(std::string_view sectionPath);
bool SaveWindowPlacement(std::string_view sectionPath, const WindowPlacement& placement);

// The window's current placement (GUI thread; window layer).
WindowPlacement GetWindowPlacement(const Window& window);
// Applies a placement: a minimised one is shown restored, a maximised one
// maximised when the window has a maximise box; the normal rectangle is
// placed onto a display that exists now. GUI thread; window layer.
void RestoreWindowPlacement(Window& window, const WindowPlacement& placement);

} // namespace Oryx::Platform
