// LSplitterV and LSplitterH: dragging and keys share the space between the
// two neighbours within their limits; a picture.
#include "ControlsTestSupport.h"

#include "Controls/Splitter.h"
#include "Renderer/Gdi/GDIRenderContextInfo.h"
#include "Renderer/Gdi/GDIRenderer.h"

namespace control_test {
namespace {

// Tests the splitter bars on a 200 × 200 panel. The top row holds a vertical bar between two
// panes, and the lower half holds a horizontal bar with a 30-pixel minimum between two panes.
// Moving a bar by dragging, by keys or by MoveTo resizes and repositions its neighbours, so that
// pane, bar and pane still fill the row or column. The definitions give the left pane, the bar and
// the right pane distinct solid colours so the picture test can read each region back.
const std::string kDefinitions = R"(
  <Colorizers><Colorizer Name="Left" ColorType="SolidFill" Color="0xFF304050"/>
    <Colorizer Name="Right" ColorType="SolidFill" Color="0xFF506070"/>
    <Colorizer Name="Bar" ColorType="SolidFill" Color="0xFFA0A8B0"/></Colorizers>
  <Parts><Part Name="Left" Width="8" Height="8" ResizeType="Tile" ColorizerName="Left"/>
    <Part Name="Right" Width="8" Height="8" ResizeType="Tile" ColorizerName="Right"/>
    <Part Name="Bar" Width="8" Height="8" ResizeType="Tile" ColorizerName="Bar"/></Parts>
  <Looks><Look Name="Left"><ClientPart Name="Left" OffsetLeft="0" OffsetTop="0" OffsetRight="0" OffsetBottom="0"/></Look>
    <Look Name="Right"><ClientPart Name="Right" OffsetLeft="0" OffsetTop="0" OffsetRight="0" OffsetBottom="0"/></Look>
    <Look Name="Bar"><ClientPart Name="Bar" OffsetLeft="0" OffsetTop="0" OffsetRight="0" OffsetBottom="0"/></Look></Looks>
  <LookLists><LookList Name="Left" NumLooks="1"><Look Name="Left" Index="0"/></LookList>
    <LookList Name="Right" NumLooks="1"><Look Name="Right" Index="0"/></LookList>
    <LookList Name="Bar" NumLooks="1"><Look Name="Bar" Index="0"/></LookList></LookLists>)";

// Two panes of 96 and 100 pixels either side of a 4-pixel bar; below them
// two rows around a horizontal bar with a 30-pixel minimum.
const std::string kTree = R"(
  <SubControl Class="Framework.Panel" Name="top" XSizeAbs="200" YSizeAbs="200"><Skin Name="top">
    <SubControl Class="Framework.Panel" Name="row" XSizeAbs="200" YSizeAbs="100"><Skin Name="row">
      <SubControl Class="Framework.Panel" Name="left" LayoutOrder="1" XSizeAbs="96" YSizeAbs="100"><Skin Name="left" LookList="Left"/></SubControl>
      <SubControl Class="Framework.SplitterV" Name="bar" LayoutOrder="2" TabStop="1" XPositionAbs="96" XSizeAbs="4" YSizeAbs="100"><Skin Name="bar" LookList="Bar"/></SubControl>
      <SubControl Class="Framework.Panel" Name="right" LayoutOrder="3" XPositionAbs="100" XSizeAbs="100" YSizeAbs="100"><Skin Name="right" LookList="Right"/></SubControl>
    </Skin></SubControl>
    <SubControl Class="Framework.Panel" Name="column" YPositionAbs="100" XSizeAbs="200" YSizeAbs="100"><Skin Name="column">
      <SubControl Class="Framework.Panel" Name="upper" LayoutOrder="1" XSizeAbs="200" YSizeAbs="50"/>
      <SubControl Class="Framework.SplitterH" Name="hbar" LayoutOrder="2" TabStop="1" YPositionAbs="50" XSizeAbs="200" YSizeAbs="4">
        <CreateParamList><CreateParam ID="MIN_AREA">30</CreateParam></CreateParamList></SubControl>
      <SubControl Class="Framework.Panel" Name="lower" LayoutOrder="3" YPositionAbs="54" XSizeAbs="200" YSizeAbs="46"/>
    </Skin></SubControl>
  </Skin></SubControl>)";

class SplitterTest : public ::testing::Test {
protected:
    void SetUp() override {
        skin.Load(kDefinitions, kTree);
        top = skin.Create(u"top", window.Get());
        ASSERT_TRUE(top);
    }
    void TearDown() override {
        if (top)
            top->Destroy();
    }
    StandardFactory skin;
    RCPtr<FakeRootWindow> window{new FakeRootWindow};
    RCPtr<LControl> top;
};

