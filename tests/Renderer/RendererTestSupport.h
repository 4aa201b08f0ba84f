#pragma once
// Off-screen frames of the raster renderer and small bitmaps for the tests.
#include "Renderer/Gdi/GDIRenderer.h"
#include "Utilities/Graphics/Bitmap.h"
#include "Utilities/Graphics/Font.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace Oryx::render_test {

// Message text of a framework exception raised by `body`, "" when none.
template <class E, class F> std::string ErrorOf(F&& body) {
    try {
        body();
    } catch (const E& error) {
        return error.what();
    }
    return "";
}

// The text without its " : <source> : Line N" tail.
inline std::string WithoutSite(const std::string& text) {
    const std::size_t line = text.rfind(" : Line ");
    if (line == std::string::npos)
        return text;
    const std::size_t source = text.rfind(" : ", line - 1);
    return text.substr(0, source);
}

// A renderer with an off-screen frame of the given size, begun.
struct Frame {
    RCPtr<LGDIRenderer> renderer{new LGDIRenderer()};
    RCPtr<LGDIRenderContextInfo> context;

    Frame(std::int32_t width, std::int32_t height) : context(LGDIRenderContextInfo::CreateOffscreen(width, height)) {
        renderer->BeginFrame(context);
    }
    std::uint32_t Pixel(std::int32_t x, std::int32_t y) const { return context->ReadPixel(x, y); }
};

// A bitmap whose pixels are given by f(x, y).
template <class F> RCPtr<LBitmap> MakeBitmap(std::int32_t width, std::int32_t height, F&& f) {
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * height);
    for (std::int32_t y = 0; y < height; ++y)
        for (std::int32_t x = 0; x < width; ++x)
            pixels[static_cast<std::size_t>(y) * width + x] = f(x, y);
    return LBitmap::FromPixels(width, height, std::move(pixels));
}

} // namespace Oryx::render_test
