#pragma once
// The OpenGL renderer's render context: the colour buffer a frame draws
// into (an off-screen buffer, or a window's), its size, and, off-screen, its
// pixels read back after a frame.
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

    bool PresentsOnWindow() const noexcept override;

    Platform::GLSurface* GetSurface() const noexcept { return m_surface.get(); }
    // The frame's size in logical pixels (the colour buffer's divided by the scale).
    std::int32_t GetWidth() const noexcept;
    std::int32_t GetHeight() const noexcept;
    // Physical pixels per logical pixel: a window drawn at a scale of N has
    // N times as many in each direction; 1 off-screen.
    std::int32_t GetScale() const noexcept;
    const LWindowSurface& GetWindow() const noexcept { return m_window; }

    // The frame's pixels as 0xAARRGGBB, top row first, as read at the end
    // of the last frame; 0 outside.
    std::uint32_t ReadPixel(std::int32_t x, std::int32_t y) const;
    const std::vector<std::uint32_t>& GetPixels() const noexcept { return m_pixels; }
    // Writes the last frame as a PNG file.
    bool WritePng(const std::string& path) const;

    // Whether EndFrame reads the frame back (off-screen: on unless turned
    // off; on a window: off unless turned on, for tests).
    bool GetReadBack() const noexcept { return m_readBack; }
    void SetReadBack(bool readBack) noexcept { m_readBack = readBack; }

    // Called by the renderer with the context current, before it is released.
    void CapturePixels();

private:
    std::unique_ptr<Platform::GLSurface> m_surface;
    LWindowSurface m_window;
    std::vector<std::uint32_t> m_pixels;
    bool m_readBack;
};

} // namespace Oryx
