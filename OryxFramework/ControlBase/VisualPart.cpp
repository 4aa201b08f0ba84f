// LVisualPart: natural size and the colour at a point (the drawing is in
// VisualPartDraw.cpp).
#include "ControlBase/VisualPart.h"

#include "Utilities/Graphics/Bitmap.h"
#include "Utilities/Storage/Exception.h"

#include <algorithm>
#include <cmath>

namespace Oryx {

namespace {

constexpr std::uint32_t kTransparent = 0x00FFFFFFu;
constexpr double kSameSize = 1.1920929e-6;

} // namespace

// A null descriptor leaves a part of size 0, Stretch and no colorizer; otherwise the alpha factor
// comes from the descriptor's colorizerAlpha.
LVisualPart::LVisualPart(const RCPtr<LVisualPartDescriptor>& descriptor) : m_descriptor(descriptor) {
    if (!descriptor)
        return;
    m_name = descriptor->name;
    m_hasImage = descriptor->image.IsSet();
    m_width = descriptor->width;
    m_height = descriptor->height;
    m_resizeType = descriptor->resizeType;
    m_colorizer = descriptor->colorizer;
    m_alphaFactor = descriptor->colorizerAlpha;
}

LVisualPart::LVisualPart(const String& name, std::int32_t width, std::int32_t height, std::int32_t resizeType,
                         const RCPtr<LColorizer>& colorizer, float alphaFactor)
    : m_name(name), m_width(width), m_height(height), m_resizeType(resizeType), m_colorizer(colorizer),
      m_alphaFactor(alphaFactor) {}

std::uint32_t LVisualPart::GetColorAtPoint(double x, double y, double width, double height) const {
    const double pw = m_width;
    const double ph = m_height;
    // When the drawn size equals the natural size, the point is rounded and read directly,
    // skipping the bounds test and the resize mapping below.
    if (std::fabs(width - pw) < kSameSize && std::fabs(height - ph) < kSameSize)
        return ReadNatural(static_cast<std::int32_t>(std::round(x)), static_cast<std::int32_t>(std::round(y)));
    if (!(x >= 0.0 && y >= 0.0 && x < width && y < height))
        return kTransparent;
    double mx = 0.0;
    double my = 0.0;
    switch (m_resizeType) {
    case Tile: {
        const auto tw = static_cast<std::int64_t>(std::round(pw));
        const auto th = static_cast<std::int64_t>(std::round(ph));
        if (tw <= 0 || th <= 0)
            return kTransparent;
        // Tile example: a tile 10 wide drawn 40 wide maps x = 23.4 to 23 % 10 = 3; negative points
        // were already rejected above.
        mx = static_cast<double>(static_cast<std::int64_t>(std::round(x)) % tw);
        my = static_cast<double>(static_cast<std::int64_t>(std::round(y)) % th);
        break;
    }
    case Center:
        // Center example: a part 10 wide drawn 30 wide occupies 10..20, so x = 15 maps to 5 and x
        // = 5 falls outside.
        mx = x - (width - pw) / 2.0;
        my = y - (height - ph) / 2.0;
        if (!(mx >= 0.0 && my >= 0.0 && mx < pw && my < ph))
            return kTransparent;
        break;
    case Stretch: {
        mx = x * pw / width;
        my = y * ph / height;
        // Enlarged example: natural width 10 drawn 40 wide, x = 6 gives mx = 1.5, x0 = 1 and x1 =
        // ceil(7 × 10 / 40) = 2, so only source column 1 is read; the max() keeps at least one
        // pixel in each direction.
        if (width >= pw && height >= ph && m_hasImage) {
            // Enlarged: average the source pixels the point covers (a box
            // filter over the source cell of this destination pixel).
            const auto x0 = static_cast<std::int32_t>(std::floor(mx));
            const auto y0 = static_cast<std::int32_t>(std::floor(my));
            const auto x1 = std::min(static_cast<std::int32_t>(std::ceil((x + 1.0) * pw / width)), m_width);
            const auto y1 = std::min(static_cast<std::int32_t>(std::ceil((y + 1.0) * ph / height)), m_height);
            std::uint64_t sums[4] = {0, 0, 0, 0};
            std::uint32_t count = 0;
            for (std::int32_t py = y0; py < std::max(y1, y0 + 1); ++py) {
                for (std::int32_t px = x0; px < std::max(x1, x0 + 1); ++px) {
                    const std::uint32_t pixel = ReadNatural(px, py);
                    for (int channel = 0; channel < 4; ++channel)
                        sums[channel] += (pixel >> (channel * 8)) & 0xFFu;
                    ++count;
                }
            }
            std::uint32_t result = 0;
            for (int channel = 0; channel < 4; ++channel)
                result |= static_cast<std::uint32_t>((sums[channel] + count / 2) / count) << (channel * 8);
            return result;
        }
        // When shrunk, or for a colour part, the source pixel at or below the mapped point is
        // taken.
        mx = std::trunc(mx);
        my = std::trunc(my);
        break;
    }
    default:
        // Raised for a resize type other than Stretch, Tile and Center.
        ORYX_RAISE(RuntimeError, "", "Oryx::LVisualPart::GetColorAtPoint");
    }
    return ReadNatural(static_cast<std::int32_t>(mx), static_cast<std::int32_t>(my));
}

// Bitmap parts read their pixel; colour parts give the colorizer's single colour with alpha scaled
// by the alpha factor, whatever the point; a missing colorizer or a gradient raises.
std::uint32_t LVisualPart::ReadNatural(std::int32_t x, std::int32_t y) const {
    if (m_hasImage)
        return ReadBitmapPixel(x, y);
    if (!m_colorizer)
        ORYX_RAISE(RuntimeError, "", "Oryx::LVisualPart::GetColorAtPoint");
    if (m_colorizer->type == LColorizer::LinearGradient)
        ORYX_RAISE(RuntimeError, "", "Oryx::LVisualPart::GetColorAtPoint");
    if (m_colorizer->type == LColorizer::RadialGradient)
        ORYX_RAISE(RuntimeError, "", "Oryx::LVisualPart::GetColorAtPoint");
    ColorT color = m_colorizer->color;
    color.alpha *= m_alphaFactor;
    return color.Pack();
}

} // namespace Oryx
