// PNG decoding through libpng's simplified interface, with the image's size
// checked against the caller's limit from the header, before the pixels are
// allocated.
#include "Platform/Graphics.h"

#include <png.h>

#include <cstring>
#include <new>

namespace Oryx::Platform {

namespace {

constexpr std::uint32_t kMaxSide = 65535;

struct ImageGuard {
    png_image image{};
    ~ImageGuard() { png_image_free(&image); }
};

std::uint32_t ReadBigEndian(const unsigned char* bytes) {
    return std::uint32_t(bytes[0]) << 24 | std::uint32_t(bytes[1]) << 16 | std::uint32_t(bytes[2]) << 8 | bytes[3];
}

// Every chunk must lie inside the data, up to IEND: a chunk whose stated
// length runs past the end is refused here, so the decoder never sizes a
// buffer or a skip by a length the file cannot back.
bool ChunksFit(const unsigned char* bytes, std::size_t size) {
    std::size_t offset = 8;
    while (size - offset >= 12) {
        const std::uint32_t length = ReadBigEndian(bytes + offset);
        if (length > size - offset - 12)
            return false;
        if (std::memcmp(bytes + offset + 4, "IEND", 4) == 0)
            return true;
        offset += 12 + std::size_t(length);
    }
    return false;
}

} // namespace

bool DecodePng(const void* data, std::size_t size, std::size_t maxPixels, DecodedImage& result, std::string& error) {
    result = DecodedImage{};
    if (data == nullptr || size < 8 || png_sig_cmp(static_cast<png_const_bytep>(data), 0, 8) != 0) {
        error = "not a PNG image";
        return false;
    }
    if (!ChunksFit(static_cast<const unsigned char*>(data), size)) {
        error = "truncated PNG data";
        return false;
    }
    ImageGuard guard;
    png_image& image = guard.image;
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_memory(&image, data, size) == 0) {
        error = image.message[0] != '\0' ? image.message : "corrupt PNG header";
        return false;
    }
    if (image.width == 0 || image.height == 0 || image.width > kMaxSide || image.height > kMaxSide ||
        static_cast<std::size_t>(image.width) * image.height > maxPixels) {
        error = "image too large";
        return false;
    }
    // Bytes blue, green, red, alpha: 0xAARRGGBB pixels on a little-endian machine.
    image.format = PNG_FORMAT_BGRA;
    const std::size_t count = static_cast<std::size_t>(image.width) * image.height;
    std::unique_ptr<std::uint32_t[]> pixels(new (std::nothrow) std::uint32_t[count]);
    if (!pixels) {
        error = "out of memory";
        return false;
    }
    if (png_image_finish_read(&image, nullptr, pixels.get(), static_cast<png_int_32>(image.width * 4), nullptr) ==
        0) {
        error = image.message[0] != '\0' ? image.message : "corrupt PNG data";
        return false;
    }
    result.width = static_cast<std::int32_t>(image.width);
    result.height = static_cast<std::int32_t>(image.height);
    result.pixels = std::move(pixels);
    return true;
}

} // namespace Oryx::Platform
