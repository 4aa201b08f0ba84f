// LVisualPart: drawing through the renderer, and the pixels of its bitmap.
#include "ControlBase/VisualPart.h"

#include "Renderer/Renderer.h"
#include "Utilities/Graphics/Bitmap.h"
#include "Utilities/Storage/Exception.h"

#include <cmath>

namespace Oryx {

// Loading a bitmap makes its size the part's natural size; passing null drops the bitmap and its
// reference but keeps m_hasImage and the size, so an image part then draws nothing.
void LVisualPart::SetBitmap(const LBitmap* bitmap) {
    m_bitmap = bitmap;
    m_bitmapReference = bitmap != nullptr ? static_cast<const LRefCountedObject*>(bitmap) : nullptr;
    if (m_bitmap) {
        m_hasImage = true;
        m_width = m_bitmap->GetWidth();
        m_height = m_bitmap->GetHeight();
    }
}

void LVisualPart::Draw(LRenderer& renderer, double width, double height) const {
    const float w = static_cast<float>(std::round(width));
    const float h = static_cast<float>(std::round(height));
    if (m_hasImage) {
        // A part cut out of an image draws once its bitmap is loaded.
        if (m_bitmap)
            renderer.DrawBitmap(*m_bitmap, RectT<float>{0.0f, 0.0f, w, h}, m_resizeType);
        return;
    }
    if (!m_colorizer)
        ORYX_RAISE(RuntimeError, "", "Oryx::LVisualPart::Draw");
    ColorT color = m_colorizer->color;
    color.alpha *= m_alphaFactor;
    // A NaN alpha is skipped too, since the comparison is false.
    if (!(color.alpha > 0.0f))
        return;
    if (m_resizeType == Center) {
        // Example: a part 10 wide in a 30-wide rectangle starts at 10; in a 5-wide one at (5 - 10)
        // / 2 = -2, as integer division truncates toward zero.
        const auto left = static_cast<float>((static_cast<std::int64_t>(w) - m_width) / 2);
        const auto top = static_cast<float>((static_cast<std::int64_t>(h) - m_height) / 2);
        renderer.FillRect(RectT<float>{left, top, static_cast<float>(m_width), static_cast<float>(m_height)}, color);
        return;
    }
    renderer.FillRect(RectT<float>{0.0f, 0.0f, w, h}, color);
}

// Coordinates are relative to the bitmap's source rectangle within its image, whose pixels are
// stored row by row; a point outside either gives 0x00FFFFFF.
std::uint32_t LVisualPart::ReadBitmapPixel(std::int32_t x, std::int32_t y) const {
    if (!m_bitmap || x < 0 || y < 0 || x >= m_bitmap->GetWidth() || y >= m_bitmap->GetHeight())
        return 0x00FFFFFFu;
    const RectT<std::int32_t>& source = m_bitmap->GetSourceRect();
    const LImagePixels& image = m_bitmap->GetImage();
    const std::int64_t px = static_cast<std::int64_t>(source.x) + x;
    const std::int64_t py = static_cast<std::int64_t>(source.y) + y;
    if (px < 0 || py < 0 || px >= image.width || py >= image.height)
        return 0x00FFFFFFu;
    return image.pixels[static_cast<std::size_t>(py * image.width + px)];
}

} // namespace Oryx
