// LButton: toggles and radio groups, look selection, Enter and simulated
// clicks, auto repeat on a fake clock; LLabel and LPanel focus rules.
#include "ControlsTestSupport.h"

#include "Controls/Button.h"
#include "Controls/Label.h"
#include "Controls/Panel.h"

namespace control_test {
namespace {

// Fourteen looks, one colour each, so that the look slot can be read back.
std::string Definitions() {
    std::string colorizers, parts, looks, list;
    for (int i = 0; i < 14; ++i) {
        const std::string n = std::to_string(i);
        char colour[16];
        // The red byte is 10 + i in hex, so look 0 is 0xFF0A0000 and look 13 is 0xFF170000, and no
        // two looks share a colour.
        std::snprintf(colour, sizeof colour, "0xFF%02X0000", 10 + i);
        colorizers += "<Colorizer Name=\"C" + n + "\" ColorType=\"SolidFill\" Color=\"" + colour + "\"/>";
        parts += "<Part Name=\"P" + n + "\" Width=\"4\" Height=\"4\" ResizeType=\"Tile\" ColorizerName=\"C" + n + "\"/>";
        looks += "<Look Name=\"L" + n + "\"><ClientPart Name=\"P" + n +
                 "\" OffsetLeft=\"0\" OffsetTop=\"0\" OffsetRight=\"0\" OffsetBottom=\"0\"/></Look>";
        // Each list slot equals its look's number, so slot n always shows look Ln.
        list += "<Look Name=\"L" + n + "\" Index=\"" + n + "\"/>";
    }
    return "<Colorizers>" + colorizers + "</Colorizers><Parts>" + parts + "</Parts><Looks>" + looks +
           "</Looks><LookLists><LookList Name=\"Button\" NumLooks=\"14\">" + list + "</LookList></LookLists>";
}

// The row holds four buttons with tab stops 1 to 4 and a label last. "upper" spells its flag
// "True", which FlagsAreCaseSensitive shows is not read as true.
const std::string kTree = R"(
  <SubControl Class="Framework.Panel" Name="top" XSizeAbs="300" YSizeAbs="200">
    <Skin Name="top">
      <SubControl Class="Framework.Button" Name="toggle" LayoutOrder="1" TabStop="1" XPositionAbs="10" YPositionAbs="10" XSizeAbs="40" YSizeAbs="20">
        <Skin Name="toggle" LookList="Button"/>
        <CreateParamList><CreateParam ID="AUTO_VALUE_SET">true</CreateParam></CreateParamList>
      </SubControl>
      <SubControl Class="Framework.Button" Name="radio1" LayoutOrder="2" TabStop="2" XPositionAbs="60" YPositionAbs="10" XSizeAbs="40" YSizeAbs="20">
        <Skin Name="radio1" LookList="Button"/>
        <CreateParamList><CreateParam ID="AUTO_VALUE_SET">true</CreateParam><CreateParam ID="IS_RADIO">true</CreateParam></CreateParamList>
      </SubControl>
      <SubControl Class="Framework.Button" Name="radio2" LayoutOrder="3" TabStop="3" XPositionAbs="110" YPositionAbs="10" XSizeAbs="40" YSizeAbs="20">
        <Skin Name="radio2" LookList="Button"/>
        <CreateParamList><CreateParam ID="AUTO_VALUE_SET">true</CreateParam><CreateParam ID="IS_RADIO">true</CreateParam></CreateParamList>
      </SubControl>
      <SubControl Class="Framework.Button" Name="upper" LayoutOrder="4" TabStop="4" XPositionAbs="160" YPositionAbs="10" XSizeAbs="40" YSizeAbs="20">
        <Skin Name="upper" LookList="Button"/>
        <CreateParamList><CreateParam ID="AUTO_VALUE_SET">True</CreateParam></CreateParamList>
      </SubControl>
      <SubControl Class="Framework.Label" Name="label" LayoutOrder="5" TabStop="5" XPositionAbs="10" YPositionAbs="50" XSizeAbs="40" YSizeAbs="20"/>
    </Skin>
  </SubControl>)";

// SetUp loads the skin built above and creates "top" in a fake root window. TearDown drops every
// notification watcher and then destroys the tree.
class ButtonTest : public ::testing::Test {
protected:
    void SetUp() override {
        skin.Load(Definitions(), kTree);
        top = skin.Create(u"top", window.Get());
        ASSERT_TRUE(top);
    }
    void TearDown() override {
        log->UnregisterAll();
        if (top)
            top->Destroy();
    }
    LButton& Get(const char16_t* name) {
        auto* button = dynamic_cast<LButton*>(Find(top, name).Get());
        EXPECT_NE(button, nullptr);
        return *button;
    }

