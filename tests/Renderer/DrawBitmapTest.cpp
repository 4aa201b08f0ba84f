// DrawBitmap's resize types and its cache: one render per bitmap and
// destination size, least recently used entries evicted first, and the
// purge of entries unused for five minutes.
#include "ControlBase/Colorizer.h"
#include "RendererTestSupport.h"

namespace Oryx {
namespace {

using render_test::ErrorOf;
using render_test::Frame;
using render_test::MakeBitmap;
using render_test::WithoutSite;

// Pixels are ARGB: the marker is opaque red and the body opaque blue.
constexpr std::uint32_t kMarker = 0xFFFF0000u;
constexpr std::uint32_t kBody = 0xFF0000FFu;

// 10 x 4: the first column red, the rest blue.
RCPtr<LBitmap> ColumnBitmap() {
    return MakeBitmap(10, 4, [](int x, int) { return x == 0 ? kMarker : kBody; });
}

TEST(DrawBitmap, TileTwoAndAHalfTimesDrawsThreeColumns) {
    Frame frame(40, 12);
    RCPtr<LBitmap> bitmap = ColumnBitmap();
    // The 25-wide destination at x = 5 takes 10-wide tiles starting at 5, 15 and 25; the third
    // stops at 30.
    frame.renderer->DrawBitmap(*bitmap, {5, 2, 25, 4}, LRenderer::Tile);
    for (int x : {5, 15, 25})
        EXPECT_EQ(frame.Pixel(x, 3), kMarker) << x;
    EXPECT_EQ(frame.Pixel(29, 3), kBody);  // the third column, cut after 5 pixels
    EXPECT_EQ(frame.Pixel(30, 3), 0u);
    EXPECT_EQ(frame.Pixel(35, 3), 0u);
    // y = 6 lies below the destination, which covers rows 2 to 5.
    EXPECT_EQ(frame.Pixel(5, 6), 0u);
}

TEST(DrawBitmap, TileThreeTimesOrMoreRepeatsToo) {
    Frame frame(40, 40);
    RCPtr<LBitmap> bitmap = ColumnBitmap();
    // Tiles 4 high start at rows 0, 4, 8 and 12, so row 12 is the partial last row; columns start
    // at 0, 10, 20 and 30.
    frame.renderer->DrawBitmap(*bitmap, {0, 0, 35, 13}, LRenderer::Tile);
    for (int x : {0, 10, 20, 30})
        EXPECT_EQ(frame.Pixel(x, 12), kMarker) << x;
    EXPECT_EQ(frame.Pixel(34, 12), kBody);
    EXPECT_EQ(frame.Pixel(35, 12), 0u);
}

TEST(DrawBitmap, StretchAndCenter) {
    Frame frame(40, 40);
    RCPtr<LBitmap> bitmap = ColumnBitmap();
    // 10 x 4 stretched to 20 x 8 doubles every column and row.
    frame.renderer->DrawBitmap(*bitmap, {0, 0, 20, 8}, LRenderer::Stretch);
    EXPECT_EQ(frame.Pixel(0, 7), kMarker);
    EXPECT_EQ(frame.Pixel(1, 7), kMarker);  // the marker column doubled
    EXPECT_EQ(frame.Pixel(2, 7), kBody);
    EXPECT_EQ(frame.Pixel(19, 7), kBody);
    EXPECT_EQ(frame.Pixel(20, 7), 0u);
    // Center draws the bitmap unscaled in the middle of the destination.
    frame.renderer->DrawBitmap(*bitmap, {0, 20, 20, 10}, LRenderer::Center);
    EXPECT_EQ(frame.Pixel(4, 23), 0u);
    EXPECT_EQ(frame.Pixel(5, 23), kMarker);  // at ((20 - 10) / 2, (10 - 4) / 2)
    EXPECT_EQ(frame.Pixel(14, 26), kBody);
    EXPECT_EQ(frame.Pixel(15, 26), 0u);
}

TEST(DrawBitmap, InvalidResizeTypeRaisesUnlessTheSizeMatches) {
    Frame frame(20, 20);
    RCPtr<LBitmap> bitmap = ColumnBitmap();
    // Type 3 is not one of the named resize types; it raises only when the destination size
    // differs from the bitmap's.
    EXPECT_EQ(WithoutSite(ErrorOf<InvalidArgumentError>(
                  [&] { frame.renderer->DrawBitmap(*bitmap, {0, 0, 12, 4}, 3); })),
              "Invalid Argument : Invalid ResizeType passed to DrawBitmap. : Oryx::LGDIRenderer::DrawBitmap");
    // At the bitmap's own size the bitmap is drawn 1:1 without error.
    frame.renderer->DrawBitmap(*bitmap, {0, 0, 10, 4}, 3);
    EXPECT_EQ(frame.Pixel(0, 0), kMarker);
}

TEST(DrawBitmap, CutOutAndOpacity) {
    Frame frame(20, 20);
    RCPtr<LBitmap> image = MakeBitmap(8, 8, [](int x, int y) { return x < 4 && y < 4 ? kMarker : 0xFFFFFFFFu; });
    RCPtr<LBitmap> cut = image->CutOut({4, 4, 4, 4});
    frame.renderer->FillRect({0, 0, 20, 20}, ColorT{0, 0, 0, 1});
    // At half opacity over black, the white cut-out gives about 128 in each channel.
    frame.renderer->SetOpacity(0.5f);
    frame.renderer->DrawBitmap(*cut, {2, 2, 4, 4}, LRenderer::Stretch);
    EXPECT_NEAR(static_cast<int>(frame.Pixel(2, 2) & 0xFF), 128, 1);
    // Red equal to blue means none of the red marker from the image's top-left quarter leaked into
    // the cut-out.
    EXPECT_EQ((frame.Pixel(2, 2) >> 16) & 0xFF, frame.Pixel(2, 2) & 0xFF) << "no red from the other quarter";
}

// The render count counts cache misses; entries are keyed by bitmap handle and destination size,
// not position.
TEST(BitmapCache, OneRenderPerDestinationSize) {
    Frame frame(60, 60);
    RCPtr<LBitmap> bitmap = ColumnBitmap();
    LGDIRenderer& r = *frame.renderer;
    r.DrawBitmap(*bitmap, {0, 0, 25, 4}, LRenderer::Tile);
    // Same size at another position: the cached render is reused.
    r.DrawBitmap(*bitmap, {0, 10, 25, 4}, LRenderer::Tile);
    EXPECT_EQ(r.GetBitmapRenderCount(), 1u);
    // A new width of 30 adds a second render.
    r.DrawBitmap(*bitmap, {0, 20, 30, 4}, LRenderer::Tile);
    EXPECT_EQ(r.GetBitmapRenderCount(), 2u);
    // A steady window: the next frames render nothing.
    for (int i = 0; i < 3; ++i) {
        r.EndFrame();
        r.BeginFrame(frame.context);
        r.DrawBitmap(*bitmap, {0, 0, 25, 4}, LRenderer::Tile);
        r.DrawBitmap(*bitmap, {0, 20, 30, 4}, LRenderer::Tile);
    }
    EXPECT_EQ(r.GetBitmapRenderCount(), 2u);
    // Changed pixels are rendered again.
    LColorizer red;
    red.color = ColorT{1, 0, 0, 1};
    // Changing the pixels makes the next draw render again, though the handle is the same.
    LBitmap::ApplyColorizer(bitmap.Get(), &red, 1.0f);
    r.DrawBitmap(*bitmap, {0, 0, 25, 4}, LRenderer::Tile);
    EXPECT_EQ(r.GetBitmapRenderCount(), 3u);
    EXPECT_EQ(frame.Pixel(3, 2), kMarker);
}

TEST(BitmapCache, The257thSizeEvictsTheLeastRecentlyUsed) {
    Frame frame(8, 8);
    RCPtr<LBitmap> bitmap = ColumnBitmap();
    LGDIRenderer& r = *frame.renderer;
    // 256 distinct widths fill the cache to its capacity.
    for (int width = 1; width <= 256; ++width)
        r.DrawBitmap(*bitmap, {0, 0, static_cast<float>(width), 4}, LRenderer::Stretch);
    EXPECT_EQ(r.GetBitmapCache().GetCount(), 256u);
    // Width 1 used again: width 2 is now the oldest.
    r.DrawBitmap(*bitmap, {0, 0, 1, 4}, LRenderer::Stretch);
    // Width 257 needs room, so the oldest entry, width 2, is evicted.
    r.DrawBitmap(*bitmap, {0, 0, 257, 4}, LRenderer::Stretch);
    const LGDIRenderer::BitmapCache& cache = r.GetBitmapCache();
    EXPECT_EQ(cache.GetCount(), 256u);
    EXPECT_TRUE(cache.Contains({bitmap->GetHandle(), 1, 4}));
    EXPECT_FALSE(cache.Contains({bitmap->GetHandle(), 2, 4}));
    EXPECT_TRUE(cache.Contains({bitmap->GetHandle(), 3, 4}));
    EXPECT_TRUE(cache.Contains({bitmap->GetHandle(), 257, 4}));
}

TEST(BitmapCache, EqualAgesEvictTheLessUsed) {
    // The third template argument sets the capacity to two entries.
    PurgableObjectCache<int, LRefCountedObject, 2> cache;
    cache.Insert(1, RCPtr<LRefCountedObject>(new LRefCountedObject()));
    cache.Insert(2, RCPtr<LRefCountedObject>(new LRefCountedObject()));
    // The hit on key 1 counts as a use; the miss on key 7 adds nothing to the cache.
    ASSERT_NE(cache.Lookup(1), nullptr);
    ASSERT_EQ(cache.Lookup(7), nullptr);
    // Keys 1 and 2 were inserted together, but 1 has been used once more, so 2 is evicted.
    cache.Insert(3, RCPtr<LRefCountedObject>(new LRefCountedObject()));
    EXPECT_TRUE(cache.Contains(1));
    EXPECT_FALSE(cache.Contains(2));
    EXPECT_TRUE(cache.Contains(3));
}

TEST(BitmapCache, PurgeDropsWhatWasNotUsedSinceThePreviousPurge) {
    // The clock is in milliseconds: 300000 is exactly five minutes.
    std::uint32_t now = 1000;
    Frame frame(40, 40);
    LGDIRenderer& r = *frame.renderer;
    // The renderer reads the test's variable from now on, so the test decides when time passes.
    r.SetClock([&now] { return now; });
    r.EndFrame();
    RCPtr<LBitmap> a = ColumnBitmap();
    RCPtr<LBitmap> b = ColumnBitmap();
    r.BeginFrame(frame.context);
    r.DrawBitmap(*a, {0, 0, 20, 4}, LRenderer::Stretch);
    r.DrawBitmap(*b, {0, 10, 20, 4}, LRenderer::Stretch);
    now += 300000;  // not more than five minutes: no purge
    r.EndFrame();
    now += 1;  // the first purge: both were used since the (absent) previous one
    r.EndFrame();
    EXPECT_EQ(r.GetBitmapCache().GetCount(), 2u);
    r.BeginFrame(frame.context);
    r.DrawBitmap(*b, {0, 10, 20, 4}, LRenderer::Stretch);
    // More than five minutes after the first purge, a is dropped because it was not drawn since
    // that purge, while b was.
    now += 300001;
    r.EndFrame();
    EXPECT_FALSE(r.GetBitmapCache().Contains({a->GetHandle(), 20, 4}));
    EXPECT_TRUE(r.GetBitmapCache().Contains({b->GetHandle(), 20, 4}));
}

} // namespace
} // namespace Oryx
