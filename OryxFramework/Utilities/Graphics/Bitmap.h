#pragma once
// Bitmaps: a reference-counted view onto a decoded image (shared by all the
// cut-outs of one file) and the source rectangle it cuts out, with the
// colorizer operations that tint skin parts and pixel reads.
//
// Pixels are 32-bit 0xAARRGGBB, not premultiplied (bytes blue, green, red,
// alpha in memory on this little-endian platform).
//
// Threads: bitmaps may be created on any thread; one bitmap is changed
// (ApplyColorizer) by one thread at a time.
#include "ObjectBase/RefCountedObject.h"
#include "Utilities/Graphics/Color.h"
#include "Utilities/Graphics/Polyline.h"
#include "Utilities/Graphics/Rect.h"
#include "Utilities/Storage/String.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace Oryx {

class LColorizer;

// The decoded pixels of one image, shared between cut-outs.
struct LImagePixels {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<std::uint32_t> pixels; // width x height, rows without padding
};

class LBitmap : public virtual LRefCountedObject {
public:
    // Images larger than this many pixels are refused before any pixel memory is taken.
    static constexpr std::size_t kMaxPixels = std::size_t(1) << 24;

    // A name starting with "::" is a program resource of type "GDIPLUS"
    // ("::Kestrel.png" is "KESTREL_PNG"); any other name is a file path. A
    // missing, unreadable, corrupt, truncated or oversized image raises a
    // runtime error naming the file.
    static RCPtr<LBitmap> Load(const String& name);
    // Decodes a PNG held in memory (same errors).
    static RCPtr<LBitmap> LoadFromMemory(const void* data, std::size_t size, const String& name);
    // A bitmap over new pixels (width x height, 0 < each); the source
    // rectangle is the whole image.
    static RCPtr<LBitmap> FromPixels(std::int32_t width, std::int32_t height, std::vector<std::uint32_t> pixels);

    // A cut-out of this bitmap's image sharing its pixels; the rectangle is
    // clipped to the image (an empty result raises a runtime error).
    RCPtr<LBitmap> CutOut(const RectT<std::int32_t>& rect) const;
    // A bitmap with a private copy of the cut-out's pixels.
    RCPtr<LBitmap> Clone() const;
    ConstRCPtr<LRefCountedObject> CreateCopy() const override;

    // Tints `bitmap` in place; both must be given (else a runtime error).
    // `mask`, when given, restricts the tint: each pixel's strength is scaled
    // by the mask pixel's alpha at the same position (outside the mask: none).
    static void ApplyColorizer(LBitmap* bitmap, const LColorizer* colorizer, float alphaFactor,
                               const LBitmap* mask = nullptr);
    static RCPtr<LBitmap> CreateColorizedBitmap(const LColorizer* colorizer, float alphaFactor, std::int32_t width,
                                                std::int32_t height);
    static RCPtr<LBitmap> CreateFilledBitmap(std::int32_t width, std::int32_t height, const ColorT& color);
    // Gradient fills are not supported: always a domain error.
    [[noreturn]] static RCPtr<LBitmap> CreateGradientFilledBitmap(std::int32_t width, std::int32_t height,
                                                                  const LColorizer* colorizer, float alphaFactor);
    // The bitmap of a visual part: a colorized copy of `image` (through
    // `mask` when given), or without image a colorized bitmap of the size.
    static RCPtr<LBitmap> BuildPartBitmap(const LBitmap* image, const LColorizer* colorizer, float alphaFactor,
                                          std::int32_t width, std::int32_t height, const LBitmap* mask = nullptr);

    std::int32_t GetWidth() const noexcept { return m_source.width; }
    std::int32_t GetHeight() const noexcept { return m_source.height; }
    const RectT<std::int32_t>& GetSourceRect() const noexcept { return m_source; }
    // Unique for the life of the process; the key of the renderers' caches.
    std::uint64_t GetHandle() const noexcept { return m_handle; }
    // The pixel at (x, y) of the cut-out packed as 0xAARRGGBB; 0 outside it.
    std::uint32_t GetPixel(std::int32_t x, std::int32_t y) const noexcept;
    // The whole image and its row length in pixels (the image's width).
    const LImagePixels& GetImage() const noexcept { return *m_image; }
    // Bumped by every change of the pixels, so cached copies can tell.
    std::uint64_t GetVersion() const noexcept { return m_version; }

private:
    LBitmap(std::shared_ptr<LImagePixels> image, const RectT<std::int32_t>& source);

    std::shared_ptr<LImagePixels> m_image;
    RectT<std::int32_t> m_source;
    std::uint64_t m_handle;
    std::uint64_t m_version = 0;
};

} // namespace Oryx
