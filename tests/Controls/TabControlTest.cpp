// LTabControl: tabs show their pages, keys move between tabs, and a picture.
#include "ControlsTestSupport.h"

#include "Controls/TabControl.h"
#include "Renderer/Gdi/GDIRenderContextInfo.h"
#include "Renderer/Gdi/GDIRenderer.h"
#include "Utilities/Graphics/Font.h"

namespace control_test {
namespace {

// Tests LTabControl with three 50-pixel tab buttons across the top and three stacked pages in a
// holder beneath, where tab i goes with page i. Only the selected tab's page is visible, and the
// buttons' values mark the selected one. Selection changes come from clicks, keys on the tab
// control or SetSelectedIndex, and changes are logged through NID_SELECTION_CHANGE; a click on the
// already selected tab is not logged. The Tab look list maps indices 0 to 6 to the Off look and 7
// to 13 to the On look, which the picture test tells apart by colour.
const std::string kDefinitions = R"(
  <Colorizers><Colorizer Name="Off" ColorType="SolidFill" Color="0xFF404850"/>
    <Colorizer Name="On" ColorType="SolidFill" Color="0xFF2060C0"/>
    <Colorizer Name="White" ColorType="SolidFill" Color="0xFFFFFFFF"/>
    <Colorizer Name="Page" ColorType="SolidFill" Color="0xFF203040"/></Colorizers>
  <Parts><Part Name="Off" Width="8" Height="8" ResizeType="Tile" ColorizerName="Off"/>
    <Part Name="On" Width="8" Height="8" ResizeType="Tile" ColorizerName="On"/>
    <Part Name="White" Width="8" Height="8" ResizeType="Tile" ColorizerName="White"/>
    <Part Name="Page" Width="8" Height="8" ResizeType="Tile" ColorizerName="Page"/></Parts>
  <Looks>
    <Look Name="TabOff"><ClientPart Name="Off" OffsetLeft="0" OffsetTop="0" OffsetRight="0" OffsetBottom="0"/>
      <TextProperties TextLeftRel="0" TextLeftAbs="0" TextRightRel="1" TextRightAbs="0" TextHAlign="0.5"
        TextTopRel="0" TextTopAbs="0" TextBottomRel="1" TextBottomAbs="0" TextVAlign="0.5" TextForegroundPart="White"/></Look>
    <Look Name="TabOn"><ClientPart Name="On" OffsetLeft="0" OffsetTop="0" OffsetRight="0" OffsetBottom="0"/>
      <TextProperties TextLeftRel="0" TextLeftAbs="0" TextRightRel="1" TextRightAbs="0" TextHAlign="0.5"
        TextTopRel="0" TextTopAbs="0" TextBottomRel="1" TextBottomAbs="0" TextVAlign="0.5" TextForegroundPart="White"/></Look>
    <Look Name="Page"><ClientPart Name="Page" OffsetLeft="0" OffsetTop="0" OffsetRight="0" OffsetBottom="0"/>
      <TextProperties TextLeftRel="0" TextLeftAbs="0" TextRightRel="1" TextRightAbs="0" TextHAlign="0.5"
        TextTopRel="0" TextTopAbs="0" TextBottomRel="1" TextBottomAbs="0" TextVAlign="0.5" TextForegroundPart="White"/></Look>
  </Looks>
  <LookLists><LookList Name="Tab" NumLooks="14">
      <Look Name="TabOff" Index="0"/><Look Name="TabOff" Index="1"/><Look Name="TabOff" Index="2"/><Look Name="TabOff" Index="3"/>
      <Look Name="TabOff" Index="4"/><Look Name="TabOff" Index="5"/><Look Name="TabOff" Index="6"/><Look Name="TabOn" Index="7"/>
      <Look Name="TabOn" Index="8"/><Look Name="TabOn" Index="9"/><Look Name="TabOn" Index="10"/><Look Name="TabOn" Index="11"/>
      <Look Name="TabOn" Index="12"/><Look Name="TabOn" Index="13"/></LookList>
    <LookList Name="Page" NumLooks="1"><Look Name="Page" Index="0"/></LookList></LookLists>)";

// The tabs sit at x 0, 50 and 100 and are 20 high. The holder starts at y 20, and each page covers
// it completely, so only visibility tells the pages apart.
const std::string kTree = R"(
  <SubControl Class="Framework.Panel" Name="top" XSizeAbs="200" YSizeAbs="100"><Skin Name="top">
    <SubControl Class="Framework.TabControl" Name="tabs" TabStop="1" XSizeAbs="150" YSizeAbs="80"><Skin Name="tabs">
      <SubControl Class="Framework.Button" Name="tab1" LayoutOrder="1" TabStop="1" XSizeAbs="50" YSizeAbs="20"><Skin Name="tab1" LookList="Tab"/></SubControl>
      <SubControl Class="Framework.Button" Name="tab2" LayoutOrder="2" TabStop="2" XPositionAbs="50" XSizeAbs="50" YSizeAbs="20"><Skin Name="tab2" LookList="Tab"/></SubControl>
      <SubControl Class="Framework.Button" Name="tab3" LayoutOrder="3" TabStop="3" XPositionAbs="100" XSizeAbs="50" YSizeAbs="20"><Skin Name="tab3" LookList="Tab"/></SubControl>
      <SubControl Class="Framework.Panel" Name="pageHolder" LayoutOrder="4" TabStop="4" YPositionAbs="20" XSizeAbs="150" YSizeAbs="60"><Skin Name="pageHolder">
        <SubControl Class="Framework.Label" Name="pageA" XSizeAbs="150" YSizeAbs="60"><Skin Name="pageA" LookList="Page"/></SubControl>
        <SubControl Class="Framework.Label" Name="pageB" XSizeAbs="150" YSizeAbs="60"><Skin Name="pageB" LookList="Page"/></SubControl>
        <SubControl Class="Framework.Label" Name="pageC" XSizeAbs="150" YSizeAbs="60"><Skin Name="pageC" LookList="Page"/></SubControl>
      </Skin></SubControl>
    </Skin></SubControl>
  </Skin></SubControl>)";

class TabControlTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The measurement renderer is set before the tree is loaded and created and cleared after
        // it is destroyed, so it covers the tree's whole life.
        LFont::SetMeasurementRenderer(renderer.Get());
        skin.Load(kDefinitions, kTree);
        top = skin.Create(u"top", window.Get());
        ASSERT_TRUE(top);
        tabs = dynamic_cast<LTabControl*>(Find(top, u"tabs").Get());
        ASSERT_NE(tabs, nullptr);
        log->Watch(*tabs, {u"NID_SELECTION_CHANGE"});
    }
    void TearDown() override {
        log->UnregisterAll();
        if (top)
            top->Destroy();
        LFont::SetMeasurementRenderer(nullptr);
    }
    // Reports the visibility of the three pages in tab order, for comparing against expected
    // patterns.
    std::vector<bool> Shown() const {
        std::vector<bool> shown;
        for (std::int32_t i = 0; i < 3; ++i)
            shown.push_back(tabs->GetPage(i)->IsVisible());
        return shown;
    }

    RCPtr<LGDIRenderer> renderer{new LGDIRenderer()};
    StandardFactory skin;
    RCPtr<FakeRootWindow> window{new FakeRootWindow};
    RCPtr<LControl> top;
    LTabControl* tabs = nullptr;
    RCPtr<NotificationLog> log{new NotificationLog};
};

