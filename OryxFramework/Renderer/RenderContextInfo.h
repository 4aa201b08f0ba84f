#pragma once
// What a renderer paints into during one frame.
#include "ObjectBase/RefCountedObject.h"

#include <cstdint>

namespace Oryx {

// The drawing surface of a window as the shell hands it to a renderer: its
// pixel memory (32-bit pixels 0xXXRRGGBB in native byte order, rows of
// `stride` bytes, owned by the window and valid until the window changes it),
// its resolution, and the platform window (a Platform::Window) for renderers
// that draw on the window itself.
struct LWindowSurface {
    void* pixels = nullptr;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t stride = 0;
    float dpiX = 96.0f;
    float dpiY = 96.0f;
    void* nativeWindow = nullptr;
};

// A render context: created by a renderer for a window or an off-screen
// image, handed to BeginFrame for each frame.
class LRenderContextInfo : public virtual LRefCountedObject {
public:
    // Whether the renderer shows each frame on the window itself at
    // EndFrame: the window's pixel memory is then not drawn into, and each
    // frame paints the whole window (a presented back buffer need not keep
    // the previous frame).
    virtual bool PresentsOnWindow() const noexcept { return false; }
};

} // namespace Oryx
