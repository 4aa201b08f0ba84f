#pragma once
// A point or an offset (x, y).
namespace Oryx {

template <class T> struct PointT {
    T x{};
    T y{};

    friend constexpr bool operator==(const PointT&, const PointT&) = default;
};

} // namespace Oryx
