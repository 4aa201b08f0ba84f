// The OpenGL renderer off-screen against the raster renderer: the same
// drawing through both, compared pixel by pixel. Shapes with slanted or
// anti-aliased edges are compared with a stated tolerance (see each test).
#include "Platform/GLContext.h"
#include "Platform/MessageBox.h"
#include "Renderer/OpenGL/GLRenderer.h"
#include "RendererTestSupport.h"

#include <cstdio>
#include <cstdlib>
#include <functional>

namespace Oryx {
namespace {

using render_test::ErrorOf;
using render_test::MakeBitmap;
using render_test::WithoutSite;

constexpr ColorT kWhite{1, 1, 1, 1};

using Drawing = std::function<void(LRenderer&)>;

// The drawing on a white background by both renderers, as 0xAARRGGBB pixels.
struct Pair {
    std::int32_t width;
    std::int32_t height;
    std::vector<std::uint32_t> gl;
    std::vector<std::uint32_t> raster;

    Pair(std::int32_t w, std::int32_t h, const Drawing& draw, const char* png = nullptr) : width(w), height(h) {
        RCPtr<LGLRenderer> glRenderer(new LGLRenderer(nullptr));
        RCPtr<LGLRenderContextInfo> glContext = glRenderer->CreateOffscreenContext(w, h);
        glRenderer->BeginFrame(glContext);
        glRenderer->FillRect({0, 0, float(w), float(h)}, kWhite);
        draw(*glRenderer);
        glRenderer->EndFrame();
        gl = glContext->GetPixels();

        render_test::Frame frame(w, h);
        frame.renderer->FillRect({0, 0, float(w), float(h)}, kWhite);
        draw(*frame.renderer);
        raster.resize(gl.size());
        for (std::int32_t y = 0; y < h; ++y)
            for (std::int32_t x = 0; x < w; ++x)
                raster[std::size_t(y) * w + x] = frame.Pixel(x, y);
        if (const char* dir = std::getenv("ORYX_TEST_PNG_DIR"); dir != nullptr && png != nullptr) {
            glContext->WritePng(std::string(dir) + "/" + png + "_gl.png");
            frame.context->WritePng(std::string(dir) + "/" + png + "_raster.png");
        }
    }

