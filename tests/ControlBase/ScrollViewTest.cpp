// The scroll view: bar need, bar configuration (pixels and items), bar
// movements and wheel steps into the scroll offset and back.
#include "ControlTestSupport.h"

namespace control_test {
namespace {

// "view": 200 x 100 with a 16 x 16 corner and bars sized against it, as the
// shipped lists are. "list": 100 x 70 with a vertical bar and no corner.
const std::string kTree = R"(
  <SubControl Class="Test.Control" Name="top" XSizeAbs="400" YSizeAbs="300"><Skin Name="top">
    <SubControl Class="Test.ScrollView" Name="view" LayoutOrder="1" XSizeAbs="200" YSizeAbs="100"><Skin Name="view">
      <SubControl Class="Test.Control" Name="corner" LayoutOrder="1" XPlacementAnchor="1" XPositionRel="1"
                  YPlacementAnchor="1" YPositionRel="1" XSizeAbs="16" YSizeAbs="16"/>
      <SubControl Class="Test.ScrollBar" Name="vBar" LayoutOrder="2" XPositionToControl="corner"
                  XSizeToControl="corner" XSizeRel="1" XSizeAbs="0" YSizeToControl="corner" YSizeAbs="0"/>
      <SubControl Class="Test.ScrollBar" Name="hBar" LayoutOrder="3" YPositionToControl="corner"
                  XSizeToControl="corner" XSizeAbs="0" YSizeToControl="corner" YSizeRel="1" YSizeAbs="0"/>
    </Skin></SubControl>
    <SubControl Class="Test.ScrollView" Name="list" LayoutOrder="2" YPositionAbs="150" XSizeAbs="100" YSizeAbs="70"><Skin Name="list">
      <SubControl Class="Test.ScrollBar" Name="vBar" LayoutOrder="1" XPlacementAnchor="1" XPositionRel="1" XSizeAbs="16"
                  YSizeToControl="Client" YSizeRel="1" YSizeAbs="0"/>
    </Skin></SubControl>
  </Skin></SubControl>)";

class ScrollViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        skin.Load("", kTree);
        top = skin.Create(u"top", window.Get());
        ASSERT_TRUE(top);
        view = RCPtr<LScrollView>(RCPtr<LControl>(Find(top, u"view")), 0);
        list = RCPtr<LScrollView>(RCPtr<LControl>(Find(top, u"list")), 0);
        ASSERT_TRUE(view && list);
    }
    TestScrollBar& Bar(const RCPtr<LControl>& bar) { return *dynamic_cast<TestScrollBar*>(bar.Get()); }

    ScopedControlFactory skin;
    RCPtr<FakeRootWindow> window{new FakeRootWindow};
    RCPtr<LControl> top;
    RCPtr<LScrollView> view;
    RCPtr<LScrollView> list;
};

TEST_F(ScrollViewTest, BarsShowWhenTheExtentNeedsThem) {
    EXPECT_EQ(view->GetBarThickness().x, 16);
    // Nothing to scroll: both bars hidden, the view is the whole client.
    EXPECT_EQ(view->GetVerticalBar()->GetBounds().width, 0);
    EXPECT_EQ(view->GetHorizontalBar()->GetBounds().height, 0);
    EXPECT_EQ(view->GetViewRect(), Rect(0, 0, 200, 100));
    // 100 does not exceed 100, but 300 exceeds 200; with the horizontal bar
    // 100 exceeds 100 - 16 and the vertical bar is needed after all.
    const RCPtr<NotificationLog> log(new NotificationLog);
    log->Watch(*view, {u"NID_CLIENT_EXTENT_CHANGE"});
    EXPECT_EQ(view->SetClientExtent(300, 100), S_OK);
    EXPECT_EQ(view->SetClientExtent(300, 100), S_FALSE);
    EXPECT_EQ(log->ids.size(), 1u);
    log->UnregisterAll();
    EXPECT_EQ(view->GetVerticalBar()->GetBounds(), Rect(184, 0, 16, 84));
    EXPECT_EQ(view->GetHorizontalBar()->GetBounds(), Rect(0, 84, 184, 16));
    EXPECT_EQ(view->GetViewRect(), Rect(0, 0, 184, 84));
    EXPECT_EQ(view->GetScrollLimits(), Rect(0, 0, 116, 16));
    // Pixel scrolling: thumb = view / extent, page = view / (extent - view).
    TestScrollBar& h = Bar(view->GetHorizontalBar());
    EXPECT_DOUBLE_EQ(h.proportion, 184.0 / 300.0);
    EXPECT_DOUBLE_EQ(h.page, 1.0);
    EXPECT_DOUBLE_EQ(h.line, 0.1);
    EXPECT_EQ(h.GetMaximum(), 116.0);
    // Only width to scroll: the vertical bar goes again.
    EXPECT_EQ(view->SetClientExtent(300, 50), S_OK);
    EXPECT_EQ(view->GetVerticalBar()->GetBounds().width, 0);
    EXPECT_EQ(view->GetViewRect(), Rect(0, 0, 200, 84));
    // An extent of 0 on an axis: no limit there.
    EXPECT_EQ(view->SetClientExtent(0, 50), S_OK);
    EXPECT_EQ(view->GetScrollLimits().width, 4503599627370496.0);
}