    // Declared first, so the fake clock is installed before the skin and controls are built and is
    // destroyed after them.
    FakeClock clock;
    StandardFactory skin;
    RCPtr<FakeRootWindow> window{new FakeRootWindow};
    RCPtr<LControl> top;
    RCPtr<NotificationLog> log{new NotificationLog};
};

// With AUTO_VALUE_SET, a plain button flips its value on each click (1, 0, 1). A radio button
// stays on when clicked again.
TEST_F(ButtonTest, ToggleAlternatesAndRadioStaysOn) {
    LButton& toggle = Get(u"toggle");
    LButton& radio = Get(u"radio1");
    std::vector<double> seen;
    for (int i = 0; i < 3; ++i) {
        Click(toggle);
        seen.push_back(toggle.GetValue());
    }
    EXPECT_EQ(seen, (std::vector<double>{1.0, 0.0, 1.0}));
    Click(radio);
    Click(radio);
    EXPECT_EQ(radio.GetValue(), 1.0);
}

// Turning radio2 on turns radio1 off, but the toggle button, which is not a radio, keeps its value
// of 1.
TEST_F(ButtonTest, RadioTurnsRadioSiblingsOffAndLeavesOthers) {
    LButton& toggle = Get(u"toggle");
    LButton& radio1 = Get(u"radio1");
    LButton& radio2 = Get(u"radio2");
    Click(toggle);
    Click(radio1);
    EXPECT_EQ(radio1.GetValue(), 1.0);
    Click(radio2);
    EXPECT_EQ(radio1.GetValue(), 0.0);
    EXPECT_EQ(radio2.GetValue(), 1.0);
    EXPECT_EQ(toggle.GetValue(), 1.0);
}

TEST_F(ButtonTest, FlagsAreCaseSensitive) {
    EXPECT_TRUE(Get(u"toggle").IsAutoValueSet());
    EXPECT_FALSE(Get(u"upper").IsAutoValueSet());
    // Without the flag, a click does not change the value, so "upper" stays at 0.
    Click(Get(u"upper"));
    EXPECT_EQ(Get(u"upper").GetValue(), 0.0);
}

// The slot changes with each step. It is 0 at rest and 1 when hovered. It is 5 when pressed with
// hover and focus, and 4 when still held with the pointer off the button. It is 11 once on,
// hovered and focused, 13 when disabled while on, and 6 when disabled and off.
TEST_F(ButtonTest, LookFollowsState) {
    LButton& b = Get(u"toggle");
    EXPECT_EQ(b.GetCurrentLookIndex(), 0);
    const PointD c = Centre(b);
    b.SetHover(true, c);
    EXPECT_EQ(b.GetCurrentLookIndex(), 1);
    b.OnMouseDown(LeftAt(c.x, c.y).Get());  // takes the focus too
    EXPECT_EQ(b.GetCurrentLookIndex(), 5);
    b.SetHover(false);
    EXPECT_EQ(b.GetCurrentLookIndex(), 4);  // held, pointer elsewhere: hover
    b.SetHover(true, c);
    b.OnMouseUp(LeftAt(c.x, c.y).Get());
    EXPECT_EQ(b.GetValue(), 1.0);
    EXPECT_EQ(b.GetCurrentLookIndex(), 11);  // on, hover, focus
    b.SetEnabled(false);
    EXPECT_EQ(b.GetCurrentLookIndex(), 13);
    b.SetValue(0.0);
    EXPECT_EQ(b.GetCurrentLookIndex(), 6);
}

TEST_F(ButtonTest, EnterShowsPressedLookThenClicks) {
    LButton& b = Get(u"toggle");
    log->Watch(b, {u"NID_LEFT_CLICK"});
    b.SetFocus();
    // Enter does not click at once. It shows the pressed look and takes the window's capture until
    // the simulated click fires.
    EXPECT_EQ(PressKey(b, 0x0D), S_OK);
    EXPECT_TRUE(b.IsSimulatedClickPending());
    EXPECT_EQ(b.GetCurrentLookIndex(), 2);
    EXPECT_EQ(window->capture, &b);
    // After 0.1 s nothing has fired. By 0.16 s the click has been sent, the value toggled and the
    // capture released.
    clock.Advance(0.1);
    EXPECT_TRUE(log->ids.empty());
    EXPECT_EQ(b.GetCurrentLookIndex(), 2);
    clock.Advance(0.06);
    EXPECT_EQ(log->ids, (std::vector<std::string>{"NID_LEFT_CLICK"}));
    EXPECT_EQ(b.GetValue(), 1.0);
    EXPECT_EQ(b.GetCurrentLookIndex(), 10);  // on, focused
    EXPECT_EQ(window->capture, nullptr);
    // Once the simulated click is done, the button no longer asks for idle ticks.
    EXPECT_TRUE(LIdleTicks::IsEmpty());
    // Space does the same; other keys pass on.
    EXPECT_EQ(PressKey(b, 0x20), S_OK);
    // The press from Space has fired within 0.2 s, toggling the value back to 0.
    clock.Advance(0.2);
    EXPECT_EQ(b.GetValue(), 0.0);
    EXPECT_EQ(PressKey(b, 0x41), S_FALSE);
}

// This uses "upper" so that the presses do not toggle any value. Only the repeat notifications are
// counted.
TEST_F(ButtonTest, AutoRepeatTimingAndPause) {
    LButton& b = Get(u"upper");
    b.SetAutoRepeat(true);
    log->Watch(b, {u"NID_BUTTON_AUTOREPEAT"});
    const PointD c = Centre(b);
    b.SetHover(true, c);
    b.OnMouseDown(LeftAt(c.x, c.y).Get());
    EXPECT_EQ(log->ids.size(), 1u);  // at once
    clock.Advance(0.2);
    EXPECT_EQ(log->ids.size(), 1u);
    clock.Advance(0.11);
    // The second repeat comes after 0.3 s: nothing at 0.2 s, one at 0.31 s. Each later one comes
    // 0.1 s after the one before.
    EXPECT_EQ(log->ids.size(), 2u);  // after 0.3 s
    clock.Advance(0.1);
    EXPECT_EQ(log->ids.size(), 3u);  // then every 0.1 s
    // Off the button the countdown pauses.
    b.SetHover(false);
    clock.Advance(1.0);
    EXPECT_EQ(log->ids.size(), 3u);
    EXPECT_TRUE(b.IsRepeatActive());
    // Back over the button, the countdown resumes: no repeat after 0.05 s, one after 0.11 s.
    b.SetHover(true, c);
    clock.Advance(0.05);
    EXPECT_EQ(log->ids.size(), 3u);
    clock.Advance(0.06);
    EXPECT_EQ(log->ids.size(), 4u);
    b.OnMouseUp(LeftAt(c.x, c.y).Get());
    // Releasing the button ends the repeat and stops its idle ticks, so a further second of clock
    // time fires nothing.
    EXPECT_FALSE(b.IsRepeatActive());
    EXPECT_TRUE(LIdleTicks::IsEmpty());
    clock.Advance(1.0);
    EXPECT_EQ(log->ids.size(), 4u);
}

TEST_F(ButtonTest, PassiveButtonIsNotHit) {
    LButton& b = Get(u"toggle");
    const RectT<double> r = b.GetBounds();
    // 5 pixels inside the button's top-left corner, the hit test finds the button. Once it is
    // passive, the same point falls through to the panel.
    EXPECT_EQ(top->HitTest({r.x + 5, r.y + 5}).Get(), &b);
    b.SetPassive(true);
    EXPECT_EQ(top->HitTest({r.x + 5, r.y + 5}).Get(), top.Get());
}

TEST_F(ButtonTest, LabelNeverTakesFocusAndPanelArrowsMoveAmongChildren) {
    const RCPtr<LControl> label = Find(top, u"label");
    EXPECT_NE(dynamic_cast<LLabel*>(label.Get()), nullptr);
    EXPECT_TRUE(label->IsNotFocusable());
    label->SetFocus();
    EXPECT_FALSE(label->HasFocus());
    auto* panel = dynamic_cast<LPanel*>(top.Get());
    ASSERT_NE(panel, nullptr);
    Get(u"toggle").SetFocus();
    // The arrows move the focus along the tab stops: Right goes from toggle to radio1, Down from
    // radio1 to radio2, and Left back to radio1.
    EXPECT_EQ(PressKey(*panel, LPanel::kRight), S_OK);
    EXPECT_TRUE(Get(u"radio1").HasFocus());
    EXPECT_EQ(PressKey(*panel, LPanel::kDown), S_OK);
    EXPECT_TRUE(Get(u"radio2").HasFocus());
    EXPECT_EQ(PressKey(*panel, LPanel::kLeft), S_OK);
    EXPECT_TRUE(Get(u"radio1").HasFocus());
    // At the end of the row the focus stays (the label is not a stop).
    Get(u"upper").SetFocus();
    // "upper" is the last button stop, so Right finds nothing and returns S_FALSE.
    EXPECT_EQ(PressKey(*panel, LPanel::kRight), S_FALSE);
    EXPECT_TRUE(Get(u"upper").HasFocus());
}

} // namespace
} // namespace control_test