    // Pixels whose red, green or blue differ by more than `tolerance`. Alpha
    // is left out: a window's pixels are xRGB, and OpenGL 1.1 blending
    // writes source-alpha-weighted alpha into the colour buffer.
    int Differences(int tolerance) const {
        int count = 0;
        for (std::size_t i = 0; i < gl.size(); ++i) {
            for (int shift : {0, 8, 16}) {
                const int a = int((gl[i] >> shift) & 0xFF);
                const int b = int((raster[i] >> shift) & 0xFF);
                if (std::abs(a - b) > tolerance) {
                    ++count;
                    break;
                }
            }
        }
        return count;
    }
    // The first few differing pixels, for failure messages.
    std::string Describe(int tolerance) const {
        std::string text;
        int shown = 0;
        char line[96];
        for (std::size_t i = 0; i < gl.size() && shown < 6; ++i) {
            for (int shift : {0, 8, 16}) {
                if (std::abs(int((gl[i] >> shift) & 0xFF) - int((raster[i] >> shift) & 0xFF)) > tolerance) {
                    std::snprintf(line, sizeof line, "(%d,%d) gl %08X raster %08X; ", int(i % width), int(i / width),
                                  gl[i], raster[i]);
                    text += line;
                    ++shown;
                    break;
                }
            }
        }
        return text;
    }
    std::uint32_t Gl(int x, int y) const { return gl[std::size_t(y) * width + x]; }
    std::uint32_t Raster(int x, int y) const { return raster[std::size_t(y) * width + x]; }
};

TEST(GLRenderer, RectanglesMatchTheRasterRenderer) {
    Pair pair(64, 48, [](LRenderer& r) {
        r.FillRect({2, 2, 20, 10}, ColorT{1, 0, 0, 1});
        r.DrawRect({30, 2, 20, 10}, ColorT{0, 0, 1, 1}, 1.0f);
        r.DrawRect({30, 20, 20, 10}, ColorT{0, 0.5f, 0, 1}, 3.0f);
        r.FillAndFrameRect({2, 20, 20, 10}, ColorT{1, 1, 0, 1}, ColorT{0, 0, 0, 1}, 1.0f);
        r.FillRect({4, 34, 30, 10}, ColorT{0, 0, 1, 0.5f});
        ColorRectListT<float> list({{{40, 34, 10, 10}, ColorT{1, 0, 1, 1}}, {{44, 38, 10, 8}, ColorT{0, 1, 1, 1}}});
        r.DrawColorRects(list, {2, 0});
    }, "rects");
    // Colour rounding of the blend only.
    EXPECT_EQ(pair.Differences(2), 0) << pair.Describe(2);
    EXPECT_EQ(pair.Gl(50, 40), 0xFFFF00FFu) << "the first rectangle of the list drawn last";
}

TEST(GLRenderer, TranslateClipAndOpacityMatch) {
    Pair pair(48, 32, [](LRenderer& r) {
        r.PushTranslate({10, 5});
        r.SetClipRect({0, 0, 15, 15});
        r.FillRect({-5, -5, 40, 40}, ColorT{0, 0, 1, 1});
        r.PopState();
        r.SetOpacity(0.5f);
        r.FillRect({30, 20, 10, 10}, ColorT{1, 0, 0, 1});
    });
    EXPECT_EQ(pair.Differences(2), 0) << pair.Describe(2);
    EXPECT_EQ(pair.Gl(10, 5), 0xFF0000FFu);
    EXPECT_EQ(pair.Gl(25, 5), 0xFFFFFFFFu);
}

TEST(GLRenderer, BitmapsInTheThreeResizeModesMatch) {
    // 8 x 4 (power-of-two sizes: the texture holds the pixels unscaled) and a
    // 10 x 4 bitmap (scaled to 16 x 4 for its texture).
    RCPtr<LBitmap> small = MakeBitmap(8, 4, [](int x, int y) {
        return x == 0 ? 0xFFFF0000u : (y == 3 ? 0xFF00FF00u : 0x800000FFu);
    });
    RCPtr<LBitmap> odd = MakeBitmap(10, 4, [](int x, int) { return x == 0 ? 0xFFFF0000u : 0xFF0000FFu; });
    Pair pair(80, 60, [&](LRenderer& r) {
        r.DrawBitmap(*small, {0, 0, 16, 8}, LRenderer::Stretch);
        r.DrawBitmap(*small, {20, 0, 20, 10}, LRenderer::Tile);
        r.DrawBitmap(*small, {45, 0, 30, 30}, LRenderer::Tile);
        r.DrawBitmap(*small, {0, 20, 18, 10}, LRenderer::Center);  // another size than the tile: the raster cache keys by size only
        r.DrawBitmap(*odd, {0, 40, 10, 4}, LRenderer::Center);
        r.DrawBitmap(*odd, {20, 40, 25, 4}, LRenderer::Tile);
    }, "bitmaps");
    EXPECT_EQ(pair.Differences(2), 0) << pair.Describe(2);
    EXPECT_EQ(pair.Gl(1, 7), 0xFFFF0000u);
    EXPECT_EQ(pair.Gl(40, 41), 0xFFFF0000u) << "third tile column starts";
}

// One-colour bitmaps (the skin's filled and colorized parts) are drawn as
// flat fills: the same pixels as the raster renderer's, in every resize
// mode, at half opacity too; a fully transparent one leaves everything.
TEST(GLRenderer, OneColourBitmapsMatchAsFills) {
    RCPtr<LBitmap> solid = MakeBitmap(64, 64, [](int, int) { return 0xFF3070B0u; });
    RCPtr<LBitmap> translucent = MakeBitmap(64, 64, [](int, int) { return 0x80C02040u; });
    RCPtr<LBitmap> clear = MakeBitmap(8, 8, [](int, int) { return 0x00FF0000u; });
    Pair pair(100, 60, [&](LRenderer& r) {
        r.DrawBitmap(*solid, {0, 0, 30, 20}, LRenderer::Stretch);
        r.DrawBitmap(*solid, {32, 0, 66, 20}, LRenderer::Tile);
        r.DrawBitmap(*translucent, {0, 22, 100, 16}, LRenderer::Tile);
        r.DrawBitmap(*translucent, {10, 40, 30, 18}, LRenderer::Center);
        r.PushState();
        r.SetOpacity(0.5f);
        r.DrawBitmap(*solid, {50, 40, 20, 18}, LRenderer::Stretch);
        r.PopState();
        r.DrawBitmap(*clear, {72, 40, 26, 18}, LRenderer::Stretch);
    }, "one_colour");
    EXPECT_EQ(pair.Differences(2), 0) << pair.Describe(2);
    EXPECT_EQ(pair.Gl(80, 50), 0xFFFFFFFFu) << "a transparent bitmap draws nothing";
}

TEST(GLRenderer, LinesAndPolygonsMatchWithinAntiAliasing) {
    PolylineT<float> zigzag({{5, 5}, {25, 5}, {25, 25}, {45, 25}});
    PolylineT<float> box({{50, 5}, {70, 5}, {70, 20}, {50, 20}});
    PolylineT<float> triangle({{5, 35}, {35, 35}, {20, 55}});
    PolylineT<float> segments({{40, 40}, {70, 40}, {40, 50}, {70, 50}});
    Pair pair(80, 60, [&](LRenderer& r) {
        r.DrawLine({5, 2}, {40, 2}, ColorT{0, 0, 0, 1}, 1.0f);
        r.DrawPolyline(zigzag, ColorT{1, 0, 0, 1}, 1.0f);
        r.DrawPolygon(box, ColorT{0, 0, 1, 1}, 1.0f);
        r.FillPolygon(triangle, ColorT{0, 0.5f, 0, 1});
        r.DrawLines(segments, ColorT{0, 0, 0, 1}, 1.0f);
    }, "lines");
    // Axis-aligned lines cover the same pixels; OpenGL lines end half a pixel
    // short of the raster renderer's butt ends (which blend those end pixels
    // half), and the triangle's slanted edges are not anti-aliased.
    // Tolerance: end pixels and slanted edges, well under a tenth of the image.
    EXPECT_LT(pair.Differences(8), 160);
    EXPECT_EQ(pair.Gl(15, 2), 0xFF000000u);
    EXPECT_EQ(pair.Gl(15, 5), 0xFFFF0000u);
    EXPECT_EQ(pair.Gl(25, 15), 0xFFFF0000u);
    EXPECT_EQ(pair.Gl(60, 20), 0xFF0000FFu);
    EXPECT_EQ(pair.Gl(20, 40), pair.Raster(20, 40));
    EXPECT_EQ(pair.Gl(55, 50), 0xFF000000u);
}

TEST(GLRenderer, TexturesAndListsAreBuiltOnce) {
    EXPECT_EQ(LGLRenderer::TextureSizeFor(100), 128);
    EXPECT_EQ(LGLRenderer::TextureSizeFor(12), 16);
    EXPECT_EQ(LGLRenderer::TextureSizeFor(1), 1);
    EXPECT_EQ(LGLRenderer::TextureSizeFor(100000), 16384);
    RCPtr<LGLRenderer> renderer(new LGLRenderer(nullptr));
    RCPtr<LGLRenderContextInfo> context = renderer->CreateOffscreenContext(32, 32);
    RCPtr<LBitmap> bitmap = MakeBitmap(100, 12, [](int, int) { return 0xFF102030u; });
    renderer->BeginFrame(context);
    renderer->DrawBitmap(*bitmap, {0, 0, 100, 12}, 7);  // own size: the type plays no part
    renderer->DrawBitmap(*bitmap, {0, 0, 50, 6}, LRenderer::Stretch);
    renderer->EndFrame();
    EXPECT_EQ(renderer->GetTextureBuildCount(), 1u);
    EXPECT_EQ(context->ReadPixel(5, 5), 0xFF102030u);
    renderer->BeginFrame(context);
    EXPECT_EQ(WithoutSite(ErrorOf<LogicError>([&] { renderer->DrawBitmap(*bitmap, {0, 0, 50, 6}, 3); })),
              "Logic Error : Invalid ResizeType passed to DrawBitmap! : Oryx::LGLRenderer::DrawBitmap");
    renderer->EndFrame();
}

struct BoxLog {
    std::vector<Platform::MessageBoxRequest> boxes;
    static Platform::MessageBoxResult Record(const Platform::MessageBoxRequest& request, void* context) {
        static_cast<BoxLog*>(context)->boxes.push_back(request);
        return Platform::MessageBoxResult::Ok;
    }
};

TEST(GLRenderer, ContextFailuresShowABoxAndRaise) {
    struct Case {
        Platform::GLContextFailure failure;
        const char* message;
    };
    const Case cases[] = {
        {Platform::GLContextFailure::ChoosePixelFormat, "GL_ERROR_MESSAGE_CHOOSE_PIXEL_FORMAT"},
        {Platform::GLContextFailure::SetPixelFormat, "GL_ERROR_MESSAGE_SET_PIXEL_FORMAT"},
        {Platform::GLContextFailure::CreateContext, "GL_ERROR_MESSAGE_CREATE_CONTEXT"},
    };
    for (const Case& c : cases) {
        BoxLog log;
        Platform::SetMessageBoxPresenter(&BoxLog::Record, &log);
        Platform::SetGLContextFailureForTesting(c.failure);
        const std::string error = ErrorOf<RuntimeError>([] {
            LGLRenderer renderer(nullptr, true, [](std::string_view key) {
                return key == "GL_ERROR_CAPTION" ? std::string("Graphics") : std::string("<") + std::string(key) + ">";
            });
        });
        Platform::SetGLContextFailureForTesting(Platform::GLContextFailure::None);
        Platform::SetMessageBoxPresenter(nullptr, nullptr);
        EXPECT_EQ(WithoutSite(error), "Runtime Error : Oryx::LGLRenderer::LGLRenderer") << c.message;
        ASSERT_EQ(log.boxes.size(), 1u) << c.message;
        EXPECT_EQ(log.boxes[0].caption, "Graphics");
        EXPECT_EQ(log.boxes[0].text, std::string("<") + c.message + "><GL_ERROR_UPDATE_DRIVER>");
        EXPECT_EQ(log.boxes[0].icon, Platform::MessageBoxIcon::Warning);
    }
}

} // namespace
} // namespace Oryx
