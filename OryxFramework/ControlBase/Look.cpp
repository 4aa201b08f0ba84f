// LLook: rectangles of the parts, the client area and the text box for the
// control's size, and the colour at a point (the drawing is in LookDraw.cpp).
#include "ControlBase/Look.h"

#include <algorithm>
#include <cmath>

namespace Oryx {

namespace {

// Only a part under the point can give its colour (a part drawn at its
// natural size would otherwise answer for any point).
bool PartContains(const RectT<long>& rect, double x, double y) {
    // The containment test is half-open, so a rectangle at 0,0 of size 10 contains 9.9 but not 10.
    return x >= static_cast<double>(rect.x) && y >= static_cast<double>(rect.y) &&
           x < static_cast<double>(rect.x + rect.width) && y < static_cast<double>(rect.y + rect.height);
}

// A null descriptor yields an empty part, which keeps indexes aligned with nonClientParts.
RCPtr<LVisualPart> MakePart(const RCPtr<LVisualPartDescriptor>& descriptor) {
    return descriptor ? RCPtr<LVisualPart>(new LVisualPart(descriptor)) : RCPtr<LVisualPart>();
}

} // namespace

// m_partRects is sized to m_parts so SetSize can fill them in parallel by index. A null descriptor
// leaves the look with no parts.
LLook::LLook(const RCPtr<LLookDescriptor>& descriptor) : m_descriptor(descriptor) {
    if (!descriptor)
        return;
    if (descriptor->clientPart)
        m_clientPart = MakePart(descriptor->clientPart->part);
    m_textPart = MakePart(descriptor->textForegroundPart);
    for (const RCPtr<LDockedPart>& docked : descriptor->nonClientParts)
        m_parts.push_back(docked ? MakePart(docked->part) : RCPtr<LVisualPart>());
    m_partRects.resize(m_parts.size());
}

// Anchored left and top are offsets from 0, and anchored right and bottom are offsets from width
// and height. An unanchored edge comes from the opposite edge plus the part's fixed or natural
// extent. With width 100, only Right anchored, right -4 and natural width 10, the part spans 86 to
// 96. The arithmetic runs in 64 bits so the offsets cannot overflow.
RectT<long> LLook::PlacePart(const LDockedPart& docked, std::int32_t naturalWidth, std::int32_t naturalHeight,
                             std::int32_t width, std::int32_t height) {
    const std::int32_t f = docked.anchors;
    std::int64_t left = (f & LDockedPart::Left) ? docked.left : 0;
    std::int64_t top = (f & LDockedPart::Top) ? docked.top : 0;
    std::int64_t right = (f & LDockedPart::Right) ? static_cast<std::int64_t>(width) + docked.right : width;
    std::int64_t bottom = (f & LDockedPart::Bottom) ? static_cast<std::int64_t>(height) + docked.bottom : height;
    const std::int64_t w = docked.hasFixedWidth ? docked.width : naturalWidth;
    const std::int64_t h = docked.hasFixedHeight ? docked.height : naturalHeight;
    if (!(f & LDockedPart::Left))
        left = right - w;
    if (!(f & LDockedPart::Top))
        top = bottom - h;
    if (!(f & LDockedPart::Right))
        right = left + w;
    if (!(f & LDockedPart::Bottom))
        bottom = top + h;
    // With neither horizontal edge anchored, the earlier values are replaced by a centred span.
    // Integer division truncates, so width 101 and w 10 give left 45.
    if (!(f & (LDockedPart::Left | LDockedPart::Right))) {
        left = (width - w) / 2;
        right = left + w;
    }
    if (!(f & (LDockedPart::Top | LDockedPart::Bottom))) {
        top = (height - h) / 2;
        bottom = top + h;
    }
    return {static_cast<long>(left), static_cast<long>(top), static_cast<long>(right - left),
            static_cast<long>(bottom - top)};
}

// Without a client part, the client area is the whole control. Otherwise left and top are clamped
// inside the control and right and bottom are offsets from the far edges. Width 50 with left 4 and
// right -4 gives x 4 and width 42. Left 60 gives x 50 and width 0.
RectT<long> LLook::PlaceClient(const LDockedPart* client, std::int32_t width, std::int32_t height) {
    if (client == nullptr)
        return {0, 0, width, height};
    const std::int64_t x = std::clamp<std::int64_t>(client->left, 0, width);
    const std::int64_t y = std::clamp<std::int64_t>(client->top, 0, height);
    const std::int64_t w = std::clamp<std::int64_t>(static_cast<std::int64_t>(width) + client->right - x, 0, width - x);
    const std::int64_t h =
        std::clamp<std::int64_t>(static_cast<std::int64_t>(height) + client->bottom - y, 0, height - y);
    return {static_cast<long>(x), static_cast<long>(y), static_cast<long>(w), static_cast<long>(h)};
}

bool LLook::SetSize(std::int32_t width, std::int32_t height) {
    // An unchanged size returns false and skips recomputing.
    if (width == m_width && height == m_height)
        return false;
    m_width = width;
    m_height = height;
    if (!m_descriptor)
        return true;
    const LLookDescriptor& look = *m_descriptor;
    for (std::size_t i = 0; i < m_parts.size(); ++i) {
        const LDockedPart* docked = look.nonClientParts[static_cast<std::int32_t>(i)].Get();
        const LVisualPart* part = m_parts[i].Get();
        // A missing docked entry gets an empty rectangle, which GetColorAtPoint skips.
        m_partRects[i] = docked ? PlacePart(*docked, part ? part->GetWidth() : 0, part ? part->GetHeight() : 0,
                                            width, height)
                                : RectT<long>{};
    }
    m_clientRect = PlaceClient(look.clientPart.Get(), width, height);
    if (look.hasTextProperties) {
        const float w = static_cast<float>(width);
        const float h = static_cast<float>(height);
        // Each text edge is abs plus rel times the size; the left and top are truncated and the
        // extents rounded. With width 200, left 4+0×w and right -4+1×w give left 4 and width 192.
        const float left = static_cast<float>(look.textLeftAbs) + look.textLeftRel * w;
        const float top = static_cast<float>(look.textTopAbs) + look.textTopRel * h;
        const float boxWidth = (static_cast<float>(look.textRightAbs) + look.textRightRel * w) - left;
        const float boxHeight = (static_cast<float>(look.textBottomAbs) + look.textBottomRel * h) - top;
        m_textBox = {static_cast<long>(std::trunc(left)), static_cast<long>(std::trunc(top)),
                     static_cast<long>(std::round(boxWidth)), static_cast<long>(std::round(boxHeight))};
    } else {
        m_textBox = {};
    }
    return true;
}

// The point is in look coordinates and is passed to each part relative to its rectangle. The
// client part is asked first, then the non-client parts in order. The first colour with a non-zero
// top byte wins, so a transparent answer falls through to the next part.
std::uint32_t LLook::GetColorAtPoint(double x, double y) const {
    if (m_clientPart) {
        const RectT<long>& rect = m_clientRect;
        if (rect.width > 0 && rect.height > 0 && PartContains(rect, x, y)) {
            const std::uint32_t color = m_clientPart->GetColorAtPoint(x - rect.x, y - rect.y, rect.width, rect.height);
            if ((color >> 24) != 0)
                return color;
        }
    }
    for (std::size_t i = 0; i < m_parts.size(); ++i) {
        const RectT<long>& rect = m_partRects[i];
        if (!m_parts[i] || rect.width <= 0 || rect.height <= 0 || !PartContains(rect, x, y))
            continue;
        const std::uint32_t color = m_parts[i]->GetColorAtPoint(x - rect.x, y - rect.y, rect.width, rect.height);
        if ((color >> 24) != 0)
            return color;
    }
    // If no part under the point gives a colour with alpha, the result has a zero top byte, the
    // same answer LControl gives for an empty slot.
    return 0x00FFFFFFu;
}

} // namespace Oryx
