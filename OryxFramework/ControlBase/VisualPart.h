#pragma once
// The run-time form of a visual part: its bitmap or its colour, natural
// size and resize type. Draws into a rectangle of the renderer's current
// state and reports the colour at a point for hit-testing and text colour.
//
// Thread rule: user-interface thread only.
#include "ControlBase/Colorizer.h"
#include "ControlBase/VisualPartDescriptor.h"
#include "ObjectBase/RefCountedObject.h"
#include "Utilities/Storage/String.h"

#include <cstdint>

namespace Oryx {

class LRenderer;
class LBitmap;

class LVisualPart : public virtual LRefCountedObject {
public:
    enum ResizeType : std::int32_t { Stretch = 0, Tile = 1, Center = 2 };

    explicit LVisualPart(const RCPtr<LVisualPartDescriptor>& descriptor);
    // A part of a given colour and natural size (tests and generated parts).
    LVisualPart(const String& name, std::int32_t width, std::int32_t height, std::int32_t resizeType,
                const RCPtr<LColorizer>& colorizer, float alphaFactor);

    const String& GetName() const noexcept { return m_name; }
    std::int32_t GetWidth() const noexcept { return m_width; }
    std::int32_t GetHeight() const noexcept { return m_height; }
    std::int32_t GetResizeType() const noexcept { return m_resizeType; }
    const RCPtr<LColorizer>& GetColorizer() const noexcept { return m_colorizer; }
    float GetAlphaFactor() const noexcept { return m_alphaFactor; }
    const RCPtr<LVisualPartDescriptor>& GetDescriptor() const noexcept { return m_descriptor; }
    // True for a part cut out of an image.
    bool HasBitmap() const noexcept { return m_hasImage; }
    // The image of a bitmap part, supplied by the renderer that loads it;
    // empty until then.
    const LBitmap* GetBitmap() const noexcept { return m_bitmap; }
    // The part keeps a reference to the bitmap.
    void SetBitmap(const LBitmap* bitmap);

    // Paints the part into (0, 0, width, height) of the renderer's state.
    virtual void Draw(LRenderer& renderer, double width, double height) const;
    // Packed colour at (x, y) with the part drawn at width x height;
    // 0x00FFFFFF outside.
    std::uint32_t GetColorAtPoint(double x, double y, double width, double height) const;

private:
    // The colour at a point of the natural-size part.
    std::uint32_t ReadNatural(std::int32_t x, std::int32_t y) const;
    // A pixel of the bitmap (0x00FFFFFF outside or while none is loaded).
    std::uint32_t ReadBitmapPixel(std::int32_t x, std::int32_t y) const;

    String m_name;
    RCPtr<LVisualPartDescriptor> m_descriptor;
    // The bitmap and the reference that keeps it.
    const LBitmap* m_bitmap = nullptr;
    ConstRCPtr<LRefCountedObject> m_bitmapReference;
    bool m_hasImage = false;
    std::int32_t m_width = 0;
    std::int32_t m_height = 0;
    std::int32_t m_resizeType = Stretch;
    RCPtr<LColorizer> m_colorizer;
    float m_alphaFactor = 1.0f;
};

} // namespace Oryx
