// Icon and cursor files (a directory of PNG images) and the program's icon
// resources.
#include "Platform/Icon.h"
#include "Platform/Graphics.h"
#include "Platform/Resources.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>

namespace Oryx::Platform {

namespace {

// The header holds three 16-bit fields: reserved, type and image count. Each directory entry that
// follows is 16 bytes.
constexpr std::size_t kHeaderSize = 6;
constexpr std::size_t kEntrySize = 16;

// The value is read little-endian. The caller must make sure at + 1 lies inside data.
unsigned Read16(std::span<const std::uint8_t> data, std::size_t at) {
    return static_cast<unsigned>(data[at]) | (static_cast<unsigned>(data[at + 1]) << 8);
}

std::uint32_t Read32(std::span<const std::uint8_t> data, std::size_t at) {
    return static_cast<std::uint32_t>(Read16(data, at)) | (static_cast<std::uint32_t>(Read16(data, at + 2)) << 16);
}

bool IsPng(std::span<const std::uint8_t> bytes) {
    static constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    return bytes.size() >= 8 && std::equal(kSignature, kSignature + 8, bytes.begin());
}

// The resource is named by the decimal id. The span is empty when no resource is found.
std::span<const std::uint8_t> ResourceBytes(const char* type, int id) {
    const ResourceData found = FindResource(type, std::to_string(id));
    return found ? std::span<const std::uint8_t>(found.data, found.size) : std::span<const std::uint8_t>();
}

} // namespace

bool ReadIconFile(std::span<const std::uint8_t> data, bool cursor, std::vector<IconImage>& images,
                  std::string& error) {
    // On failure, images keeps the images decoded before the entry that failed.
    images.clear();
    // The type field is 1 for icons and 2 for cursors.
    if (data.size() < kHeaderSize || Read16(data, 0) != 0 || Read16(data, 2) != (cursor ? 2u : 1u)) {
        error = cursor ? "not a cursor file" : "not an icon file";
        return false;
    }
    const unsigned count = Read16(data, 4);
    if (count == 0 || count > static_cast<unsigned>(kMaxIconImages)) {
        error = "no images or too many";
        return false;
    }
    // For count 3, the directory needs 6 + 48 = 54 bytes.
    if (data.size() < kHeaderSize + kEntrySize * count) {
        error = "truncated directory";
        return false;
    }
    for (unsigned i = 0; i < count; ++i) {
        const std::size_t entry = kHeaderSize + kEntrySize * i;
        // A width or height byte of 0 stands for 256.
        const int width = data[entry] == 0 ? 256 : data[entry];
        const int height = data[entry + 1] == 0 ? 256 : data[entry + 1];
        const std::uint32_t size = Read32(data, entry + 8);
        const std::uint32_t offset = Read32(data, entry + 12);
        // Comparing size with the bytes left after offset avoids overflow in offset + size. For
        // example, with 100 bytes, offset 90 and size 20, 20 > 10 is refused.
        if (offset > data.size() || size > data.size() - offset) {
            error = "an image lies outside the file";
            return false;
        }
        const std::span<const std::uint8_t> bytes = data.subspan(offset, size);
        if (!IsPng(bytes)) {
            error = "an image is not a PNG";
            return false;
        }
        DecodedImage decoded;
        std::string reason;
        // Decoding is capped at kMaxIconSize squared pixels.
        if (!DecodePng(bytes.data(), bytes.size(), static_cast<std::size_t>(kMaxIconSize) * kMaxIconSize, decoded,
                       reason)) {
            error = "an image cannot be read: " + reason;
            return false;
        }
        if (decoded.width != width || decoded.height != height) {
            error = "an image is not of the size its entry names";
            return false;
        }
        IconImage image;
        image.width = width;
        image.height = height;
        if (cursor) {
            // In cursor entries, the two 16-bit fields at +4 and +6 hold the hot spot's x and y.
            image.hotSpot = Point{static_cast<int>(Read16(data, entry + 4)), static_cast<int>(Read16(data, entry + 6))};
            if (image.hotSpot.x >= width || image.hotSpot.y >= height) {
                error = "a hot spot lies outside its image";
                return false;
            }
        }
        image.pixels.assign(decoded.pixels.get(),
                            decoded.pixels.get() + static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
        images.push_back(std::move(image));
    }
    // Images are ordered by area, largest first. The stable sort keeps file order between images
    // of equal area.
    std::stable_sort(images.begin(), images.end(),
                     [](const IconImage& a, const IconImage& b) { return a.width * a.height > b.width * b.height; });
    return true;
}

// Failures are cached too: an id whose resource is missing or unreadable maps to a null vector.
// That gives the handle GetIconImages treats as empty, and the file is not read again.
IconHandle LoadResourceIcon(int id) {
    // Icons are read once and never freed: a handle stays valid for the
    // rest of the process, whichever window holds it.
    static std::mutex mutex;
    static std::map<int, std::unique_ptr<std::vector<IconImage>>> icons;
    std::lock_guard lock(mutex);
    if (const auto found = icons.find(id); found != icons.end())
        return reinterpret_cast<IconHandle>(found->second.get());
    auto images = std::make_unique<std::vector<IconImage>>();
    std::string error;
    const std::span<const std::uint8_t> bytes = ResourceBytes("ICON", id);
    if (bytes.empty() || !ReadIconFile(bytes, false, *images, error)) {
        if (!bytes.empty())
            std::fprintf(stderr, "Icon resource %d: %s\n", id, error.c_str());
        images.reset();
    }
    IconHandle handle = reinterpret_cast<IconHandle>(images.get());
    icons.emplace(id, std::move(images));
    return handle;
}

const std::vector<IconImage>& GetIconImages(IconHandle icon) {
    static const std::vector<IconImage> none;
    // The null handle gets the shared empty vector.
    return icon != 0 ? *reinterpret_cast<const std::vector<IconImage>*>(icon) : none;
}

// Cursors are not cached, so each call decodes the resource afresh. A missing resource gives an
// empty result silently. A read error is logged, and any images decoded before it are returned.
std::vector<IconImage> LoadResourceCursorImages(int id) {
    std::vector<IconImage> images;
    std::string error;
    const std::span<const std::uint8_t> bytes = ResourceBytes("CURSOR", id);
    if (bytes.empty())
        return images;
    if (!ReadIconFile(bytes, true, images, error))
        std::fprintf(stderr, "Cursor resource %d: %s\n", id, error.c_str());
    return images;
}

} // namespace Oryx::Platform
