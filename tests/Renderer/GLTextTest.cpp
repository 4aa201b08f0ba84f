// Text through the FreeType font renderer and its glyph atlas, and the same
// text drawn by the raster renderer.
#include "Renderer/FontRenderer/FontFileInfo.h"
#include "Renderer/FontRenderer/FreetypeFontRenderer.h"
#include "Renderer/FontRenderer/GLGlyphRenderer.h"
#include "Renderer/OpenGL/GLRenderer.h"
#include "RendererTestSupport.h"

#include <cstdlib>

namespace Oryx {
namespace {

using render_test::ErrorOf;
using render_test::WithoutSite;

constexpr ColorT kWhite{1, 1, 1, 1};
constexpr ColorT kBlack{0, 0, 0, 1};

class GLText : public ::testing::Test {
protected:
    void SetUp() override {
        glyphs = RCPtr<LGLGlyphRenderer>(new LGLGlyphRenderer());
        fonts = RCPtr<LFreetypeFontRenderer>(new LFreetypeFontRenderer(glyphs, glyphs));
        renderer = RCPtr<LGLRenderer>(new LGLRenderer(fonts));
        LFont::SetMeasurementRenderer(renderer.Get());
    }
    void TearDown() override { LFont::SetMeasurementRenderer(nullptr); }

