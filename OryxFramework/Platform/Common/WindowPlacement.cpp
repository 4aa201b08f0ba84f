/*
 * Stores a window's placement as a fixed-size little-endian record in the user's registry value
 * "WP", and fits a restored rectangle onto the displays. The record begins with its own size, then
 * holds flags, show command, minimised and maximised positions, and the normal rectangle as left,
 * top, right and bottom edges. ParseWindowPlacement accepts only a record of exactly
 * kWindowPlacementSize bytes whose first field repeats that size and whose rectangle has positive
 * width and height. LoadWindowPlacement and SaveWindowPlacement join this record format to the
 * registry. PlaceOnDisplays picks a work area and ClampToWorkArea fits the window inside it.
 */
#include "Platform/WindowPlacement.h"

#include "Platform/Registry.h"

#include <algorithm>
#include <cstring>

namespace Oryx::Platform {

namespace {

// Writes the least significant byte first: 0x12345678 becomes 78 56 34 12.
void Put(std::uint8_t* out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::uint32_t Get(const std::uint8_t* in) {
    return static_cast<std::uint32_t>(in[0]) | (static_cast<std::uint32_t>(in[1]) << 8) |
           (static_cast<std::uint32_t>(in[2]) << 16) | (static_cast<std::uint32_t>(in[3]) << 24);
}

// Reinterprets the bits as signed, so 0xFFFFFFFF reads as -1. Negative coordinates written through
// the unsigned casts in SerializeWindowPlacement therefore come back unchanged.
std::int32_t GetSigned(const std::uint8_t* in) {
    return static_cast<std::int32_t>(Get(in));
}

// The product is taken in 64 bits, so two large int sides cannot overflow it.
std::int64_t Overlap(const Rect& a, const Rect& b) {
    const Rect both = IntersectRect(a, b);
    return static_cast<std::int64_t>(both.width) * both.height;
}

} // namespace

std::array<std::uint8_t, kWindowPlacementSize> SerializeWindowPlacement(const WindowPlacement& placement) {
    std::array<std::uint8_t, kWindowPlacementSize> out{};
    Put(&out[0], kWindowPlacementSize);
    Put(&out[4], placement.flags);
    Put(&out[8], placement.showCommand);
    Put(&out[12], static_cast<std::uint32_t>(placement.minPosition.x));
    Put(&out[16], static_cast<std::uint32_t>(placement.minPosition.y));
    Put(&out[20], static_cast<std::uint32_t>(placement.maxPosition.x));
    Put(&out[24], static_cast<std::uint32_t>(placement.maxPosition.y));
    Put(&out[28], static_cast<std::uint32_t>(placement.normal.x));
    Put(&out[32], static_cast<std::uint32_t>(placement.normal.y));
    // The record keeps right and bottom edges, not width and height. ParseWindowPlacement
    // subtracts the edges to get the size back.
    Put(&out[36], static_cast<std::uint32_t>(placement.normal.x + placement.normal.width));
    Put(&out[40], static_cast<std::uint32_t>(placement.normal.y + placement.normal.height));
    return out;
}

std::optional<WindowPlacement> ParseWindowPlacement(std::span<const std::uint8_t> data) {
    if (data.size() != kWindowPlacementSize || Get(&data[0]) != kWindowPlacementSize)
        return std::nullopt;
    WindowPlacement placement;
    placement.flags = Get(&data[4]);
    placement.showCommand = Get(&data[8]);
    placement.minPosition = Point{GetSigned(&data[12]), GetSigned(&data[16])};
    placement.maxPosition = Point{GetSigned(&data[20]), GetSigned(&data[24])};
    // The edges are widened to 64 bits so that right - left cannot overflow. For example, left
    // -2147483648 with right 2147483647 gives 0xFFFFFFFF, which the size check rejects.
    const std::int64_t left = GetSigned(&data[28]);
    const std::int64_t top = GetSigned(&data[32]);
    const std::int64_t right = GetSigned(&data[36]);
    const std::int64_t bottom = GetSigned(&data[40]);
    if (right <= left || bottom <= top || right - left > 0x7FFFFFFF || bottom - top > 0x7FFFFFFF)
        return std::nullopt;
    placement.normal = Rect{static_cast<int>(left), static_cast<int>(top), static_cast<int>(right - left),
                            static_cast<int>(bottom - top)};
    return placement;
}

// An empty work area leaves the window as it is. Otherwise the size is cut to the area first, so
// the later move back from the right or bottom edge cannot push the window past the left or top
// edge. For example, area {0,0,1920,1080} with window {1800,-50,400,300} gives x 1520 and y 0.
Rect ClampToWorkArea(const Rect& window, const Rect& workArea) noexcept {
    Rect out = window;
    if (workArea.IsEmpty())
        return out;
    out.width = std::min(out.width, workArea.width);
    out.height = std::min(out.height, workArea.height);
    if (out.x < workArea.x)
        out.x = workArea.x;
    if (out.y < workArea.y)
        out.y = workArea.y;
    const std::int64_t areaRight = static_cast<std::int64_t>(workArea.x) + workArea.width;
    const std::int64_t areaBottom = static_cast<std::int64_t>(workArea.y) + workArea.height;
    if (static_cast<std::int64_t>(out.x) + out.width > areaRight)
        out.x = static_cast<int>(areaRight - out.width);
    if (static_cast<std::int64_t>(out.y) + out.height > areaBottom)
        out.y = static_cast<int>(areaBottom - out.height);
    return out;
}

// A later area wins only with a strictly larger overlap, so ties keep the earlier area. A window
// overlapping no area is clamped to the front one.
Rect PlaceOnDisplays(const Rect& window, const std::vector<Rect>& workAreas) noexcept {
    if (workAreas.empty())
        return window;
    const Rect* best = &workAreas.front();
    std::int64_t bestOverlap = 0;
    for (const Rect& area : workAreas) {
        const std::int64_t overlap = Overlap(window, area);
        if (overlap > bestOverlap) {
            bestOverlap = overlap;
            best = &area;
        }
    }
    return ClampToWorkArea(window, *best);
}

// For example, ("Co", "App", "Window") gives "Software\Co\App\Window".
std::string ProfileSectionPath(std::string_view company, std::string_view application, std::string_view section) {
    std::string path = "Software\\";
    path += company;
    path += "\\";
    path += application;
    path += "\\";
    path += section;
    return path;
}

// Returns nullopt when the key or the value is missing, when the value is not binary, or when the
// record fails to parse.
std::optional<WindowPlacement> LoadWindowPlacement(std::string_view sectionPath) {
    const auto key = Registry::OpenKey(RegistryRoot::CurrentUser, sectionPath);
    if (!key)
        return std::nullopt;
    const auto value = key->QueryValue("WP");
    if (!value || value->type != RegistryType::Binary)
        return std::nullopt;
    return ParseWindowPlacement(value->data);
}

bool SaveWindowPlacement(std::string_view sectionPath, const WindowPlacement& placement) {
    const auto data = SerializeWindowPlacement(placement);
    return Registry::SetBinary(RegistryRoot::CurrentUser, sectionPath, "WP", data).Ok();
}

} // namespace Oryx::Platform
