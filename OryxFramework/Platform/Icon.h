#pragma once
// Icons and image cursors of the program's resources. An icon resource
// (type "ICON", named by its number: "128") holds an icon file, a cursor
// resource (type "CURSOR") a cursor file: a directory of images with their
// sizes and, for a cursor, the hot spot. The images are PNG; the older
// bitmap images of such files are not read.
//
// Threads: ReadIconFile and LoadResourceIcon may be called from any thread;
// cursors (Display.h) and window icons (Window.h) belong to the GUI thread.
#include "Platform/Window.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace Oryx::Platform {

// One image of an icon or cursor: width x height pixels 0xAARRGGBB (not
// premultiplied), rows without padding; the hot spot of a cursor.
struct IconImage {
    int width = 0;
    int height = 0;
    Point hotSpot;
    std::vector<std::uint32_t> pixels;
};

// The largest image an icon or cursor may hold, each way.
inline constexpr int kMaxIconSize = 256;
// The most images one file may list.
inline constexpr int kMaxIconImages = 16;

// Reads an icon file (`cursor` false) or a cursor file, largest image first.
// False with a short English reason when the data is not such a file, lists
// no image or too many, an image lies outside the data, is not a PNG, is
// larger than kMaxIconSize or not of the size its entry names, or a hot spot
// lies outside its image.
bool ReadIconFile(std::span<const std::uint8_t> data, bool cursor, std::vector<IconImage>& images,
                  std::string& error);

// The icon of icon resource `id`, read once and kept for the rest of the
// process; 0 when the resource is missing or unreadable.
IconHandle LoadResourceIcon(int id);
// The images of an icon, largest first; empty for 0.
const std::vector<IconImage>& GetIconImages(IconHandle icon);

// The images of cursor resource `id`, largest first; empty when the
// resource is missing or unreadable (the reason goes to standard error).
std::vector<IconImage> LoadResourceCursorImages(int id);

} // namespace Oryx::Platform
