#pragma once
// The raster renderer's render context: a canvas over a window's pixel memory
// or over an off-screen image, and the last drawing failure seen in a frame.
#include "Renderer/RenderContextInfo.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Oryx {

namespace Platform {
class Canvas;
class Surface;
} // namespace Platform

class LGDIRenderContextInfo : public LRenderContextInfo {
public:
    // Over a window's surface (the memory stays the window's).
    static RCPtr<LGDIRenderContextInfo> CreateForWindow(const LWindowSurface& window);
    // Over a new transparent image of this size (tests, screenshots, benchmarks).
    static RCPtr<LGDIRenderContextInfo> CreateOffscreen(std::int32_t width, std::int32_t height);
    // Without a surface: drawing through it raises the null-pointer error.
    LGDIRenderContextInfo() = default;
    ~LGDIRenderContextInfo() override;

    // The canvas; a runtime (null pointer) error when there is none.
    Platform::Canvas& GetGraphics() const;
    bool HasGraphics() const noexcept { return m_canvas != nullptr; }
    Platform::Surface* GetSurface() const noexcept { return m_surface.get(); }
    float GetDpiX() const noexcept { return m_dpiX; }

    // The pixel at (x, y) as 0xAARRGGBB (not premultiplied); 0 outside.
    std::uint32_t ReadPixel(std::int32_t x, std::int32_t y) const;
    // Writes the surface as a PNG file.
    bool WritePng(const std::string& path) const;

    // Drawing failures are recorded, not raised: the last one.
    std::int32_t GetLastStatus() const noexcept { return m_lastStatus; }
    void SetLastStatus(std::int32_t status) noexcept { m_lastStatus = status; }

private:
    std::unique_ptr<Platform::Surface> m_surface;
    std::unique_ptr<Platform::Canvas> m_canvas;
    float m_dpiX = 96.0f;
    std::int32_t m_lastStatus = 0;
};

} // namespace Oryx
