#pragma once
// A stencil: a size and a rectangle inside it. Renderers store it and carry
// it through their state stack.
#include "ObjectBase/RefCountedObject.h"
#include "Utilities/Graphics/Rect.h"

#include <cstdint>

namespace Oryx {

class LStencil : public virtual LRefCountedObject {
public:
    LStencil(std::int32_t width, std::int32_t height) noexcept
        : m_width(width), m_height(height), m_rect{0, 0, width, height} {}

    std::int32_t GetWidth() const noexcept { return m_width; }
    std::int32_t GetHeight() const noexcept { return m_height; }
    const RectT<std::int32_t>& GetRect() const noexcept { return m_rect; }
    void SetRect(const RectT<std::int32_t>& rect) noexcept { m_rect = rect; }

private:
    std::int32_t m_width;
    std::int32_t m_height;
    RectT<std::int32_t> m_rect;
};

} // namespace Oryx
