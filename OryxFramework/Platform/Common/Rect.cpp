// Rectangle arithmetic of the window layer (no system calls).
#include "Platform/Window.h"

#include <algorithm>

namespace Oryx::Platform {

// Empty rectangles are ignored. Example: {0,0,10,10} and {5,5,10,10} give right = bottom = 15, so
// the result is {0,0,15,15}.
Rect UnionRect(const Rect& a, const Rect& b) noexcept {
    if (a.IsEmpty())
        return b.IsEmpty() ? Rect{} : b;
    if (b.IsEmpty())
        return a;
    const int left = std::min(a.x, b.x);
    const int top = std::min(a.y, b.y);
    const int right = std::max(a.x + a.width, b.x + b.width);
    const int bottom = std::max(a.y + a.height, b.y + b.height);
    return Rect{left, top, right - left, bottom - top};
}

// Edges are exclusive. {0,0,10,10} and {10,0,5,5} give left = right = 10, so the result is empty.
Rect IntersectRect(const Rect& a, const Rect& b) noexcept {
    const int left = std::max(a.x, b.x);
    const int top = std::max(a.y, b.y);
    const int right = std::min(a.x + a.width, b.x + b.width);
    const int bottom = std::min(a.y + a.height, b.y + b.height);
    if (right <= left || bottom <= top)
        return Rect{};
    return Rect{left, top, right - left, bottom - top};
}

} // namespace Oryx::Platform
