#include "Renderer/OpenGL/GLRenderContextInfo.h"

#include "Platform/GLContext.h"
#include "Platform/Graphics.h"

#include <cstring>

namespace Oryx {

LGLRenderContextInfo::LGLRenderContextInfo(std::unique_ptr<Platform::GLSurface> surface, const LWindowSurface& window)
    : m_surface(std::move(surface)), m_window(window) {}

LGLRenderContextInfo::~LGLRenderContextInfo() = default;

std::int32_t LGLRenderContextInfo::GetWidth() const noexcept {
    return m_surface ? m_surface->GetWidth() : 0;
}

std::int32_t LGLRenderContextInfo::GetHeight() const noexcept {
    return m_surface ? m_surface->GetHeight() : 0;
}

void LGLRenderContextInfo::CapturePixels() {
    Platform::GLReadPixels(GetWidth(), GetHeight(), m_pixels);
    // A window with pixel memory of its own gets the frame copied in.
    if (m_window.pixels != nullptr && m_window.width == GetWidth() && m_window.height == GetHeight()) {
        for (std::int32_t y = 0; y < GetHeight(); ++y)
            std::memcpy(static_cast<char*>(m_window.pixels) + static_cast<std::size_t>(y) * m_window.stride,
                        m_pixels.data() + static_cast<std::size_t>(y) * GetWidth(),
                        static_cast<std::size_t>(GetWidth()) * 4);
    }
}

std::uint32_t LGLRenderContextInfo::ReadPixel(std::int32_t x, std::int32_t y) const {
    if (x < 0 || y < 0 || x >= GetWidth() || y >= GetHeight() || m_pixels.empty())
        return 0;
    return m_pixels[static_cast<std::size_t>(y) * GetWidth() + x];
}

bool LGLRenderContextInfo::WritePng(const std::string& path) const {
    if (m_pixels.empty())
        return false;
    std::unique_ptr<Platform::Surface> image =
        Platform::Surface::FromPixels(m_pixels.data(), GetWidth(), GetHeight(), GetWidth());
    return image && image->WritePng(path);
}

} // namespace Oryx