    RCPtr<LGLGlyphRenderer> glyphs;
    RCPtr<LFreetypeFontRenderer> fonts;
    RCPtr<LGLRenderer> renderer;
};

// Dark pixels (any channel below 128) of a frame's row range.
int DarkPixels(const std::vector<std::uint32_t>& pixels) {
    int count = 0;
    for (std::uint32_t p : pixels)
        if (((p >> 16) & 0xFF) < 128 && ((p >> 8) & 0xFF) < 128 && (p & 0xFF) < 128)
            ++count;
    return count;
}

TEST_F(GLText, MetricsAndScanFindTheFaces) {
    ASSERT_FALSE(LFontFileInfo::GetRegistry().empty());
    RCPtr<LFont> font = LFont::Find(u"Liberation Sans", 9.0f, 0);
    std::int32_t lineHeight = 0, top = 0, bottom = 0;
    ASSERT_EQ(fonts->GetFontMetrics(*font, lineHeight, top, bottom), S_OK);
    EXPECT_LT(top, 0);
    EXPECT_GT(bottom, 0);
    EXPECT_GE(lineHeight, bottom - top);
    // Bold and bold underline (5) pick the same bold file; regular another.
    const std::int32_t regular = LFontFileInfo::GetFileID(*font);
    const std::int32_t bold = LFontFileInfo::GetFileID(*LFont::Find(u"Liberation Sans", 9.0f, 1));
    const std::int32_t boldUnderline = LFontFileInfo::GetFileID(*LFont::Find(u"Liberation Sans", 9.0f, 5));
    EXPECT_EQ(bold % 4, 1);
    EXPECT_EQ(LFontFileInfo::PathOf(std::uintptr_t(bold)), LFontFileInfo::PathOf(std::uintptr_t(boldUnderline)));
    EXPECT_NE(LFontFileInfo::PathOf(std::uintptr_t(regular)), LFontFileInfo::PathOf(std::uintptr_t(bold)));
    // An empty text measures 1 wide, from the font's top to its bottom.
    const RectT<float> empty = renderer->MeasureText(*font, String(u""));
    EXPECT_EQ(empty.width, 1.0f);
    EXPECT_EQ(empty.y, float(font->GetTop()));
    EXPECT_EQ(empty.height, float(font->GetBottom() - font->GetTop()));
}

TEST_F(GLText, UnknownFaceTakesASubstituteOrRaises) {
    // fontconfig's substitute for an unknown name is an installed family.
    RCPtr<LFont> font = LFont::Find(u"No Such Face Anywhere", 9.0f, 0);
    EXPECT_FALSE(LFontFileInfo::PathOf(std::uintptr_t(LFontFileInfo::GetFileID(*font))).empty());
    // With no file known at all, neither the substitute nor the system font
    // resolves: the error is raised.
    RCPtr<LFont> other = LFont::Find(u"Another Missing Face", 9.0f, 0);
    LFontFileInfo::Clear();
    LFontFileInfo::SetSystemFontSource([] { return std::u16string(u"Missing Too"); });
    EXPECT_EQ(WithoutSite(ErrorOf<RuntimeError>([&] { LFontFileInfo::GetFileID(*other); })),
              "Runtime Error : Oryx::LFontFileInfo::GetFileID");
    LFontFileInfo::SetSystemFontSource({});
}

TEST_F(GLText, AtlasRowsAndGrowth) {
    LGLGlyphRenderer::LCachedFont atlas(12.0f, -11);
    EXPECT_EQ(atlas.GetAtlasHeight(), 16);
    std::vector<std::uint8_t> glyph(200 * 10, 255);
    std::uint16_t x = 0, y = 0;
    atlas.Place(glyph.data(), 200, 10, x, y);
    EXPECT_EQ(x, 1);
    EXPECT_EQ(y, 1);
    std::vector<std::uint8_t> tall(200 * 20, 128);
    atlas.Place(tall.data(), 200, 20, x, y);
    EXPECT_EQ(x, 203);
    EXPECT_EQ(y, 1);
    EXPECT_EQ(atlas.GetAtlasHeight(), 32);
    // Does not fit in the 512-pixel row: a new row below the tallest cell (22).
    atlas.Place(glyph.data(), 200, 10, x, y);
    EXPECT_EQ(x, 1);
    EXPECT_EQ(y, 23);
    EXPECT_EQ(atlas.GetAtlas()[std::size_t(23) * 512 + 1], 255);
    EXPECT_EQ(atlas.GetAtlas()[std::size_t(22) * 512 + 1], 0);
}

TEST_F(GLText, TextLooksLikeTheRasterRenderers) {
    RCPtr<LFont> font = LFont::Find(u"Arial", 9.0f, 0);
    const String text(u"Kestrel 48 kHz Input 1/2");
    const int width = 200;
    const int height = 24;
    RCPtr<LGLRenderContextInfo> context = renderer->CreateOffscreenContext(width, height);
    renderer->BeginFrame(context);
    renderer->FillRect({0, 0, float(width), float(height)}, kWhite);
    renderer->DrawText(text, *font, {4, 4}, kBlack);
    renderer->EndFrame();
    const RectT<float> glBox = renderer->MeasureText(*font, text);

    render_test::Frame frame(width, height);
    frame.renderer->FillRect({0, 0, float(width), float(height)}, kWhite);
    frame.renderer->DrawText(text, *font, {4, 4}, kBlack);
    std::vector<std::uint32_t> raster(std::size_t(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            raster[std::size_t(y) * width + x] = frame.Pixel(x, y);
    const RectT<float> rasterBox = frame.renderer->MeasureText(*font, text);
    if (const char* dir = std::getenv("ORYX_TEST_PNG_DIR")) {
        context->WritePng(std::string(dir) + "/text_gl.png");
        frame.context->WritePng(std::string(dir) + "/text_raster.png");
    }
    // Anti-aliasing and hinting differ (FreeType's own rasteriser against
    // Cairo's), so the comparison is of the ink: the same amount of dark
    // pixels within 25 %, the same width within 3 pixels, and the ink of both
    // inside the same line box.
    const int glInk = DarkPixels(context->GetPixels());
    const int rasterInk = DarkPixels(raster);
    EXPECT_GT(glInk, 100);
    EXPECT_NEAR(glInk, rasterInk, rasterInk / 4);
    EXPECT_NEAR(glBox.width, rasterBox.width, 3.0f);
    for (int x = 0; x < width; ++x) {
        EXPECT_EQ(context->ReadPixel(x, 1), 0xFFFFFFFFu) << x;  // nothing above the line box
    }
}

// The first and last rows with dark ink, -1 when none.
std::pair<int, int> InkRows(const std::vector<std::uint32_t>& pixels, int width) {
    int first = -1;
    int last = -1;
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        const std::uint32_t p = pixels[i];
        if (((p >> 16) & 0xFF) < 128 && ((p >> 8) & 0xFF) < 128 && (p & 0xFF) < 128) {
            const int row = static_cast<int>(i / static_cast<std::size_t>(width));
            first = first < 0 ? row : first;
            last = row;
        }
    }
    return {first, last};
}

// Both renderers agree on the cell of a font (top and bottom), the OpenGL
// line height covers the cell, and a line drawn at the same position, at a
// whole or a half pixel (vertically centred labels), has its ink on the
// same rows within one row (hinting and anti-aliasing of the two
// rasterisers differ at the ascender and descender edges).
TEST_F(GLText, CellAndBaselineMatchTheRasterRenderers) {
    const int width = 120;
    const int height = 34;
    for (const float size : {8.0f, 9.0f, 10.0f, 12.0f, 18.0f}) {
        for (const float y : {4.0f, 4.5f}) {
            RCPtr<LFont> font = LFont::Find(u"Arial", size, 0);
            render_test::Frame frame(width, height);
            std::int32_t glLine = 0, glTop = 0, glBottom = 0, line = 0, top = 0, bottom = 0;
            ASSERT_EQ(renderer->GetFontMetrics(*font, glLine, glTop, glBottom), S_OK);
            ASSERT_EQ(frame.renderer->GetFontMetrics(*font, line, top, bottom), S_OK);
            EXPECT_EQ(glTop, top) << size;
            EXPECT_EQ(glBottom, bottom) << size;
            EXPECT_GE(glLine, glBottom - glTop) << size;

            const String text(u"Hxg");
            RCPtr<LGLRenderContextInfo> context = renderer->CreateOffscreenContext(width, height);
            renderer->BeginFrame(context);
            renderer->FillRect({0, 0, float(width), float(height)}, kWhite);
            renderer->DrawText(text, *font, {4, y}, kBlack);
            renderer->EndFrame();
            frame.renderer->FillRect({0, 0, float(width), float(height)}, kWhite);
            frame.renderer->DrawText(text, *font, {4, y}, kBlack);
            std::vector<std::uint32_t> raster(std::size_t(width) * height);
            for (int row = 0; row < height; ++row)
                for (int x = 0; x < width; ++x)
                    raster[std::size_t(row) * width + x] = frame.Pixel(x, row);
            const auto [glFirst, glLast] = InkRows(context->GetPixels(), width);
            const auto [first, last] = InkRows(raster, width);
            ASSERT_GE(first, 0);
            EXPECT_NEAR(glFirst, first, 1) << size << " at " << y;
            EXPECT_NEAR(glLast, last, 1) << size << " at " << y;
        }
    }
}

} // namespace
} // namespace Oryx