TEST_F(TabControlTest, TabsShowTheirPages) {
    ASSERT_EQ(tabs->GetTabCount(), 3);
    EXPECT_EQ(tabs->GetSelectedIndex(), 0);
    EXPECT_EQ(Shown(), (std::vector<bool>{true, false, false}));
    // The initial selection of tab 0 sends no notification.
    EXPECT_TRUE(log->ids.empty());
    Click(*Find(top, u"tabs/tab3"));
    EXPECT_EQ(tabs->GetSelectedIndex(), 2);
    EXPECT_EQ(Shown(), (std::vector<bool>{false, false, true}));
    EXPECT_EQ(Find(top, u"tabs/tab3")->GetValue(), 1.0);
    EXPECT_EQ(Find(top, u"tabs/tab1")->GetValue(), 0.0);
    Click(*Find(top, u"tabs/tab3"));
    // Clicking the already selected tab again changes nothing, so the log still holds one entry.
    EXPECT_EQ(log->ids.size(), 1u);
    // Asks for index 7 of three tabs. The call returns 2, which is both the last valid index and
    // the one already selected.
    EXPECT_EQ(tabs->SetSelectedIndex(7), 2);
}

TEST_F(TabControlTest, KeysMoveBetweenTabs) {
    Find(top, u"tabs/tab1")->SetFocus();
    // With focus on tab1, 0x27 selects the next tab and moves focus along with it to tab2.
    EXPECT_EQ(PressKey(*tabs, 0x27), S_OK);
    EXPECT_EQ(tabs->GetSelectedIndex(), 1);
    EXPECT_TRUE(Find(top, u"tabs/tab2")->HasFocus());
    PressKey(*tabs, 0x27);
    PressKey(*tabs, 0x27);  // stays on the last
    EXPECT_EQ(tabs->GetSelectedIndex(), 2);
    PressKey(*tabs, 0x25);
    EXPECT_EQ(tabs->GetSelectedIndex(), 1);
    // Ctrl+Tab goes round, with Shift backwards.
    const auto ctrlTab = [&](bool shift) {
        return tabs->OnKey(CreateKeyParam(LKeyParam::TabKeyCode(shift) | LKeyParam::kCtrl, 0, 0, 1).Get());
    };
    // From index 1, two forward steps go 1 → 2 → 0, wrapping past the last tab where the plain key
    // stopped. The Shift step then wraps from 0 back to 2.
    EXPECT_EQ(ctrlTab(false), S_OK);
    EXPECT_EQ(ctrlTab(false), S_OK);
    EXPECT_EQ(tabs->GetSelectedIndex(), 0);
    ctrlTab(true);
    EXPECT_EQ(tabs->GetSelectedIndex(), 2);
    EXPECT_EQ(Shown(), (std::vector<bool>{false, false, true}));
}

TEST_F(TabControlTest, Picture) {
    // Labels give the tabs and the page some text to draw over their fills.
    Find(top, u"tabs/tab1")->SetLabel(String(u"Clock"));
    Find(top, u"tabs/tab2")->SetLabel(String(u"Rate"));
    Find(top, u"tabs/tab3")->SetLabel(String(u"Buffer"));
    tabs->SetSelectedIndex(1);
    Find(top, u"tabs/pageHolder/pageB")->SetLabel(String(u"Rate page"));
    RCPtr<LGDIRenderContextInfo> context = LGDIRenderContextInfo::CreateOffscreen(150, 80);
    renderer->BeginFrame(context);
    // Only the tab control is painted, into a target of its own size, 150 × 80.
    tabs->Paint(*renderer, RectT<long>{0, 0, 150, 80});
    renderer->EndFrame();
    EXPECT_TRUE(context->WritePng(::testing::TempDir() + "controls_tabs.png"));
    // The pixels are two in from the corners, away from the centred text. tab1 at 0..49 shows Off,
    // tab2 at 50..99 shows On because it is selected, and y 78 falls in page B.
    EXPECT_EQ(context->ReadPixel(2, 2), 0xFF404850u);   // tab 1 off
    EXPECT_EQ(context->ReadPixel(52, 2), 0xFF2060C0u);  // tab 2 on
    EXPECT_EQ(context->ReadPixel(2, 78), 0xFF203040u);  // its page
}

} // namespace
} // namespace control_test
