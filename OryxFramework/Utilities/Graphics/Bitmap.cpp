/*
 * Loads PNG images from program resources or files into shared pixel buffers, and builds the
 * bitmaps the skin draws, including tinted and solid-filled ones. An LBitmap is a source rectangle
 * onto an LImagePixels held by shared_ptr. CutOut makes further views onto the same buffer, while
 * Clone, FromPixels and the loaders give a bitmap a buffer of its own. ApplyColorizer changes
 * pixels in place: it first gives the bitmap a private buffer when the current one has other
 * owners, then bumps the version. Every constructed bitmap gets a new handle from the graphics
 * layer.
 */
#include "Utilities/Graphics/Bitmap.h"

#include "ControlBase/Colorizer.h"
#include "Platform/File.h"
#include "Platform/Graphics.h"
#include "Platform/Resources.h"
#include "Utilities/Storage/Exception.h"

#include <algorithm>
#include <string>

namespace Oryx {

namespace {

// A PNG file larger than this is not read at all.
constexpr std::int64_t kMaxFileBytes = std::int64_t(64) << 20;

// Called by the constructor, so cut-outs and clones get handles of their own rather than their
// source's.
std::uint64_t NextHandle() {
    return NextGraphicsHandle();
}

} // namespace

LBitmap::LBitmap(std::shared_ptr<LImagePixels> image, const RectT<std::int32_t>& source)
    : m_image(std::move(image)), m_source(source), m_handle(NextHandle()) {}

RCPtr<LBitmap> LBitmap::LoadFromMemory(const void* data, std::size_t size, const String& name) {
    Platform::DecodedImage decoded;
    std::string error;
    // kMaxPixels is passed to the decoder so an oversized image is refused before its pixels are
    // allocated.
    if (!Platform::DecodePng(data, size, kMaxPixels, decoded, error)) {
        ORYX_RAISE(RuntimeError, "Cannot decode image " + std::string(name.ToUTF8().GetString()) + ": " + error,
                   "Oryx::LBitmap::Load");
    }
    auto image = std::make_shared<LImagePixels>();
    image->width = decoded.width;
    image->height = decoded.height;
    // Copies exactly width x height pixels; the size_t cast does the multiplication in size_t, so
    // it does not overflow int32.
    image->pixels.assign(decoded.pixels.get(),
                         decoded.pixels.get() + static_cast<std::size_t>(decoded.width) * decoded.height);
    return RCPtr<LBitmap>(new LBitmap(std::move(image), RectT<std::int32_t>{0, 0, decoded.width, decoded.height}));
}

RCPtr<LBitmap> LBitmap::Load(const String& name) {
    const std::string path(name.ToUTF8().GetString());
    if (Platform::IsResourcePath(path)) {
        const Platform::ResourceData resource =
            Platform::FindResource("GDIPLUS", Platform::ResourceNameFromPath(path));
        if (!resource)
            ORYX_RAISE(RuntimeError, "Missing image resource " + path, "Oryx::LBitmap::Load");
        return LoadFromMemory(resource.data, resource.size, name);
    }
    Platform::File file;
    if (!file.Open(path, Platform::FileOpenMode{}))
        ORYX_RAISE(RuntimeError, "Cannot open image " + path + ": " + file.ErrorText(), "Oryx::LBitmap::Load");
    // A negative length, or one above 64 MiB, is refused before the read buffer is allocated.
    const std::int64_t length = file.Length();
    if (length < 0 || length > kMaxFileBytes)
        ORYX_RAISE(RuntimeError, "Cannot read image " + path + ": file too large", "Oryx::LBitmap::Load");
    std::string bytes(static_cast<std::size_t>(length), '\0');
    std::size_t done = 0;
    // Read may return fewer bytes than asked, so this loops until the buffer is full. A result of
    // 0 or less stops the loop, and the buffer is cut to what arrived, leaving a short file to the
    // decoder's checks.
    while (done < bytes.size()) {
        const std::int64_t got = file.Read(bytes.data() + done, bytes.size() - done);
        if (got <= 0)
            break;
        done += static_cast<std::size_t>(got);
    }
    bytes.resize(done);
    return LoadFromMemory(bytes.data(), bytes.size(), name);
}

RCPtr<LBitmap> LBitmap::FromPixels(std::int32_t width, std::int32_t height, std::vector<std::uint32_t> pixels) {
    // The product is taken in size_t and checked against kMaxPixels, and the vector must hold
    // exactly that many pixels; for example, 3 x 2 needs 6.
    if (width <= 0 || height <= 0 || static_cast<std::size_t>(width) * height > kMaxPixels ||
        pixels.size() != static_cast<std::size_t>(width) * height)
        ORYX_RAISE(RuntimeError, "Invalid bitmap size", "Oryx::LBitmap::FromPixels");
    auto image = std::make_shared<LImagePixels>();
    image->width = width;
    image->height = height;
    image->pixels = std::move(pixels);
    return RCPtr<LBitmap>(new LBitmap(std::move(image), RectT<std::int32_t>{0, 0, width, height}));
}

// The rectangle is in the coordinates of the whole image, not of this cut-out. It is clipped in
// 64-bit so that x + width cannot overflow: with a 100 x 50 image, {90, -10, 20, 30} becomes {90,
// 0, 10, 20}.
RCPtr<LBitmap> LBitmap::CutOut(const RectT<std::int32_t>& rect) const {
    const std::int64_t left = std::max<std::int64_t>(rect.x, 0);
    const std::int64_t top = std::max<std::int64_t>(rect.y, 0);
    const std::int64_t right = std::min<std::int64_t>(std::int64_t(rect.x) + rect.width, m_image->width);
    const std::int64_t bottom = std::min<std::int64_t>(std::int64_t(rect.y) + rect.height, m_image->height);
    if (right <= left || bottom <= top)
        ORYX_RAISE(RuntimeError, "Empty image cut-out", "Oryx::LBitmap::CutOut");
    return RCPtr<LBitmap>(new LBitmap(
        m_image, RectT<std::int32_t>{static_cast<std::int32_t>(left), static_cast<std::int32_t>(top),
                                     static_cast<std::int32_t>(right - left), static_cast<std::int32_t>(bottom - top)}));
}

// Copies row by row because a cut-out's rows are not contiguous: each starts m_image->width pixels
// after the previous one. The new buffer is exactly the cut-out's size, so its source rectangle
// starts at 0, 0.
RCPtr<LBitmap> LBitmap::Clone() const {
    auto image = std::make_shared<LImagePixels>();
    image->width = m_source.width;
    image->height = m_source.height;
    image->pixels.resize(static_cast<std::size_t>(m_source.width) * m_source.height);
    for (std::int32_t y = 0; y < m_source.height; ++y) {
        const std::uint32_t* row = m_image->pixels.data() +
                                   static_cast<std::size_t>(m_source.y + y) * m_image->width + m_source.x;
        std::copy(row, row + m_source.width, image->pixels.data() + static_cast<std::size_t>(y) * m_source.width);
    }
    return RCPtr<LBitmap>(new LBitmap(std::move(image), RectT<std::int32_t>{0, 0, m_source.width, m_source.height}));
}

ConstRCPtr<LRefCountedObject> LBitmap::CreateCopy() const {
    return ConstRCPtr<LRefCountedObject>(Clone());
}

// x and y are relative to the cut-out; the source offset and the image's row length turn them into
// a buffer index.
std::uint32_t LBitmap::GetPixel(std::int32_t x, std::int32_t y) const noexcept {
    if (x < 0 || y < 0 || x >= m_source.width || y >= m_source.height)
        return 0;
    return m_image->pixels[static_cast<std::size_t>(m_source.y + y) * m_image->width + m_source.x + x];
}

namespace {

bool IsGradient(const LColorizer& colorizer) {
    // A non-solid colorizer whose end colour equals its start colour counts as solid and takes the
    // tint path.
    return colorizer.type != LColorizer::Solid && !(colorizer.endColor == colorizer.color);
}

// Moves each colour channel from the pixel toward the target by k and keeps the alpha byte. A
// channel of 0 moving toward 1.0 at k = 0.5 gives 0.5 * 255 + 0.5, which truncates to 128. The
// clamp keeps results in 0..255 when k lies outside 0..1.
std::uint32_t Blend(std::uint32_t pixel, float k, const ColorT& c) {
    auto channel = [k](std::uint32_t v, float target) {
        const float value = ((static_cast<float>(v) / 255.0f) * (1.0f - k) + target * k) * 255.0f + 0.5f;
        return static_cast<std::uint32_t>(std::clamp(value, 0.0f, 255.0f));
    };
    return (pixel & 0xFF000000u) | (channel((pixel >> 16) & 0xFF, c.red) << 16) |
           (channel((pixel >> 8) & 0xFF, c.green) << 8) | channel(pixel & 0xFF, c.blue);
}

} // namespace

void LBitmap::ApplyColorizer(LBitmap* bitmap, const LColorizer* colorizer, float alphaFactor, const LBitmap* mask) {
    if (bitmap == nullptr || colorizer == nullptr)
        ORYX_RAISE(RuntimeError, "", "Oryx::LBitmap::ApplyColorizer");
    if (IsGradient(*colorizer)) {
        // Painted over the bitmap; gradients cannot be made, so this raises.
        (void)CreateColorizedBitmap(colorizer, alphaFactor, bitmap->GetWidth(), bitmap->GetHeight());
        return;
    }
    // Tint private pixels: other cut-outs of the same image stay as they are.
    if (bitmap->m_image.use_count() > 1) {
        RCPtr<LBitmap> copy = bitmap->Clone();
        bitmap->m_image = copy->m_image;
        bitmap->m_source = copy->m_source;
    }
    // The colorizer's alpha scaled by alphaFactor sets the tint strength; 0.8 with factor 0.5
    // gives 0.4.
    const float k = colorizer->color.alpha * alphaFactor;
    const RectT<std::int32_t>& source = bitmap->m_source;
    LImagePixels& image = *bitmap->m_image;
    for (std::int32_t y = 0; y < source.height; ++y) {
        std::uint32_t* row = image.pixels.data() + static_cast<std::size_t>(source.y + y) * image.width + source.x;
        for (std::int32_t x = 0; x < source.width; ++x) {
            float strength = k;
            // The mask is read at the same cut-out coordinates: mask alpha 255 keeps the full
            // strength, and alpha 0 leaves the pixel as it is.
            if (mask != nullptr)
                strength *= static_cast<float>(mask->GetPixel(x, y) >> 24) / 255.0f;
            row[x] = Blend(row[x], strength, colorizer->color);
        }
    }
    // Lets caches keyed by the handle see that the pixels changed.
    ++bitmap->m_version;
}

RCPtr<LBitmap> LBitmap::CreateColorizedBitmap(const LColorizer* colorizer, float alphaFactor, std::int32_t width,
                                              std::int32_t height) {
    if (width <= 0 || height <= 0 || colorizer == nullptr)
        ORYX_RAISE(RuntimeError, "", "Oryx::LBitmap::CreateColorizedBitmap");
    // For a gradient the call below always raises a DomainError, so the fill is reached only for
    // solid tints.
    if (IsGradient(*colorizer))
        CreateGradientFilledBitmap(width, height, colorizer, alphaFactor);
    ColorT color = colorizer->color;
    // Only the alpha is scaled: alpha 0.8 with factor 0.5 packs to 0.4 * 255 + 0.5, which
    // truncates to 102.
    color.alpha *= alphaFactor;
    return CreateFilledBitmap(width, height, color);
}

RCPtr<LBitmap> LBitmap::CreateFilledBitmap(std::int32_t width, std::int32_t height, const ColorT& color) {
    // The size is checked here as well as in FromPixels because the pixel vector is allocated
    // before that call.
    if (width <= 0 || height <= 0 || static_cast<std::size_t>(width) * static_cast<std::size_t>(height) > kMaxPixels)
        ORYX_RAISE(RuntimeError, "", "Oryx::LBitmap::CreateFilledBitmap");
    return FromPixels(width, height, std::vector<std::uint32_t>(static_cast<std::size_t>(width) * height, color.Pack()));
}

RCPtr<LBitmap> LBitmap::CreateGradientFilledBitmap(std::int32_t, std::int32_t, const LColorizer*, float) {
    ORYX_RAISE(DomainError, "", "Oryx::LBitmap::CreateGradientFilledBitmap");
}

RCPtr<LBitmap> LBitmap::BuildPartBitmap(const LBitmap* image, const LColorizer* colorizer, float alphaFactor,
                                        std::int32_t width, std::int32_t height, const LBitmap* mask) {
    // Without an image the colorizer must be given, since CreateColorizedBitmap raises a runtime
    // error on null.
    if (image == nullptr)
        return CreateColorizedBitmap(colorizer, alphaFactor, width, height);
    // Working on a clone keeps the given image untouched; without a colorizer the result is an
    // untinted copy.
    RCPtr<LBitmap> copy = image->Clone();
    if (colorizer != nullptr)
        ApplyColorizer(copy.Get(), colorizer, alphaFactor, mask);
    return copy;
}

} // namespace Oryx
