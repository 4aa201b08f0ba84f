// LNumericUpDown: the value shown as a whole number, typed numbers held to
// the range, the repeating step buttons on the fake clock, keys, and a
// picture.
#include "ControlsTestSupport.h"

#include "Controls/Button.h"
#include "Controls/NumericUpDown.h"
#include "Controls/TextBox.h"
#include "Renderer/Gdi/GDIRenderContextInfo.h"
#include "Renderer/Gdi/GDIRenderer.h"
#include "Utilities/Graphics/Font.h"

namespace control_test {
namespace {

// Gives the text box two look slots, both the same white box with black text, and gives each step
// button a gray look with white text.
const std::string kDefinitions = R"(
  <Colorizers><Colorizer Name="White" ColorType="SolidFill" Color="0xFFFFFFFF"/>
    <Colorizer Name="Black" ColorType="SolidFill" Color="0xFF000000"/>
    <Colorizer Name="Gray" ColorType="SolidFill" Color="0xFF707880"/></Colorizers>
  <Parts><Part Name="White" Width="8" Height="8" ResizeType="Tile" ColorizerName="White"/>
    <Part Name="Black" Width="8" Height="8" ResizeType="Tile" ColorizerName="Black"/>
    <Part Name="Gray" Width="8" Height="8" ResizeType="Tile" ColorizerName="Gray"/></Parts>
  <Looks>
    <Look Name="Box"><ClientPart Name="White" OffsetLeft="0" OffsetTop="0" OffsetRight="0" OffsetBottom="0"/>
      <TextProperties TextLeftRel="0" TextLeftAbs="3" TextRightRel="1" TextRightAbs="-3" TextHAlign="0"
        TextTopRel="0" TextTopAbs="0" TextBottomRel="1" TextBottomAbs="0" TextVAlign="0.5" TextForegroundPart="Black"/></Look>
    <Look Name="Arrow"><ClientPart Name="Gray" OffsetLeft="0" OffsetTop="0" OffsetRight="0" OffsetBottom="0"/>
      <TextProperties TextLeftRel="0" TextLeftAbs="0" TextRightRel="1" TextRightAbs="0" TextHAlign="0.5"
        TextTopRel="0" TextTopAbs="0" TextBottomRel="1" TextBottomAbs="0" TextVAlign="0.5" TextForegroundPart="White"/></Look>
  </Looks>
  <LookLists><LookList Name="Box" NumLooks="2"><Look Name="Box" Index="0"/><Look Name="Box" Index="1"/></LookList>
    <LookList Name="Arrow" NumLooks="1"><Look Name="Arrow" Index="0"/></LookList></LookLists>)";

// The 80 x 20 spin control splits into a 60-wide text box and two 20 x 10 buttons stacked at x =
// 60, so the pieces exactly fill its area.
const std::string kTree = R"(
  <SubControl Class="Framework.Panel" Name="top" XSizeAbs="200" YSizeAbs="60"><Skin Name="top">
    <SubControl Class="Framework.NumericUpDown" Name="spin" TabStop="1" XPositionAbs="10" YPositionAbs="10" XSizeAbs="80" YSizeAbs="20">
      <Skin Name="spin">
        <SubControl Class="Framework.TextBox" Name="textBox" LayoutOrder="1" XSizeAbs="60" YSizeAbs="20"><Skin Name="textBox" LookList="Box"/></SubControl>
        <SubControl Class="Framework.Button" Name="buttonUp" LayoutOrder="2" XPositionAbs="60" XSizeAbs="20" YSizeAbs="10"><Skin Name="buttonUp" LookList="Arrow"/></SubControl>
        <SubControl Class="Framework.Button" Name="buttonDown" LayoutOrder="3" XPositionAbs="60" YPositionAbs="10" XSizeAbs="20" YSizeAbs="10"><Skin Name="buttonDown" LookList="Arrow"/></SubControl>
      </Skin></SubControl>
  </Skin></SubControl>)";

class NumericUpDownTest : public ::testing::Test {
protected:
    // The measurement renderer is set before the skin loads and controls are created, and TearDown
    // clears it only after the tree is destroyed.
    void SetUp() override {
        LFont::SetMeasurementRenderer(renderer.Get());
        skin.Load(kDefinitions, kTree);
        top = skin.Create(u"top", window.Get());
        ASSERT_TRUE(top);
        spin = dynamic_cast<LNumericUpDown*>(Find(top, u"spin").Get());
        ASSERT_NE(spin, nullptr);
        ASSERT_NE(spin->GetTextBox(), nullptr);
        // Only value-change notifications are recorded, so log->ids counts how many times the
        // value changed.
        log->Watch(*spin, {u"NID_VALUE_CHANGE"});
    }
    void TearDown() override {
        log->UnregisterAll();
        if (top)
            top->Destroy();
        LFont::SetMeasurementRenderer(nullptr);
    }
    std::string Shown() const { return Narrow(spin->GetTextBox()->GetText()); }
    // Sends each character straight to the text box as a key-down, with the character code OR'ed
    // with the key-down flag.
    void Type(const std::u16string& text) {
        for (const char16_t c : text)
            spin->GetTextBox()->OnKey(CreateKeyParam(static_cast<std::uint32_t>(c) | LKeyParam::kKeyDown, 0, 0, 1).Get());
    }