TEST_F(SplitterTest, DragSharesTheSpaceWithinTheLimits) {
    LControl& bar = *Find(top, u"row/bar");
    const PointD at = bar.GetWindowPosition();
    bar.SetHover(true, {at.x + 2, at.y + 50});
    bar.OnMouseDown(LeftAt(at.x + 2, at.y + 50).Get());
    // Dragging 40 pixels left moves the bar from 96 to 56. The left pane shrinks to 56, and the
    // right pane starts after the 4-pixel bar at 60 and widens to 200 − 60 = 140.
    bar.OnMouseMove(CreatePointWithModifiersParam(static_cast<std::int32_t>(at.x + 2 - 40), static_cast<std::int32_t>(at.y + 50), 0).Get());
    EXPECT_EQ(Find(top, u"row/left")->GetBounds().width, 56.0);
    EXPECT_EQ(bar.GetBounds().x, 56.0);
    EXPECT_EQ(Find(top, u"row/right")->GetBounds().x, 60.0);
    EXPECT_EQ(Find(top, u"row/right")->GetBounds().width, 140.0);
    // Far past the end: each side keeps its 16 pixels.
    bar.OnMouseMove(CreatePointWithModifiersParam(500, static_cast<std::int32_t>(at.y + 50), 0).Get());
    bar.OnMouseUp(LeftAt(500, at.y + 50).Get());
    // The drag to x 500 stops with the right pane at 16 pixels. The bar then sits at 200 − 16 − 4
    // = 180, and the value reports the far end as 1.
    EXPECT_EQ(Find(top, u"row/right")->GetBounds().width, 16.0);
    EXPECT_EQ(bar.GetValue(), 1.0);
    // Keys: one pixel, ten with Ctrl.
    EXPECT_EQ(PressKey(bar, 0x25), S_OK);
    // One 0x25 press moves the bar one pixel, from 180 to 179.
    EXPECT_EQ(bar.GetBounds().x, 179.0);
    // A key-down for the same key with Ctrl set moves the bar ten pixels, so the left pane shrinks
    // from 179 to 169.
    bar.OnKey(CreateKeyParam((0x25u << 16) | LKeyParam::kKeyDown | LKeyParam::kCtrl, 0, 0, 1).Get());
    EXPECT_EQ(Find(top, u"row/left")->GetBounds().width, 169.0);
}

TEST_F(SplitterTest, HorizontalBarMovesVerticallyWithItsMinimum) {
    auto& bar = dynamic_cast<LSplitterH&>(*Find(top, u"column/hbar"));
    EXPECT_EQ(bar.GetMinArea(), 30.0);
    EXPECT_EQ(PressKey(bar, 0x27), S_FALSE);  // not its axis
    // MoveTo clamps to MIN_AREA and returns the place it used. 10 becomes 30, the upper pane is 30
    // high, and the lower pane starts at 34 with 100 − 34 = 66 left.
    EXPECT_EQ(bar.MoveTo(10), 30.0);
    EXPECT_EQ(Find(top, u"column/upper")->GetBounds().height, 30.0);
    EXPECT_EQ(Find(top, u"column/lower")->GetBounds().y, 34.0);
    EXPECT_EQ(Find(top, u"column/lower")->GetBounds().height, 66.0);
    // 0x28 moves the bar one pixel down, to 31.
    EXPECT_EQ(PressKey(bar, 0x28), S_OK);
    EXPECT_EQ(bar.GetBounds().y, 31.0);
}

TEST_F(SplitterTest, Picture) {
    RCPtr<LGDIRenderer> renderer(new LGDIRenderer());
    // With the bar at 60, the left pane spans x 0..59, the bar 60..63 and the right pane starts at
    // 64. Each of the three pixels read below falls in a different one of these.
    dynamic_cast<LSplitterBase&>(*Find(top, u"row/bar")).MoveTo(60);
    LControl& row = *Find(top, u"row");
    RCPtr<LGDIRenderContextInfo> context = LGDIRenderContextInfo::CreateOffscreen(200, 100);
    renderer->BeginFrame(context);
    row.Paint(*renderer, RectT<long>{0, 0, 200, 100});
    renderer->EndFrame();
    // The PNG is written only for looking at; the checks rely on the pixels read back.
    EXPECT_TRUE(context->WritePng(::testing::TempDir() + "controls_splitter.png"));
    EXPECT_EQ(context->ReadPixel(59, 50), 0xFF304050u);
    EXPECT_EQ(context->ReadPixel(61, 50), 0xFFA0A8B0u);
    EXPECT_EQ(context->ReadPixel(64, 50), 0xFF506070u);
}

} // namespace
} // namespace control_test
