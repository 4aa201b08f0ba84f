// LSlider: the thumb made from "thumbStart", the linear and square-law
// mappings, drag notifications, keys and paging; LKnob's parameters.
#include "ControlsTestSupport.h"

#include "Controls/Button.h"
#include "Controls/ComboSlider.h"
#include "Controls/Knob.h"
#include "Controls/Slider.h"
#include "Renderer/Gdi/GDIRenderContextInfo.h"
#include "Renderer/Gdi/GDIRenderer.h"
#include "Utilities/Graphics/Font.h"

#include <numbers>

namespace control_test {
namespace {

// As the shipped slider: 92 x 16, 13 x 12 markers at both ends; travel 79.
const std::string kTree = R"(
  <SubControl Class="Framework.Panel" Name="top" XSizeAbs="300" YSizeAbs="100">
    <Skin Name="top">
      <SubControl Class="Framework.Slider" Name="slider" TabStop="1" XPositionAbs="20" YPositionAbs="18" XSizeAbs="92" YSizeAbs="16">
        <Skin Name="slider">
          <SubControl Class="Framework.Button" Name="thumbStart" LayoutOrder="1" IsVisible="False" YPositionAbs="2" XSizeAbs="13" YSizeAbs="12"/>
          <SubControl Class="Framework.Button" Name="thumbEnd" LayoutOrder="2" IsVisible="False"
                      XPlacementAnchor="1" XPositionRel="1" YPositionAbs="2" XSizeAbs="13" YSizeAbs="12"/>
        </Skin>
      </SubControl>
      <SubControl Class="Framework.Knob" Name="plain" XPositionAbs="150" YPositionAbs="10" XSizeAbs="30" YSizeAbs="30"/>
      <SubControl Class="Framework.Knob" Name="tuned" XPositionAbs="200" YPositionAbs="10" XSizeAbs="30" YSizeAbs="30">
        <CreateParamList><CreateParam ID="FINE_ADJUST_MULTIPLIER">0.5</CreateParam>
          <CreateParam ID="RADIAL_GESTURE_END_ANGLE">135</CreateParam>
          <CreateParam ID="LINEAR_GESTURE_FULL_RANGE">300</CreateParam></CreateParamList>
      </SubControl>
    </Skin>
  </SubControl>)";

// Tests LSlider on a 92-pixel track whose hidden thumbStart and thumbEnd markers are 13 wide,
// which leaves 79 pixels of thumb travel; it also tests two LKnob controls, one with defaults and
// one with create parameters. SetUp registers a NotificationLog on the slider for the capture,
// change, key-down and key-up IDs, so tests can compare the exact sequence sent. TearDown
// unregisters the log before destroying the tree. The mouse tests send events straight to the
// thumb or slider in window coordinates. The last test builds its own coloured skin and checks a
// drop-down combo slider by rendering it.
class SliderTest : public ::testing::Test {
protected:
    void SetUp() override {
        skin.Load("", kTree);
        top = skin.Create(u"top", window.Get());
        ASSERT_TRUE(top);
        slider = dynamic_cast<LSlider*>(Find(top, u"slider").Get());
        ASSERT_NE(slider, nullptr);
        ASSERT_TRUE(slider->GetThumb());
        log->Watch(*slider, {u"NID_VALUE_CHANGE_CAPTURE", u"NID_VALUE_CHANGE", u"NID_VALUE_CHANGE_KEY_DOWN",
                             u"NID_VALUE_CHANGE_KEY_UP"});
    }
    void TearDown() override {
        log->UnregisterAll();
        if (top)
            top->Destroy();
    }
    // Drops every entry equal to id and keeps the rest in order, so a test can check the other
    // notifications without counting the per-value changes.
    std::vector<std::string> Without(const char* id) const {
        std::vector<std::string> rest;
        for (const std::string& s : log->ids)
            if (s != id)
                rest.push_back(s);
        return rest;
    }
    // Sends a move with no modifiers; the casts truncate fractional window coordinates toward
    // zero.
    void Move(LControl& c, double x, double y) {
        c.OnMouseMove(CreatePointWithModifiersParam(static_cast<std::int32_t>(x), static_cast<std::int32_t>(y), 0).Get());
    }