    // The repeat timing of the step buttons follows this clock, which moves only when Advance is
    // called.
    FakeClock clock;
    RCPtr<LGDIRenderer> renderer{new LGDIRenderer()};
    StandardFactory skin;
    RCPtr<FakeRootWindow> window{new FakeRootWindow};
    RCPtr<LControl> top;
    // Points into the tree that top holds and does not own the control.
    LNumericUpDown* spin = nullptr;
    RCPtr<NotificationLog> log{new NotificationLog};
};

TEST_F(NumericUpDownTest, TypedNumbersAreHeldToTheRange) {
    EXPECT_EQ(Shown(), "0");
    spin->SetValueRange(32, 2048, 0);
    spin->SetNumber(256);
    EXPECT_EQ(Shown(), "256");
    // Setting the range and then 256 together gives exactly one change notification.
    EXPECT_EQ(NumericUpDownTest::log->ids.size(), 1u);
    LTextBox& box = *spin->GetTextBox();
    box.SetFocus();
    box.SetSelection(0, 3);
    // The 'x' is dropped, so "5", "1" and "2" replace the selected "256".
    Type(u"5x12");  // letters are not taken
    EXPECT_EQ(Shown(), "512");
    PressKey(box, 0x0D);
    EXPECT_EQ(spin->GetNumber(), 512.0);
    box.SetSelection(0, 3);
    Type(u"99999");
    PressKey(box, 0x0D);
    // 99999 is above the range and is lowered to its top, 2048.
    EXPECT_EQ(spin->GetNumber(), 2048.0);
    EXPECT_EQ(Shown(), "2048");
    box.SetSelection(0, 4);
    Type(u"7");
    PressKey(box, 0x0D);
    // 7 is below 32, so it is raised to the bottom of the range.
    EXPECT_EQ(Shown(), "32");
    // Emptied and confirmed: the value stays and shows again.
    box.SetSelection(0, 2);
    PressKey(box, 0x08);
    PressKey(box, 0x0D);
    EXPECT_EQ(Shown(), "32");
    // The four changes are 256, 512, 2048 and 32; confirming an empty box adds none.
    EXPECT_EQ(NumericUpDownTest::log->ids.size(), 4u);
    // Shows that Format rounds 47.5 to the whole number 48.
    EXPECT_EQ(LNumericUpDown::Format(47.5), String(u"48"));
}

TEST_F(NumericUpDownTest, ButtonsRepeatAndKeysStep) {
    spin->SetNumber(10);
    auto& up = dynamic_cast<LButton&>(*Find(top, u"spin/buttonUp"));
    // The test expects the step button not to take the keyboard focus.
    EXPECT_TRUE(up.IsNotFocusable());
    // Held: one step at once, the next after 0.3 s, then every 0.1 s.
    const PointD c = Centre(up);
    up.SetHover(true, c);
    up.OnMouseDown(LeftAt(c.x, c.y).Get());
    EXPECT_EQ(spin->GetNumber(), 11.0);
    // At 0.25 s the first repeat is still due, so the value stays at 11.
    clock.Advance(0.25);
    EXPECT_EQ(spin->GetNumber(), 11.0);
    // The total is now 0.31 s, past the 0.3 s delay, so the value steps to 12; 0.1 s later it
    // steps to 13.
    clock.Advance(0.06);
    EXPECT_EQ(spin->GetNumber(), 12.0);
    clock.Advance(0.1);
    EXPECT_EQ(spin->GetNumber(), 13.0);
    up.OnMouseUp(LeftAt(c.x, c.y).Get());
    // After the mouse is released, no further steps come, even after 0.5 s.
    clock.Advance(0.5);
    EXPECT_EQ(spin->GetNumber(), 13.0);
    Click(*Find(top, u"spin/buttonDown"));
    EXPECT_EQ(spin->GetNumber(), 12.0);
    EXPECT_EQ(PressKey(*spin, 0x26), S_OK);
    EXPECT_EQ(PressKey(*spin, 0x21), S_OK);
    // From 12, the two keys together add 11 and give 23; the next two keys undo that and give 12
    // again.
    EXPECT_EQ(spin->GetNumber(), 23.0);
    EXPECT_EQ(PressKey(*spin, 0x22), S_OK);
    EXPECT_EQ(PressKey(*spin, 0x28), S_OK);
    EXPECT_EQ(Shown(), "12");
    // At the ends the value stays.
    spin->SetNumber(100);
    // The test expects 100 to be the top of the default range, so a step up changes nothing.
    PressKey(*spin, 0x26);
    EXPECT_EQ(Shown(), "100");
}

TEST_F(NumericUpDownTest, Picture) {
    spin->SetNumber(64);
    Find(top, u"spin/buttonUp")->SetLabel(String(u"+"));
    // The image is the spin control's own 80 x 20 size, painted at the origin.
    RCPtr<LGDIRenderContextInfo> context = LGDIRenderContextInfo::CreateOffscreen(80, 20);
    renderer->BeginFrame(context);
    spin->Paint(*renderer, RectT<long>{0, 0, 80, 20});
    renderer->EndFrame();
    EXPECT_TRUE(context->WritePng(::testing::TempDir() + "controls_numericupdown.png"));
    // Counts pixels in the left 30 columns of the text box whose low byte is below 100, meaning
    // dark text on the white box.
    int dark = 0;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 30; ++x)
            dark += (context->ReadPixel(x, y) & 0xFF) < 100 ? 1 : 0;
    EXPECT_GT(dark, 15);  // "64"
    // This pixel lies inside the lower button, so it must have the Gray colorizer's value.
    EXPECT_EQ(context->ReadPixel(78, 18), 0xFF707880u);
}

} // namespace
} // namespace control_test
