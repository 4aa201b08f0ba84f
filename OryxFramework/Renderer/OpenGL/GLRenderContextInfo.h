#pragma once
// The OpenGL renderer's render context: the colour buffer a frame draws
// into (an off-screen buffer, or a window's), its size, and its pixels read
// back after a frame.
#include "Renderer/RenderContextInfo.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Oryx {

namespace Platform {
class GLSurface;
} // namespace Platform

class LGLRenderContextInfo : public LRenderContextInfo {
public:
    LGLRenderContextInfo(std::unique_ptr<Platform::GLSurface> surface, const LWindowSurface& window);
    ~LGLRenderContextInfo() override;

    Platform::GLSurface* GetSurface() const noexcept { return m_surface.get(); }
    std::int32_t GetWidth() const noexcept;
    std::int32_t GetHeight() const noexcept;
    const LWindowSurface& GetWindow() const noexcept { return m_window; }

    // The frame's pixels as 0xAARRGGBB, top row first, as read at the end
    // of the last frame; 0 outside.
    std::uint32_t ReadPixel(std::int32_t x, std::int32_t y) const;
    const std::vector<std::uint32_t>& GetPixels() const noexcept { return m_pixels; }
    // Writes the last frame as a PNG file.
    bool WritePng(const std::string& path) const;

    // Called by the renderer with the context current, before it is released.
    void CapturePixels();

private:
    std::unique_ptr<Platform::GLSurface> m_surface;
    LWindowSurface m_window;
    std::vector<std::uint32_t> m_pixels;
};

} // namespace Oryx