TEST_F(ScrollViewTest, BarMovementsAndOffsetsFollowEachOther) {
    ASSERT_EQ(view->SetClientExtent(584, 100), S_OK);
    // The horizontal bar alone: the view is 200 x 84 and the range 0 ... 384.
    TestScrollBar& h = Bar(view->GetHorizontalBar());
    ASSERT_EQ(view->GetViewRect(), Rect(0, 0, 184, 84));
    h.SetValue(0.5);
    EXPECT_EQ(view->GetScrollOffset().x, 200);
    // An offset set from outside moves the bar without coming back as a move.
    EXPECT_EQ(view->SetScrollOffset({100, 0}), S_OK);
    EXPECT_DOUBLE_EQ(h.GetValue(), 0.25);
    EXPECT_EQ(view->GetScrollOffset().x, 100);
}

TEST_F(ScrollViewTest, ItemScrollingAndWheelSteps) {
    list->SetItemScrolling(true, 20);
    ASSERT_EQ(list->SetClientExtent(84, 200), S_OK);
    EXPECT_EQ(list->GetViewRect(), Rect(0, 0, 84, 70));
    TestScrollBar& v = Bar(list->GetVerticalBar());
    // 10 items of 20 in 70 pixels: 3 visible.
    EXPECT_DOUBLE_EQ(v.line, 1.0 / 7.0);
    EXPECT_DOUBLE_EQ(v.page, 3.0 / 7.0);
    EXPECT_DOUBLE_EQ(v.proportion, 0.3);
    EXPECT_EQ(v.GetMinimum(), 0.0);
    EXPECT_EQ(v.GetMaximum(), 7.0);
    // Towards the user with Shift: one page down, whole items of scroll.
    EXPECT_EQ(list->OnVerticalWheel(0, 8), S_OK);
    EXPECT_DOUBLE_EQ(v.GetValue(), 3.0 / 7.0);
    EXPECT_EQ(list->GetScrollOffset().y, 60);
    EXPECT_EQ(list->OnVerticalWheel(1, 0), S_OK);
    EXPECT_DOUBLE_EQ(v.GetValue(), 2.0 / 7.0);
    EXPECT_EQ(list->GetScrollOffset().y, 40);
    // Horizontal turns use the vertical bar when there is no horizontal one.
    EXPECT_EQ(list->OnHorizontalWheel(3, 0), S_OK);
    EXPECT_EQ(list->GetScrollOffset().y, 20);
    // Everything visible: the bar hides and wheels are not handled.
    ASSERT_EQ(list->SetClientExtent(84, 60), S_OK);
    EXPECT_EQ(list->GetVerticalBar()->GetBounds().width, 0);
    EXPECT_EQ(list->OnVerticalWheel(0, 0), S_FALSE);
}

TEST_F(ScrollViewTest, AutomaticExtentFollowsTheChildren) {
    const RCPtr<LControl> content(new LControl(list.Get(), String(u"content")));
    content->SetBounds({0, 0}, {84, 300});
    list->SetAutoExtent(LScrollView::AutoBoth, 0, 10);
    EXPECT_EQ(list->GetClientExtent().y, 310);
    // The vertical bar itself is docked on neither axis but lies inside the
    // view; the content is the widest child.
    EXPECT_EQ(list->GetClientExtent().x, 100);
    content->SetBounds({0, 0}, {84, 40});
    EXPECT_EQ(list->GetClientExtent().y, 80);
}

} // namespace
} // namespace control_test
