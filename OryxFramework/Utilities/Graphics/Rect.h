#pragma once
// Rectangles given by their origin and size (x, y, width, height).
namespace Oryx {

template <class T> struct RectT {
    T x{};
    T y{};
    T width{};
    T height{};

    constexpr T Right() const noexcept { return x + width; }
    constexpr T Bottom() const noexcept { return y + height; }
    constexpr bool IsEmpty() const noexcept { return !(width > T{}) || !(height > T{}); }
    constexpr bool Contains(T px, T py) const noexcept {
        return px >= x && py >= y && px < x + width && py < y + height;
    }

    friend constexpr bool operator==(const RectT&, const RectT&) = default;
};

} // namespace Oryx