    StandardFactory skin;
    RCPtr<FakeRootWindow> window{new FakeRootWindow};
    RCPtr<LControl> top;
    LSlider* slider = nullptr;
    RCPtr<NotificationLog> log{new NotificationLog};
};

TEST_F(SliderTest, MarkersHiddenAndThumbFollowsTheValue) {
    EXPECT_FALSE(Find(top, u"slider/thumbStart")->IsVisible());
    EXPECT_FALSE(Find(top, u"slider/thumbEnd")->IsVisible());
    EXPECT_TRUE(slider->GetThumb()->IsVisible());
    EXPECT_EQ(slider->GetThumb()->GetName(), String(u"thumb"));
    // The slider's thumb is a visible control named thumb that takes thumbStart's bounds, so value
    // 0 puts it at x 0.
    EXPECT_EQ(slider->GetThumb()->GetBounds(), Rect(0, 2, 13, 12));
    slider->SetValue(1.0);
    // Value 1 moves it the full travel, 92 − 13 = 79.
    EXPECT_EQ(slider->GetThumb()->GetBounds(), Rect(79, 2, 13, 12));
    // Square law: a quarter of the value sits half way along.
    slider->SetSquareLaw(true);
    slider->SetValue(0.25);
    // Under the square law the position is the square root of the value: √0.25 = 0.5, and 0.5 × 79
    // = 39.5, which the bounds hold rounded to 40.
    EXPECT_EQ(slider->GetThumb()->GetBounds().x, std::round(79 * 0.5));
    // ValueAt maps the other way: 39.5 / 79 = 0.5, squared to 0.25. With the law off it stays 0.5.
    EXPECT_DOUBLE_EQ(slider->ValueAt({79 * 0.5, 2}), 0.25);
    slider->SetSquareLaw(false);
    EXPECT_DOUBLE_EQ(slider->ValueAt({79 * 0.5, 2}), 0.5);
    // Points before the track clamp to the minimum.
    EXPECT_DOUBLE_EQ(slider->ValueAt({-30, 2}), 0.0);  // before the start
}

TEST_F(SliderTest, DragSendsCaptureTwiceAndChangeOnlyWhenMoved) {
    const RCPtr<LControl> thumb = slider->GetThumb();
    const PointD at = thumb->GetWindowPosition();
    // A drag that ends where it started.
    thumb->SetHover(true, {at.x + 6, at.y + 6});
    thumb->OnMouseDown(LeftAt(at.x + 6, at.y + 6).Get());
    Move(*thumb, at.x + 6, at.y + 8);  // drag starts; along the track nothing moved
    thumb->OnMouseUp(LeftAt(at.x + 6, at.y + 8).Get());
    // One capture ID is sent when the drag starts and another at release. The pointer never moved
    // along x, so the value stays 0 and no change notification appears.
    EXPECT_EQ(log->ids, (std::vector<std::string>{"NID_VALUE_CHANGE_CAPTURE", "NID_VALUE_CHANGE_CAPTURE"}));
    EXPECT_EQ(slider->GetValue(), 0.0);
    // A drag half way along the track with the square law.
    log->ids.clear();
    slider->SetSquareLaw(true);
    thumb->OnMouseDown(LeftAt(at.x + 6, at.y + 6).Get());
    Move(*thumb, at.x + 7, at.y + 6);
    // The pointer ends 40 pixels right of the press, so the thumb's x is 40 and the square-law
    // value is (40 / 79)², about 0.256.
    Move(*thumb, at.x + 6 + 40, at.y + 6);
    thumb->OnMouseUp(LeftAt(at.x + 6 + 40, at.y + 6).Get());
    EXPECT_DOUBLE_EQ(slider->GetValue(), (40.0 / 79) * (40.0 / 79));
    // Every value set sends the base's change; the drag adds one at its end.
    ASSERT_GE(log->ids.size(), 3u);
    EXPECT_EQ(log->ids.front(), "NID_VALUE_CHANGE_CAPTURE");
    EXPECT_EQ(log->ids[log->ids.size() - 2], "NID_VALUE_CHANGE");
    EXPECT_EQ(log->ids.back(), "NID_VALUE_CHANGE_CAPTURE");
    EXPECT_EQ(thumb->GetBounds().x, 40.0);
}

TEST_F(SliderTest, KeysStepWithOneKeyDownAndKeyUpPerRun) {
    // The slider now spans 0 to 10, and each arrow step below moves its 0..1 value by 0.1, one
    // unit of that range.
    slider->SetValueRange(0, 10, 0);
    slider->SetFocus();
    // Three key-downs with repeat counts 0, 1 and 2 form one run. Each one steps the value, but
    // only one KEY_DOWN is sent, and the key-up that follows closes the run with one KEY_UP.
    for (int repeat = 0; repeat < 3; ++repeat)
        EXPECT_EQ(PressKey(*slider, 0x27, true, static_cast<std::uint8_t>(repeat)), S_OK);
    EXPECT_EQ(PressKey(*slider, 0x27, false), S_OK);
    EXPECT_DOUBLE_EQ(slider->GetValue(), 0.3);
    EXPECT_EQ(Without("NID_VALUE_CHANGE"),
              (std::vector<std::string>{"NID_VALUE_CHANGE_KEY_DOWN", "NID_VALUE_CHANGE_KEY_UP"}));
    // 0x28 steps back by the same 0.1.
    EXPECT_EQ(PressKey(*slider, 0x28), S_OK);
    EXPECT_DOUBLE_EQ(slider->GetValue(), 0.2);
    EXPECT_EQ(PressKey(*slider, 0x21), S_OK);  // Page Up
    // A page is also 0.1 here, so 0.2 → 0.3.
    EXPECT_DOUBLE_EQ(slider->GetValue(), 0.3);
}

TEST_F(SliderTest, TrackPressMovesOnePageTowardsThePress) {
    slider->SetPageStep(0.2);
    const PointD at = slider->GetWindowPosition();
    // x 85 lies past the thumb at 0..13, so the press moves the value one page of 0.2 toward it
    // rather than jumping to the pointer.
    slider->OnMouseDown(LeftAt(at.x + 85, at.y + 8).Get());
    slider->OnMouseUp(LeftAt(at.x + 85, at.y + 8).Get());
    EXPECT_DOUBLE_EQ(slider->GetValue(), 0.2);
}

TEST_F(SliderTest, KnobParameters) {
    auto* plain = dynamic_cast<LKnob*>(Find(top, u"plain").Get());
    auto* tuned = dynamic_cast<LKnob*>(Find(top, u"tuned").Get());
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(tuned, nullptr);
    // Without create parameters a knob is linear, with fine adjust 0.25 and a 0..127 scale. The
    // tuned knob, given all three parameters, reports radial. Its end angle, written in degrees,
    // reads back in radians.
    EXPECT_FALSE(plain->IsRadial());
    EXPECT_EQ(plain->GetFineAdjust(), 0.25);
    EXPECT_EQ(plain->GetMinimum(), 0.0);
    EXPECT_EQ(plain->GetMaximum(), 127.0);
    EXPECT_TRUE(tuned->IsRadial());
    EXPECT_EQ(tuned->GetFineAdjust(), 0.5);
    EXPECT_DOUBLE_EQ(tuned->GetEndAngle(), 135.0 * std::numbers::pi / 180.0);
    EXPECT_EQ(tuned->GetLinearFullRange(), 300);
    // A linear drag of 100 pixels up is half of the default 200.
    const PointD c = Centre(*plain);
    plain->OnMouseDown(LeftAt(c.x, c.y).Get());
    plain->OnMouseMove(CreatePointWithModifiersParam(static_cast<std::int32_t>(c.x), static_cast<std::int32_t>(c.y - 100), 0).Get());
    EXPECT_DOUBLE_EQ(plain->GetValue(), 0.5);
    plain->OnMouseUp(LeftAt(c.x, c.y - 100).Get());
    EXPECT_EQ(PressKey(*plain, 0x26), S_OK);
    // The drag leaves the value at 0.5, which scales to 0.5 × 127 = 63.5. One 0x26 press adds one
    // unit of that scale, giving 64.5.
    EXPECT_NEAR(plain->GetScaledValue(plain->GetValue()), 64.5, 1e-9);
}

// LComboSlider: the slider drops down in its panel, keys drive it, and
// the combo slider shows the value with "%0.0f".
TEST(ComboSliderTest, DropsDownAndShowsTheValue) {
    StandardFactory skin;
    // Unlike the fixture's tree, this skin defines colorizers, parts and looks so painting gives
    // known colours. The combo and panel draw Dark with White text, the slider adds a Track band,
    // and the thumb is White.
    skin.Load(R"(<Colorizers><Colorizer Name="Dark" ColorType="SolidFill" Color="0xFF283038"/>
        <Colorizer Name="White" ColorType="SolidFill" Color="0xFFFFFFFF"/>
        <Colorizer Name="Track" ColorType="SolidFill" Color="0xFF6080A0"/></Colorizers>
      <Parts><Part Name="Dark" Width="8" Height="8" ResizeType="Tile" ColorizerName="Dark"/>
        <Part Name="White" Width="8" Height="8" ResizeType="Tile" ColorizerName="White"/>
        <Part Name="Track" Width="8" Height="8" ResizeType="Tile" ColorizerName="Track"/></Parts>
      <Looks><Look Name="Combo"><ClientPart Name="Dark" OffsetLeft="0" OffsetTop="0" OffsetRight="0" OffsetBottom="0"/>
          <TextProperties TextLeftRel="0" TextLeftAbs="0" TextRightRel="1" TextRightAbs="0" TextHAlign="0.5"
            TextTopRel="0" TextTopAbs="0" TextBottomRel="1" TextBottomAbs="0" TextVAlign="0.5" TextForegroundPart="White"/></Look>
        <Look Name="Track"><ClientPart Name="Dark" OffsetLeft="0" OffsetTop="0" OffsetRight="0" OffsetBottom="0"/>
          <NonClientParts><NonClientPart Name="Track" OffsetLeft="0" OffsetTop="6" OffsetRight="0" OffsetBottom="-6"/></NonClientParts></Look>
        <Look Name="Thumb"><ClientPart Name="White" OffsetLeft="0" OffsetTop="0" OffsetRight="0" OffsetBottom="0"/></Look></Looks>
      <LookLists><LookList Name="Combo" NumLooks="1"><Look Name="Combo" Index="0"/></LookList>
        <LookList Name="Track" NumLooks="1"><Look Name="Track" Index="0"/></LookList>
        <LookList Name="Thumb" NumLooks="1"><Look Name="Thumb" Index="0"/></LookList></LookLists>)", R"(
      <SubControl Class="Framework.Panel" Name="top" XSizeAbs="300" YSizeAbs="100"><Skin Name="top">
        <SubControl Class="Framework.ComboSlider" Name="combo" TabStop="1" XPositionAbs="10" YPositionAbs="10" XSizeAbs="100" YSizeAbs="20">
          <Skin Name="combo" LookList="Combo">
            <SubControl Class="Framework.ComboSlider.DropDownPanel" Name="panel" YPositionRel="1" XSizeAbs="100" YSizeAbs="20"><Skin Name="panel" LookList="Combo">
              <SubControl Class="Framework.Slider" Name="slider" TabStop="1" XPositionAbs="4" YPositionAbs="2" XSizeAbs="92" YSizeAbs="16"><Skin Name="slider" LookList="Track">
                <SubControl Class="Framework.Button" Name="thumbStart" LayoutOrder="1" IsVisible="False" YPositionAbs="2" XSizeAbs="13" YSizeAbs="12">
                  <Skin Name="thumbStart" LookList="Thumb"/></SubControl>
                <SubControl Class="Framework.Button" Name="thumbEnd" LayoutOrder="2" IsVisible="False"
                            XPlacementAnchor="1" XPositionRel="1" YPositionAbs="2" XSizeAbs="13" YSizeAbs="12">
                  <Skin Name="thumbEnd" LookList="Thumb"/></SubControl>
              </Skin></SubControl>
            </Skin></SubControl>
          </Skin></SubControl>
      </Skin></SubControl>)");
    RCPtr<FakeRootWindow> window(new FakeRootWindow);
    const RCPtr<LControl> top = skin.Create(u"top", window.Get());
    ASSERT_TRUE(top);
    auto& combo = dynamic_cast<LComboSlider&>(*Find(top, u"combo"));
    ASSERT_NE(combo.GetSlider(), nullptr);
    LSlider& slider = *combo.GetSlider();
    // With a range of 0..100, value 0.42 scales to 42, and the label, formatted with no decimals,
    // reads 42.
    slider.SetValueRange(0, 100, 0);
    slider.SetValue(0.42);
    EXPECT_EQ(Narrow(combo.GetLabel()), "42");
    EXPECT_FALSE(combo.IsDropDownOpen());
    combo.SetFocus();
    EXPECT_EQ(PressKey(combo, 0x28), S_OK);  // Down opens; the slider takes the keys
    EXPECT_TRUE(combo.IsDropDownOpen());
    EXPECT_TRUE(slider.HasFocus());
    // While the drop-down is open, keys go to the slider. One step adds a unit of 0..100, and the
    // combo's label and scaled value follow it.
    EXPECT_EQ(PressKey(slider, 0x27), S_OK);
    EXPECT_EQ(Narrow(combo.GetLabel()), "43");
    EXPECT_NEAR(combo.GetScaledValue(combo.GetValue()), 43.0, 1e-9);
    EXPECT_EQ(PressKey(combo, 0x1B), S_OK);  // Escape closes
    EXPECT_FALSE(combo.IsDropDownOpen());
    EXPECT_TRUE(combo.HasFocus());
    Click(combo);  // a press opens, the next closes
    EXPECT_TRUE(combo.IsDropDownOpen());
    // Open: the value on top, the slider below it, drawn outside the control.
    RCPtr<LGDIRenderer> renderer(new LGDIRenderer());
    // Text measurement uses this renderer globally. It is cleared again before the test ends and
    // the renderer's reference goes.
    LFont::SetMeasurementRenderer(renderer.Get());
    RCPtr<LGDIRenderContextInfo> context = LGDIRenderContextInfo::CreateOffscreen(100, 40);
    renderer->BeginFrame(context);
    // The control fills the top 20 rows of the 100 × 40 target.
    combo.Paint(*renderer, RectT<long>{0, 0, 100, 20});
    // The open panel, painted at its place below the control.
    LControl& panel = *Find(top, u"combo/panel");
    renderer->PushContext(PointT<double>{0.0, 20.0}, RectT<double>{0.0, 20.0, 100.0, 20.0}, RCPtr<LStencil>(), true);
    panel.Paint(*renderer, RectT<long>{0, 0, 100, 20});
    renderer->PopState();
    renderer->EndFrame();
    EXPECT_TRUE(context->WritePng(::testing::TempDir() + "controls_comboslider.png"));
    // Counts pixels in the middle of the combo whose lowest byte exceeds 200. White text has 0xFF
    // there and the Dark fill has 0x38, so only text pixels count.
    int bright = 0;
    for (int y = 0; y < 20; ++y)
        for (int x = 30; x < 70; ++x)
            bright += (context->ReadPixel(x, y) & 0xFF) > 200 ? 1 : 0;
    EXPECT_GT(bright, 10);                               // "43"
    // (90, 30) is (90, 10) in the panel and (86, 8) in the slider. That point is at mid-height and
    // well right of the thumb, which sits near 0.43 × 79 ≈ 34.
    EXPECT_EQ(context->ReadPixel(90, 30), 0xFF6080A0u);  // the track
    LFont::SetMeasurementRenderer(nullptr);
    Click(combo);
    EXPECT_FALSE(combo.IsDropDownOpen());
    top->Destroy();
}

} // namespace
} // namespace control_test
