// LScrollbar: thumb size and place, channel paging, arrows, thumb drag, keys.
#include "ControlsTestSupport.h"

#include "Controls/Button.h"
#include "Controls/ScrollBar.h"

namespace control_test {
namespace {

// A vertical bar as the shipped skin builds it: zero-size arrows, the
// channel over the whole bar and the thumb in it; 16 x 200 at 10,10.
const std::string kTree = R"(
  <SubControl Class="Framework.Panel" Name="top" XSizeAbs="300" YSizeAbs="300">
    <Skin Name="top">
      <SubControl Class="Framework.ScrollBar" Name="bar" TabStop="1" XPositionAbs="10" YPositionAbs="10" XSizeAbs="16" YSizeAbs="200">
        <Skin Name="bar">
          <SubControl Class="Framework.Button" Name="dec" LayoutOrder="1" XSizeToControl="Client" XSizeRel="1" XSizeAbs="0" YSizeAbs="0"/>
          <SubControl Class="Framework.Button" Name="inc" LayoutOrder="2" YPlacementAnchor="1" YPositionRel="1"
                      XSizeToControl="Client" XSizeRel="1" XSizeAbs="0" YSizeAbs="0"/>
          <SubControl Class="Framework.ScrollChannel" Name="channel" LayoutOrder="3"
                      XSizeToControl="Client" XSizeRel="1" XSizeAbs="0" YSizeToControl="Client" YSizeRel="1" YSizeAbs="0">
            <Skin Name="channel">
              <SubControl Class="Framework.Button" Name="thumb" XSizeToControl="Client" XSizeRel="1" XSizeAbs="0" YSizeAbs="24"/>
            </Skin>
          </SubControl>
        </Skin>
      </SubControl>
    </Skin>
  </SubControl>)";

// Checks LScrollbar on a vertical 16 × 200 bar whose zero-size arrows leave the channel covering
// the whole bar, so the thumb's travel is 200 minus its length. SetUp builds the tree for each
// test and checks that layout. The tests then drive the bar through its setters, through mouse
// events sent straight to the channel or thumb, through an arrow's notification, or through keys.
// They read back the value or the thumb's bounds in the channel. TearDown destroys the tree only
// if SetUp got as far as creating it.
class ScrollBarTest : public ::testing::Test {
protected:
    void SetUp() override {
        skin.Load("", kTree);
        top = skin.Create(u"top", window.Get());
        ASSERT_TRUE(top);
        bar = dynamic_cast<LScrollbar*>(Find(top, u"bar").Get());
        ASSERT_NE(bar, nullptr);
        ASSERT_TRUE(bar->GetThumb());
        ASSERT_EQ(bar->GetChannel()->GetBounds(), Rect(0, 0, 16, 200));
    }
    void TearDown() override {
        if (top)
            top->Destroy();
    }
    // The bounds are in channel coordinates, so y is the thumb's offset from the channel's top.
    RectT<double> Thumb() const { return bar->GetThumb()->GetBounds(); }

