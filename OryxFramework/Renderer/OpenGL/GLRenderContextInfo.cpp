/*
 * Holds an OpenGL colour buffer together with the window description it was made for, and works
 * out the frame's logical size from the two. Read-back starts on for an off-screen buffer and off
 * for a window's. CapturePixels copies the buffer into m_pixels and, off-screen, into a window's
 * own pixel memory; ReadPixel and WritePng work only from that copy, so they return 0 or false
 * until a capture of the buffer's current size exists.
 */
#include "Renderer/OpenGL/GLRenderContextInfo.h"

#include "Platform/GLContext.h"
#include "Platform/Graphics.h"

#include <algorithm>
#include <cstring>

namespace Oryx {

LGLRenderContextInfo::LGLRenderContextInfo(std::unique_ptr<Platform::GLSurface> surface, const LWindowSurface& window)
    : m_surface(std::move(surface)), m_window(window), m_readBack(!PresentsOnWindow()) {}

LGLRenderContextInfo::~LGLRenderContextInfo() = default;

bool LGLRenderContextInfo::PresentsOnWindow() const noexcept {
    return m_surface && m_surface->IsWindow();
}

std::int32_t LGLRenderContextInfo::GetScale() const noexcept {
    // Without a window buffer or a window width the scale is 1.
    if (!PresentsOnWindow() || m_window.width <= 0)
        return 1;
    // Integer division: a 2560-wide buffer for a 1280-wide window gives 2; the maximum keeps a
    // buffer narrower than its window at 1.
    return std::max(1, m_surface->GetWidth() / m_window.width);
}

std::int32_t LGLRenderContextInfo::GetWidth() const noexcept {
    return m_surface ? m_surface->GetWidth() / GetScale() : 0;
}

std::int32_t LGLRenderContextInfo::GetHeight() const noexcept {
    return m_surface ? m_surface->GetHeight() / GetScale() : 0;
}

void LGLRenderContextInfo::CapturePixels() {
    if (!m_readBack)
        return;
    // The read covers the whole buffer, so on a scaled window the copy holds physical pixels, not
    // logical ones.
    Platform::GLReadPixels(m_surface->GetWidth(), m_surface->GetHeight(), m_pixels);
    if (PresentsOnWindow())
        return;
    // A window with pixel memory of its own gets the frame copied in.
    if (m_window.pixels != nullptr && m_window.width == GetWidth() && m_window.height == GetHeight()) {
        // Rows are copied one at a time because the window's stride can differ from the frame's
        // width × 4 bytes.
        for (std::int32_t y = 0; y < GetHeight(); ++y)
            std::memcpy(static_cast<char*>(m_window.pixels) + static_cast<std::size_t>(y) * m_window.stride,
                        m_pixels.data() + static_cast<std::size_t>(y) * GetWidth(),
                        static_cast<std::size_t>(GetWidth()) * 4);
    }
}

std::uint32_t LGLRenderContextInfo::ReadPixel(std::int32_t x, std::int32_t y) const {
    const std::int32_t width = m_surface ? m_surface->GetWidth() : 0;
    const std::int32_t height = m_surface ? m_surface->GetHeight() : 0;
    // The size check also returns 0 before the first capture and after the buffer changes size.
    if (x < 0 || y < 0 || x >= width || y >= height ||
        m_pixels.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height))
        return 0;
    // Coordinates index the buffer's physical pixels, not the logical size GetWidth reports.
    return m_pixels[static_cast<std::size_t>(y) * width + x];
}

bool LGLRenderContextInfo::WritePng(const std::string& path) const {
    const std::int32_t width = m_surface ? m_surface->GetWidth() : 0;
    const std::int32_t height = m_surface ? m_surface->GetHeight() : 0;
    if (m_pixels.empty() || m_pixels.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height))
        return false;
    std::unique_ptr<Platform::Surface> image = Platform::Surface::FromPixels(m_pixels.data(), width, height, width);
    return image && image->WritePng(path);
}

} // namespace Oryx
