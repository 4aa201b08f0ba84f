#pragma once
// Shapes the renderers draw and cache: a polyline (a list of points) and a
// list of coloured rectangles. Each object has a unique handle, the key under
// which renderers keep what they build from it (paths, display lists); a
// change of the points gives the object a new handle so nothing stale is drawn.
#include "ObjectBase/RefCountedObject.h"
#include "Utilities/Graphics/Color.h"
#include "Utilities/Graphics/Point.h"
#include "Utilities/Graphics/Rect.h"

#include <atomic>
#include <cstdint>
#include <utility>
#include <vector>

namespace Oryx {

// Process-wide handle counter of drawable shapes and bitmaps; never 0.
inline std::uint64_t NextGraphicsHandle() noexcept {
    static std::atomic<std::uint64_t> counter{0};
    return counter.fetch_add(1, std::memory_order_relaxed) + 1;
}

template <class T> class PolylineT : public virtual LRefCountedObject {
public:
    PolylineT() = default;
    explicit PolylineT(std::vector<PointT<T>> points) : m_points(std::move(points)) {}

    const std::vector<PointT<T>>& GetPoints() const noexcept { return m_points; }
    void SetPoints(std::vector<PointT<T>> points) {
        m_points = std::move(points);
        m_handle = NextGraphicsHandle();
    }
    // Drawn scaled by these factors.
    T GetScaleX() const noexcept { return m_scaleX; }
    T GetScaleY() const noexcept { return m_scaleY; }
    void SetScale(T x, T y) noexcept {
        m_scaleX = x;
        m_scaleY = y;
    }
    std::uint64_t GetHandle() const noexcept { return m_handle; }

private:
    std::vector<PointT<T>> m_points;
    T m_scaleX = T(1);
    T m_scaleY = T(1);
    std::uint64_t m_handle = NextGraphicsHandle();
};

template <class T> struct ColorRectT {
    RectT<T> rect;
    ColorT color;
};

template <class T> class ColorRectListT : public virtual LRefCountedObject {
public:
    ColorRectListT() = default;
    explicit ColorRectListT(std::vector<ColorRectT<T>> rects) : m_rects(std::move(rects)) {}

    const std::vector<ColorRectT<T>>& GetRects() const noexcept { return m_rects; }
    void SetRects(std::vector<ColorRectT<T>> rects) {
        m_rects = std::move(rects);
        m_handle = NextGraphicsHandle();
    }
    T GetScaleX() const noexcept { return m_scaleX; }
    T GetScaleY() const noexcept { return m_scaleY; }
    void SetScale(T x, T y) noexcept {
        m_scaleX = x;
        m_scaleY = y;
    }
    std::uint64_t GetHandle() const noexcept { return m_handle; }

private:
    std::vector<ColorRectT<T>> m_rects;
    T m_scaleX = T(1);
    T m_scaleY = T(1);
    std::uint64_t m_handle = NextGraphicsHandle();
};

} // namespace Oryx