    FakeClock clock;
    StandardFactory skin;
    RCPtr<FakeRootWindow> window{new FakeRootWindow};
    RCPtr<LControl> top;
    LScrollbar* bar = nullptr;
};

TEST_F(ScrollBarTest, ThumbSizeFollowsProportionAndPlaceFollowsValue) {
    struct Case {
        double proportion;
        double value;
        RectT<double> thumb;
    };
    // Thumb length is proportion × 200 and its top is value × (200 − length). So 0.25 gives 50
    // long with 150 of travel, and value 0.5 puts the top at 75. Proportion 1 fills the channel
    // and leaves no travel. 0.001 would give 0.2 pixels, is raised to 10, and leaves 190 of
    // travel.
    const Case cases[] = {
        {0.25, 0.0, Rect(0, 0, 16, 50)},
        {0.25, 0.5, Rect(0, 75, 16, 50)},
        {0.25, 1.0, Rect(0, 150, 16, 50)},
        {1.0, 0.3, Rect(0, 0, 16, 200)},
        {0.001, 1.0, Rect(0, 190, 16, 10)},  // never shorter than 10 pixels
    };
    for (const Case& c : cases) {
        bar->SetThumbProportion(c.proportion);
        bar->SetValue(c.value);
        EXPECT_EQ(Thumb(), c.thumb) << c.proportion << " " << c.value;
    }
}

TEST_F(ScrollBarTest, ChannelPressPagesTowardsThePointer) {
    bar->SetThumbProportion(0.25);
    bar->SetPageStep(0.2);
    bar->SetValue(0.5);  // thumb 75..125
    const RCPtr<LControl> channel = bar->GetChannel();
    const PointD origin = channel->GetWindowPosition();
    auto pressAt = [&](double y) {
        channel->OnMouseDown(LeftAt(origin.x + 8, origin.y + y).Get());
        channel->OnMouseUp(LeftAt(origin.x + 8, origin.y + y).Get());
    };
    // 180 is below the thumb at 75..125, so one page of 0.2 is added, 0.5 → 0.7, and the thumb
    // moves to 105..155. Then 10 is above it, so a page comes back off.
    pressAt(180);
    EXPECT_DOUBLE_EQ(bar->GetValue(), 0.7);
    pressAt(10);
    EXPECT_DOUBLE_EQ(bar->GetValue(), 0.5);
    pressAt(100);  // on the thumb's place: no paging
    EXPECT_DOUBLE_EQ(bar->GetValue(), 0.5);
    EXPECT_TRUE(bar->HasFocus());
}

TEST_F(ScrollBarTest, ArrowsRepeatAndKeysStep) {
    auto* inc = dynamic_cast<LButton*>(Find(top, u"bar/inc").Get());
    ASSERT_NE(inc, nullptr);
    // The arrow's auto-repeat notification alone steps the bar one line up from 0, with no mouse
    // events involved.
    inc->Send(u"NID_BUTTON_AUTOREPEAT");
    EXPECT_DOUBLE_EQ(bar->GetValue(), LScrollbar::kDefaultLineStep);
    bar->SetFocus();
    EXPECT_EQ(PressKey(*bar, 0x22), S_OK);  // Page Down
    EXPECT_DOUBLE_EQ(bar->GetValue(), LScrollbar::kDefaultLineStep + LScrollbar::kDefaultPageStep);
    EXPECT_EQ(PressKey(*bar, 0x26), S_OK);  // Up
    EXPECT_DOUBLE_EQ(bar->GetValue(), LScrollbar::kDefaultPageStep);
    EXPECT_EQ(PressKey(*bar, 0x23), S_OK);  // End
    // End and Home set the ends exactly, so plain equality is used instead of DOUBLE_EQ.
    EXPECT_EQ(bar->GetValue(), 1.0);
    EXPECT_EQ(PressKey(*bar, 0x24), S_OK);  // Home
    EXPECT_EQ(bar->GetValue(), 0.0);
    // A key the bar does not handle returns S_FALSE and leaves the value alone.
    EXPECT_EQ(PressKey(*bar, 0x41), S_FALSE);
}

TEST_F(ScrollBarTest, DraggingTheThumbMovesTheValueWithThePointer) {
    bar->SetThumbProportion(0.25);  // travel 150
    const RCPtr<LControl> thumb = bar->GetThumb();
    const PointD at = thumb->GetWindowPosition();
    thumb->SetHover(true, {at.x + 8, at.y + 10});
    thumb->OnMouseDown(LeftAt(at.x + 8, at.y + 10).Get());
    thumb->OnMouseMove(CreatePointWithModifiersParam(static_cast<std::int32_t>(at.x + 8),
                                                     static_cast<std::int32_t>(at.y + 11), 0).Get());
    thumb->OnMouseMove(CreatePointWithModifiersParam(static_cast<std::int32_t>(at.x + 8),
                                                     static_cast<std::int32_t>(at.y + 86), 0).Get());
    // The pointer ends 75 pixels past the first move and 76 past the press. Over a travel of 150
    // that is 0.5 or about 0.507, and both lie inside the 0.01 tolerance.
    EXPECT_NEAR(bar->GetValue(), 0.5, 0.01);
    thumb->OnMouseUp(LeftAt(at.x + 8, at.y + 86).Get());
    // After release the thumb sits at 0.5 × 150 = 75.
    EXPECT_EQ(Thumb(), Rect(0, 75, 16, 50));
}

} // namespace
} // namespace control_test
