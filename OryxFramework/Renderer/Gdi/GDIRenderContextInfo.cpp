/*
 * Builds the raster renderer's render contexts, either over a window's pixel memory or over a new
 * off-screen surface, with a canvas only when the surface was obtained. Pixel reads and PNG writes
 * flush the canvas first, so drawing still queued in it reaches the surface before it is read.
 */
#include "Renderer/Gdi/GDIRenderContextInfo.h"

#include "Platform/Graphics.h"
#include "Utilities/Storage/Exception.h"

namespace Oryx {

RCPtr<LGDIRenderContextInfo> LGDIRenderContextInfo::CreateForWindow(const LWindowSurface& window) {
    RCPtr<LGDIRenderContextInfo> context(new LGDIRenderContextInfo());
    context->m_surface = Platform::Surface::Wrap(window.pixels, window.width, window.height, window.stride);
    // When Wrap yields no surface there is no canvas, so HasGraphics is false and the renderer's
    // CreateRenderContext returns E_FAIL.
    if (context->m_surface)
        context->m_canvas = std::make_unique<Platform::Canvas>(*context->m_surface);
    // A zero or negative resolution falls back to 96, which makes the renderer's font scale 96 /
    // 96 = 1.
    context->m_dpiX = window.dpiX > 0.0f ? window.dpiX : 96.0f;
    return context;
}

RCPtr<LGDIRenderContextInfo> LGDIRenderContextInfo::CreateOffscreen(std::int32_t width, std::int32_t height) {
    RCPtr<LGDIRenderContextInfo> context(new LGDIRenderContextInfo());
    // Off-screen contexts keep the default resolution of 96.
    context->m_surface = Platform::Surface::Create(width, height);
    if (context->m_surface)
        context->m_canvas = std::make_unique<Platform::Canvas>(*context->m_surface);
    return context;
}

LGDIRenderContextInfo::~LGDIRenderContextInfo() {
    // The canvas draws on the surface: it goes first.
    m_canvas.reset();
    m_surface.reset();
}

Platform::Canvas& LGDIRenderContextInfo::GetGraphics() const {
    if (!m_canvas)
        ORYX_RAISE_NULL("", "Oryx::LGDIRenderContextInfo::GetGraphics");
    return *m_canvas;
}

std::uint32_t LGDIRenderContextInfo::ReadPixel(std::int32_t x, std::int32_t y) const {
    if (!m_surface)
        return 0;
    // Flushing makes drawing still queued in the canvas visible in the pixel read.
    if (m_canvas)
        m_canvas->Flush();
    return m_surface->ReadPixel(x, y);
}

bool LGDIRenderContextInfo::WritePng(const std::string& path) const {
    if (!m_surface)
        return false;
    if (m_canvas)
        m_canvas->Flush();
    return m_surface->WritePng(path);
}

} // namespace Oryx
