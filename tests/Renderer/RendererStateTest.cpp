// The renderer's state stack (origin, clip, opacity, stencil) and Create,
// checked on the bookkeeping and on pixels of off-screen frames.
#include "Renderer/D3D9Renderer.h"
#include "RendererTestSupport.h"

#include <thread>

namespace Oryx {
namespace {

using render_test::ErrorOf;
using render_test::Frame;
using render_test::WithoutSite;

// Frame pixels read back as 32-bit values with alpha in the top byte, so these colours show as
// 0xFFFFFFFF and 0xFFFF0000; untouched pixels of a fresh frame read as 0.
constexpr ColorT kWhite{1, 1, 1, 1};
constexpr ColorT kRed{1, 0, 0, 1};

// Types 0, 1 and 2 each give a renderer that reports the type it was created with; any other
// value, above or below, raises a DomainError naming Create.
TEST(RendererCreate, TypesAndErrors) {
    EXPECT_EQ(LRenderer::Create(1)->GetType(), 1);
    EXPECT_EQ(LRenderer::Create(2)->GetType(), 2);
    EXPECT_EQ(WithoutSite(ErrorOf<DomainError>([] { LRenderer::Create(3); })),
              "Domain Error : Oryx::LRenderer::Create");
    EXPECT_EQ(WithoutSite(ErrorOf<DomainError>([] { LRenderer::Create(-1); })),
              "Domain Error : Oryx::LRenderer::Create");
    EXPECT_EQ(LRenderer::Create(0)->GetType(), 0);
}

TEST(RendererState, InitialValuesAndEmptyPop) {
    RCPtr<LRenderer> renderer = LRenderer::Create(2);
    EXPECT_EQ(renderer->GetOrigin(), (PointT<double>{0, 0}));
    // The initial clip is a very large square centred on the origin, so nothing is clipped until a
    // clip is set.
    EXPECT_EQ(renderer->GetClipRect(),
              (RectT<double>{-999999986991104.0, -999999986991104.0, 2 * 999999986991104.0, 2 * 999999986991104.0}));
    EXPECT_EQ(renderer->GetOpacity(), 1.0f);
    EXPECT_TRUE(renderer->GetStencil().IsNull());
    // Popping with nothing pushed leaves the state as it is, with the depth still 0, instead of
    // failing.
    renderer->PopState();
    EXPECT_EQ(renderer->GetOrigin(), (PointT<double>{0, 0}));
    EXPECT_EQ(renderer->GetStateDepth(), 0u);
}

TEST(RendererState, PushTranslateKeepsClipOnSurfaceAndPopRestores) {
    RCPtr<LRenderer> renderer = LRenderer::Create(2);
    renderer->SetClipRect({10, 10, 50, 50});
    // The origin moves but the clip stays on the same surface pixels: 10 − 5 and 10 − 7 give (5,
    // 3) in the new coordinates.
    renderer->PushTranslate({5, 7});
    EXPECT_EQ(renderer->GetOrigin(), (PointT<double>{5, 7}));
    EXPECT_EQ(renderer->GetClipRect(), (RectT<double>{5, 3, 50, 50}));
    renderer->PushContext({2.5, 3.4}, {0, 0, 10, 10}, nullptr, true);
    // Rounded halves away from zero.
    EXPECT_EQ(renderer->GetOrigin(), (PointT<double>{8, 10}));
    // (0, 0, 10, 10) intersected with the current clip (5, 3, 50, 50), then
    // moved by the origin (3, 3).
    EXPECT_EQ(renderer->GetClipRect(), (RectT<double>{2, 0, 5, 7}));
    // Each push needs its own pop; two pops return to the origin and clip that were set before
    // PushTranslate.
    renderer->PopState();
    renderer->PopState();
    EXPECT_EQ(renderer->GetOrigin(), (PointT<double>{0, 0}));
    EXPECT_EQ(renderer->GetClipRect(), (RectT<double>{10, 10, 50, 50}));
}

// With the intersect flag false, both the origin and the clip are taken in surface coordinates,
// and the (10, 10) translation plays no part: the clip (30, 40, 5, 5) minus the new origin (30,
// 40) gives (0, 0, 5, 5).
TEST(RendererState, PushContextWithoutIntersectTakesSurfaceCoordinates) {
    RCPtr<LRenderer> renderer = LRenderer::Create(2);
    renderer->PushTranslate({10, 10});
    renderer->PushContext({30, 40}, {30, 40, 5, 5}, nullptr, false);
    EXPECT_EQ(renderer->GetOrigin(), (PointT<double>{30, 40}));
    EXPECT_EQ(renderer->GetClipRect(), (RectT<double>{0, 0, 5, 5}));
}

TEST(RendererState, StencilCarriedThroughTheStack) {
    RCPtr<LRenderer> renderer = LRenderer::Create(2);
    RCPtr<LStencil> outer(new LStencil(40, 30));
    outer->SetRect({5, 5, 10, 10});
    RCPtr<LStencil> inner(new LStencil(20, 10));
    inner->SetRect({1, 1, 2, 2});

    // A first stencil is kept as given, so the renderer holds the very same object.
    renderer->PushContext({0, 0}, {0, 0, 100, 100}, outer, true);
    EXPECT_EQ(renderer->GetStencil().Get(), outer.Get());
    EXPECT_TRUE(renderer->HasStencil());
    // Already set: a new stencil of the inner one's size, its rectangle reset.
    renderer->PushContext({1, 1}, {0, 0, 50, 50}, inner, true);
    ASSERT_FALSE(renderer->GetStencil().IsNull());
    EXPECT_NE(renderer->GetStencil().Get(), inner.Get());
    EXPECT_EQ(renderer->GetStencil()->GetRect(), (RectT<std::int32_t>{0, 0, 20, 10}));
    // No stencil given: the current one stays.
    renderer->PushContext({1, 1}, {0, 0, 50, 50}, nullptr, true);
    EXPECT_EQ(renderer->GetStencil()->GetWidth(), 20);
    renderer->PopState();
    renderer->PopState();
    // Popping restores the outer stencil object, and the inner push has left its own rectangle
    // unchanged.
    EXPECT_EQ(renderer->GetStencil().Get(), outer.Get());
    EXPECT_EQ(outer->GetRect(), (RectT<std::int32_t>{5, 5, 10, 10}));
    renderer->PopState();
    // The last pop returns to the initial state, which has no stencil.
    EXPECT_TRUE(renderer->GetStencil().IsNull());
    EXPECT_FALSE(renderer->HasStencil());
}

TEST(RendererPixels, ClipAndOriginAfterPushAndPop) {
    Frame frame(40, 40);
    LGDIRenderer& r = *frame.renderer;
    // The context's origin (10, 10) and clip (10, 10, 10, 10) are given in the enclosing
    // coordinates, here the surface's, so the painted square covers pixels 10 to 19 on both axes.
    r.PushContext({10, 10}, {10, 10, 10, 10}, nullptr, true);
    // Covers the whole frame; only the clip (10..19) is painted.
    r.FillRect({-10, -10, 60, 60}, kRed);
    r.PopState();
    EXPECT_EQ(frame.Pixel(10, 10), 0xFFFF0000u);
    EXPECT_EQ(frame.Pixel(19, 19), 0xFFFF0000u);
    // Pixels just outside the clip, at 9 and at 20, keep their 0.
    EXPECT_EQ(frame.Pixel(9, 10), 0u);
    EXPECT_EQ(frame.Pixel(20, 19), 0u);
    // Origin and clip are back: (0, 0) is the surface's corner, nothing clipped.
    r.FillRect({0, 0, 2, 2}, kWhite);
    r.FillRect({35, 35, 5, 5}, kWhite);
    EXPECT_EQ(frame.Pixel(0, 0), 0xFFFFFFFFu);
    EXPECT_EQ(frame.Pixel(39, 39), 0xFFFFFFFFu);
    // A translation inside the context moves drawing, not the clip.
    r.PushContext({10, 10}, {10, 10, 10, 10}, nullptr, true);
    // The translation adds 5 to x, so the 20-wide fill starts at surface x 15 and is cut at the
    // clip's edge at 19. The fill at y 25 lands on row 35, below the clip's rows 10 to 19.
    r.PushTranslate({5, 0});
    r.FillRect({0, 25, 20, 2}, kWhite);  // below the clip: nothing
    r.FillRect({0, 0, 20, 1}, kWhite);   // x 15..19 visible
    r.PopState();
    r.PopState();
    EXPECT_EQ(frame.Pixel(14, 10), 0xFFFF0000u);
    EXPECT_EQ(frame.Pixel(15, 10), 0xFFFFFFFFu);
    EXPECT_EQ(frame.Pixel(19, 10), 0xFFFFFFFFu);
    EXPECT_EQ(frame.Pixel(20, 10), 0u);
}

TEST(RendererPixels, OpacityMultipliedThroughNestedStates) {
    Frame frame(10, 10);
    LGDIRenderer& r = *frame.renderer;
    r.FillRect({0, 0, 10, 10}, ColorT{0, 0, 0, 1});
    r.PushState();
    // Each level halves the opacity it inherits, so the inner fill draws at 0.25 and the outer one
    // at 0.5; each pop restores the saved value.
    r.SetOpacity(r.GetOpacity() * 0.5f);
    r.PushState();
    r.SetOpacity(r.GetOpacity() * 0.5f);
    r.FillRect({0, 0, 5, 10}, kWhite);
    r.PopState();
    EXPECT_FLOAT_EQ(r.GetOpacity(), 0.5f);
    r.FillRect({5, 0, 5, 10}, kWhite);
    r.PopState();
    EXPECT_FLOAT_EQ(r.GetOpacity(), 1.0f);
    // White at 0.25 over black, and at 0.5.
    EXPECT_NEAR(static_cast<int>(frame.Pixel(1, 1) & 0xFF), 64, 1);
    EXPECT_NEAR(static_cast<int>(frame.Pixel(7, 1) & 0xFF), 128, 1);
    // A new frame starts at full opacity.
    r.SetOpacity(0.1f);
    // BeginFrame resets the opacity left by the previous frame.
    r.BeginFrame(frame.context);
    EXPECT_EQ(r.GetOpacity(), 1.0f);
}

TEST(RendererPixels, ShapesLandOnTheirPixels) {
    Frame frame(30, 30);
    LGDIRenderer& r = *frame.renderer;
    // A 1-wide outline of (2, 2, 10, 10) lights x 2 and x 12, so its right edge lies on x + width;
    // the inside at (7, 7) stays empty.
    r.DrawRect({2, 2, 10, 10}, kWhite, 1);
    EXPECT_EQ(frame.Pixel(2, 2), 0xFFFFFFFFu);
    EXPECT_EQ(frame.Pixel(12, 7), 0xFFFFFFFFu);
    EXPECT_EQ(frame.Pixel(7, 7), 0u);
    r.DrawLine({0, 20}, {29, 20}, kRed, 1);
    EXPECT_EQ(frame.Pixel(15, 20), 0xFFFF0000u);
    EXPECT_EQ(frame.Pixel(15, 21), 0u);
    // Two rectangles drawn last to first: the first one ends on top.
    ColorRectListT<float> list({{{0, 0, 4, 4}, kRed}, {{0, 0, 4, 4}, kWhite}});
    // The offset (20, 0) moves both rectangles to x 20 to 23, and it is not left in the origin
    // afterwards.
    r.DrawColorRects(list, {20, 0});
    EXPECT_EQ(frame.Pixel(21, 1), 0xFFFF0000u);
    EXPECT_EQ(r.GetOrigin(), (PointT<double>{0, 0}));
    RCPtr<PolylineT<float>> triangle(new PolylineT<float>({{20, 22}, {29, 22}, {29, 29}}));
    r.FillPolygon(*triangle, kWhite);
    // Filling the same polyline a second time must not add a second path to the cache.
    r.FillPolygon(*triangle, kWhite);
    EXPECT_EQ(frame.Pixel(28, 27), 0xFFFFFFFFu);
    EXPECT_EQ(frame.Pixel(21, 28), 0u);
    // One path per polyline and kind.
    EXPECT_EQ(r.GetPathCache().GetCount(), 1u);
    // With a fully transparent fill and a red 1-wide frame, the border pixel (14, 24) turns red
    // and the inside pixel (16, 26) keeps its 0.
    r.FillAndFrameRect({14, 24, 4, 4}, ColorT{0, 0, 0, 0}, kRed, 1);
    EXPECT_EQ(frame.Pixel(14, 24), 0xFFFF0000u);
    EXPECT_EQ(frame.Pixel(16, 26), 0u);
}

TEST(RendererPixels, WindowSurfaceOverCallerMemory) {
    std::vector<std::uint32_t> memory(16 * 8, 0x00123456u);
    RCPtr<LRenderer> renderer = LRenderer::Create(1);
    RCPtr<LRenderContextInfo> context;
    // The surface is 12 by 8 pixels over rows of 16 pixels (64 bytes), so pixel (x, y) is memory[y
    // * 16 + x] and columns 12 to 15 are padding. A width of 20 would need 80 bytes per row, which
    // is more than the 64-byte stride.
    ASSERT_EQ(renderer->CreateRenderContext(LWindowSurface{memory.data(), 12, 8, 16 * 4}, context), S_OK);
    renderer->BeginFrame(context);
    renderer->FillRect({1, 1, 2, 2}, kRed);
    renderer->EndFrame();
    context = nullptr;
    EXPECT_EQ(memory[1 * 16 + 1] & 0xFFFFFFu, 0xFF0000u);
    EXPECT_EQ(memory[0], 0x00123456u);
    // Padding past the width is never touched.
    EXPECT_EQ(memory[13], 0x00123456u);
    // Memory too small for the width: no context.
    EXPECT_EQ(renderer->CreateRenderContext(LWindowSurface{memory.data(), 20, 8, 16 * 4}, context), E_FAIL);
}

TEST(RendererState, FramesOnAnotherThreadAreRefused) {
    render_test::Frame frame(4, 4);
    // Frame begins the frame on this thread and it is ended here, so the other thread's BeginFrame
    // is the only call made off this thread. That call raises a LogicError, and afterwards this
    // thread can still begin and end frames.
    frame.renderer->EndFrame();
    std::string error;
    std::thread other([&] {
        error = WithoutSite(ErrorOf<LogicError>([&] { frame.renderer->BeginFrame(frame.context); }));
    });
    other.join();
    EXPECT_EQ(error, "Logic Error : Renderer used from another thread : Oryx::LRenderer::BeginFrame");
    frame.renderer->BeginFrame(frame.context);
    frame.renderer->EndFrame();
}

TEST(RendererPixels, NoGraphicsRaisesNullPointer) {
    RCPtr<LRenderer> renderer = LRenderer::Create(1);
    // Without a context drawing does nothing.
    renderer->FillRect({0, 0, 1, 1}, kRed);
    // A context made by its default constructor has no graphics, so a fill inside the frame raises
    // a RuntimeError from GetGraphics instead of being skipped.
    renderer->BeginFrame(RCPtr<LRenderContextInfo>(new LGDIRenderContextInfo()));
    EXPECT_EQ(WithoutSite(ErrorOf<RuntimeError>([&] { renderer->FillRect({0, 0, 1, 1}, kRed); })),
              "Runtime Error : Null Pointer :  : Oryx::LGDIRenderContextInfo::GetGraphics");
    renderer->EndFrame();
}

} // namespace
} // namespace Oryx
