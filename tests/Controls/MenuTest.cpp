// LPopupMenu as a text box's context menu (entries with the framework's
// edit texts, keys, activation, closing, placement), LCheckedListBox's
// check boxes, and a picture of an open menu.
#include "ControlsTestSupport.h"

#include "Controls/CheckedComboBox.h"
#include "Controls/CheckedListBox.h"
#include "Controls/ComboMenu.h"
#include "Controls/MainMenu.h"
#include "Controls/PopupMenu.h"
#include "Controls/TextBox.h"
#include "Controls/TextClipboard.h"
#include "Renderer/Gdi/GDIRenderContextInfo.h"
#include "Renderer/Gdi/GDIRenderer.h"
#include "Utilities/Graphics/Font.h"

namespace control_test {
namespace {

// Checks popup menus opened as a text box's context menu, by a combo menu and by a main menu bar,
// the check boxes of checked lists and a checked combo box, and painted pictures of open and
// closed menus. The fixture installs a GDI renderer for text measurement and a stub clipboard,
// loads the framework's edit texts, and creates the tree in a 300x200 window; TearDown undoes
// these in reverse. A menu is opened by a synthesized right click, keys or calls, and found as a
// child named contextMenu of the control that opened it. Pictures are painted off-screen, saved as
// PNGs and probed by exact fill colours and counts of white text pixels. In the looks, Frame is a
// 2-pixel Edge border around Dark, Box a 1-pixel Edge around Blue, and the Item list uses Item
// (Dark) for indices 0 to 6 and ItemOn (Blue) for 7 to 13.
const std::string kDefinitions = R"(
  <Colorizers><Colorizer Name="Dark" ColorType="SolidFill" Color="0xFF303038"/>
    <Colorizer Name="Edge" ColorType="SolidFill" Color="0xFF8090A0"/>
    <Colorizer Name="White" ColorType="SolidFill" Color="0xFFFFFFFF"/>
    <Colorizer Name="Blue" ColorType="SolidFill" Color="0xFF2060C0"/></Colorizers>
  <Parts><Part Name="Dark" Width="8" Height="8" ResizeType="Tile" ColorizerName="Dark"/>
    <Part Name="Edge" Width="8" Height="8" ResizeType="Tile" ColorizerName="Edge"/>
    <Part Name="White" Width="8" Height="8" ResizeType="Tile" ColorizerName="White"/>
    <Part Name="Blue" Width="8" Height="8" ResizeType="Tile" ColorizerName="Blue"/></Parts>
  <Looks>
    <Look Name="Frame"><ClientPart Name="Dark" OffsetLeft="2" OffsetTop="2" OffsetRight="-2" OffsetBottom="-2"/>
      <NonClientParts><NonClientPart Name="Edge" OffsetLeft="0" OffsetTop="0" OffsetRight="0" Height="2"/>
        <NonClientPart Name="Edge" OffsetLeft="0" OffsetRight="0" OffsetBottom="0" Height="2"/>
        <NonClientPart Name="Edge" OffsetLeft="0" OffsetTop="0" OffsetBottom="0" Width="2"/>
        <NonClientPart Name="Edge" OffsetTop="0" OffsetRight="0" OffsetBottom="0" Width="2"/></NonClientParts></Look>
    <Look Name="Box"><ClientPart Name="Blue" OffsetLeft="1" OffsetTop="1" OffsetRight="-1" OffsetBottom="-1"/>
      <NonClientParts><NonClientPart Name="Edge" OffsetLeft="0" OffsetTop="0" OffsetRight="0" Height="1"/>
        <NonClientPart Name="Edge" OffsetLeft="0" OffsetRight="0" OffsetBottom="0" Height="1"/>
        <NonClientPart Name="Edge" OffsetLeft="0" OffsetTop="0" OffsetBottom="0" Width="1"/>
        <NonClientPart Name="Edge" OffsetTop="0" OffsetRight="0" OffsetBottom="0" Width="1"/></NonClientParts>
      <TextProperties TextLeftRel="0" TextLeftAbs="4" TextRightRel="1" TextRightAbs="-4" TextHAlign="0"
        TextTopRel="0" TextTopAbs="0" TextBottomRel="1" TextBottomAbs="0" TextVAlign="0.5" TextForegroundPart="White"/></Look>
    <Look Name="Item"><ClientPart Name="Dark" OffsetLeft="0" OffsetTop="0" OffsetRight="0" OffsetBottom="0"/>
      <TextProperties TextLeftRel="0" TextLeftAbs="4" TextRightRel="1" TextRightAbs="-4" TextHAlign="0"
        TextTopRel="0" TextTopAbs="0" TextBottomRel="1" TextBottomAbs="0" TextVAlign="0.5" TextForegroundPart="White"/></Look>
    <Look Name="ItemOn"><ClientPart Name="Blue" OffsetLeft="0" OffsetTop="0" OffsetRight="0" OffsetBottom="0"/>
      <TextProperties TextLeftRel="0" TextLeftAbs="4" TextRightRel="1" TextRightAbs="-4" TextHAlign="0"
        TextTopRel="0" TextTopAbs="0" TextBottomRel="1" TextBottomAbs="0" TextVAlign="0.5" TextForegroundPart="White"/></Look>
  </Looks>
  <LookLists><LookList Name="Box" NumLooks="1"><Look Name="Box" Index="0"/></LookList>
    <LookList Name="Frame" NumLooks="2"><Look Name="Frame" Index="0"/><Look Name="Frame" Index="1"/></LookList>
    <LookList Name="Item" NumLooks="14">
      <Look Name="Item" Index="0"/><Look Name="Item" Index="1"/><Look Name="Item" Index="2"/><Look Name="Item" Index="3"/>
      <Look Name="Item" Index="4"/><Look Name="Item" Index="5"/><Look Name="Item" Index="6"/><Look Name="ItemOn" Index="7"/>
      <Look Name="ItemOn" Index="8"/><Look Name="ItemOn" Index="9"/><Look Name="ItemOn" Index="10"/>
      <Look Name="ItemOn" Index="11"/><Look Name="ItemOn" Index="12"/><Look Name="ItemOn" Index="13"/></LookList></LookLists>)";

// Positions the checks rely on: "text" at 10,10 and 20 high, so its menu opens at y = 30; "low" at
// 150,170, near the bottom of the 200-pixel window; the combo menu at 150,100 and 20 high, so its
// menu hangs at y = 120; the bar's two 60-pixel titles carry their command ids in MENU_COMMANDS.
// The popup menu is defined beside top, not inside it, and has an 18-pixel item template.
const std::string kTree = R"(
  <SubControl Class="Framework.Panel" Name="top" XSizeAbs="300" YSizeAbs="200"><Skin Name="top">
    <SubControl Class="Framework.TextBox" Name="text" TabStop="1" XPositionAbs="10" YPositionAbs="10" XSizeAbs="120" YSizeAbs="20"/>
    <SubControl Class="Framework.TextBox" Name="low" TabStop="2" XPositionAbs="150" YPositionAbs="170" XSizeAbs="120" YSizeAbs="20"/>
    <SubControl Class="Framework.CheckedListBox" Name="checks" TabStop="3" XPositionAbs="10" YPositionAbs="60" XSizeAbs="100" YSizeAbs="40">
      <Skin Name="checks">
        <SubControl Class="Framework.CheckedListBoxItem" Name="item1" YSizeAbs="20" XSizeAbs="100"><Skin Name="item1">
          <SubControl Class="Framework.Button" Name="checkBox" XPositionAbs="84" YPositionAbs="4" XSizeAbs="12" YSizeAbs="12"/></Skin></SubControl>
        <SubControl Class="Framework.CheckedListBoxItem" Name="item2" YPositionToControl="item1" YPositionRel="1" YSizeAbs="20" XSizeAbs="100">
          <Skin Name="item2">
          <SubControl Class="Framework.Button" Name="checkBox" XPositionAbs="84" YPositionAbs="4" XSizeAbs="12" YSizeAbs="12"/></Skin></SubControl>
      </Skin></SubControl>
    <SubControl Class="Framework.MainMenu" Name="bar" XPositionAbs="150" YPositionAbs="130" XSizeAbs="120" YSizeAbs="20"><Skin Name="bar">
      <SubControl Class="Framework.Button" Name="menu1" TabStop="1" XSizeAbs="60" YSizeAbs="20"><Skin Name="menu1" LookList="Item"/>
        <CreateParamList><CreateParam ID="MENU_COMMANDS">EDIT_CUT;EDIT_COPY</CreateParam></CreateParamList></SubControl>
      <SubControl Class="Framework.Button" Name="menu2" TabStop="2" XPositionAbs="60" XSizeAbs="60" YSizeAbs="20"><Skin Name="menu2" LookList="Item"/>
        <CreateParamList><CreateParam ID="MENU_COMMANDS">EDIT_PASTE</CreateParam></CreateParamList></SubControl>
    </Skin></SubControl>
    <SubControl Class="Framework.ComboMenu" Name="comboMenu" TabStop="5" XPositionAbs="150" YPositionAbs="100" XSizeAbs="100" YSizeAbs="20">
      <Skin Name="comboMenu" LookList="Box"/></SubControl>
    <SubControl Class="Framework.CheckedComboBox" Name="combo" TabStop="4" XPositionAbs="150" YPositionAbs="60" XSizeAbs="100" YSizeAbs="20">
      <Skin Name="combo"><SubControl Class="Framework.CheckedListBox" Name="listBox" XSizeAbs="100" YSizeAbs="0"><Skin Name="listBox">
        <SubControl Class="Framework.CheckedListBoxItem" Name="templateItem" XSizeToControl="Client" XSizeRel="1" XSizeAbs="0" YSizeAbs="18">
          <Skin Name="templateItem"><SubControl Class="Framework.Button" Name="checkBox" XPositionAbs="84" YPositionAbs="3" XSizeAbs="12" YSizeAbs="12"/></Skin>
        </SubControl></Skin></SubControl></Skin></SubControl>
  </Skin></SubControl>
  <SubControl Class="Framework.PopupMenu" Name="contextMenu" LayoutOrder="999" XSizeAbs="100" YSizeAbs="24">
    <Skin Name="contextMenu" LookList="Frame">
      <SubControl Class="Framework.MenuItem" Name="templateItem" XSizeToControl="Client" XSizeRel="1" XSizeAbs="0" YSizeAbs="18">
        <Skin Name="templateItem" LookList="Item"/></SubControl></Skin></SubControl>)";

// Parsed with locale 9 in SetUp, matching the 0x0009 entries; these supply the menu texts Cut,
// Copy, Paste and Delete.
const std::string kStrings = R"(<Corvane_StringTable_Definitions><Application Name="Test"/><StringTable ID="Framework">
  <String ID="EDIT_CUT"><Locale LCID="0x0009">Cut</Locale></String>
  <String ID="EDIT_COPY"><Locale LCID="0x0009">Copy</Locale></String>
  <String ID="EDIT_PASTE"><Locale LCID="0x0009">Paste</Locale></String>
  <String ID="EDIT_DELETE"><Locale LCID="0x0009">Delete</Locale></String>
  </StringTable></Corvane_StringTable_Definitions>)";

// Fixture for the menu tests; renderer and clipboard are members so they outlive every use in a
// test.
class MenuTest : public ::testing::Test {
protected:
    // The renderer and clipboard are installed and the string table parsed before the tree is
    // created, so menus built later get measured text and their entries' texts. window->frame sets
    // the 300x200 area that decides whether a menu fits below its owner.
    void SetUp() override {
        LFont::SetMeasurementRenderer(renderer.Get());
        LTextClipboard::Install(&clipboard);
        skin.Load(kDefinitions, kTree);
        ASSERT_EQ(skin.factory->ParseStringTables(kStrings.c_str(), kStrings.size(), 9), S_OK);
        window->frame = {0, 0, 300, 200};
        top = skin.Create(u"top", window.Get());
        ASSERT_TRUE(top);
        text = dynamic_cast<LTextBox*>(Find(top, u"text").Get());
        ASSERT_NE(text, nullptr);
        log->Watch(*text, {u"NID_MENU_ITEM_ACTIVATED", u"NID_EDIT_PASTE_REQ"});
    }
    // Reverse of SetUp; clearing the global clipboard and renderer keeps them from pointing at
    // this fixture's members once it is gone.
    void TearDown() override {
        log->UnregisterAll();
        if (top)
            top->Destroy();
        LTextClipboard::Install(nullptr);
        LFont::SetMeasurementRenderer(nullptr);
    }
    // A right click on the control; the menu it opened, if any.
    LPopupMenu* RightClick(LControl& control) {
        // Hovers the centre first, then sends a press and a release there that differ only in
        // their last argument; the caller gets null when no menu opened and ASSERTs on it.
        const PointD c = Centre(control);
        const auto x = static_cast<std::int32_t>(c.x);
        const auto y = static_cast<std::int32_t>(c.y);
        control.SetHover(true, c);
        control.OnMouseDown(CreateMouseButtonParam(x, y, 0, 4, 0, 4).Get());
        control.OnMouseUp(CreateMouseButtonParam(x, y, 0, 4, 0, 0).Get());
        return dynamic_cast<LPopupMenu*>(control.FindChild(String(u"contextMenu")).Get());
    }
    // The menu's item texts in order, narrowed for comparison.
    std::vector<std::string> Texts(const LPopupMenu& menu) const {
        std::vector<std::string> texts;
        for (std::int32_t i = 0; i < menu.GetItemCount(); ++i)
            texts.push_back(Narrow(menu.GetItemText(i)));
        return texts;
    }

    RCPtr<LGDIRenderer> renderer{new LGDIRenderer()};
    StandardFactory skin;
    RCPtr<FakeRootWindow> window{new FakeRootWindow};
    RCPtr<LControl> top;
    LTextBox* text = nullptr;
    RCPtr<NotificationLog> log{new NotificationLog};
    // Stub clipboard: every read returns "pasted" and every write succeeds, so the result of a
    // paste is known.
    struct Clipboard : ITextClipboard {
        std::optional<String> GetText() override { return String(u"pasted"); }
        bool SetText(const String&) override { return true; }
    } clipboard;
};

// The menu's left edge matches the box's (10) and its top the box's bottom (10 + 20 = 30); its
// height is 4 items of 18 plus 2 pixels of frame on each side, 76.
TEST_F(MenuTest, ContextMenuOffersTheEditTextsAndPerformsTheChoice) {
    text->SetFocus();
    LPopupMenu* menu = RightClick(*text);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(Texts(*menu), (std::vector<std::string>{"Cut", "Copy", "Paste", "Delete"}));
    EXPECT_TRUE(menu->IsOpen());
    EXPECT_TRUE(menu->HasFocus());
    // Below the text box, inside the window, 4 items of 18 in a 2-pixel frame.
    const PointD at = menu->GetWindowPosition();
    EXPECT_EQ(at.x, 10.0);
    EXPECT_EQ(at.y, 30.0);
    EXPECT_EQ(menu->GetBounds().height, 4 * 18 + 4.0);
    // Down twice to "Paste", Enter: the text box pastes, the menu goes.
    EXPECT_EQ(PressKey(*menu, 0x28), S_OK);
    EXPECT_EQ(PressKey(*menu, 0x28), S_OK);
    EXPECT_EQ(PressKey(*menu, 0x0D), S_OK);
    // The paste request follows the menu activation in the log; the stub's text replaces the
    // content, the menu is removed from the text box and focus returns there.
    EXPECT_EQ(Narrow(text->GetText()), "pasted");
    EXPECT_EQ(log->ids, (std::vector<std::string>{"NID_MENU_ITEM_ACTIVATED", "NID_EDIT_PASTE_REQ"}));
    EXPECT_FALSE(text->FindChild(String(u"contextMenu")));
    EXPECT_TRUE(text->HasFocus());
}

// Escape removes the menu and gives focus back; moving focus to another control also removes it,
// with nothing logged.
TEST_F(MenuTest, EscapeOrLosingTheFocusClosesAndRoomDecidesTheSide) {
    LPopupMenu* menu = RightClick(*text);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(PressKey(*menu, 0x1B), S_OK);
    EXPECT_FALSE(text->FindChild(String(u"contextMenu")));
    EXPECT_TRUE(text->HasFocus());
    menu = RightClick(*text);

    ASSERT_NE(menu, nullptr);
    Find(top, u"low")->SetFocus();
    EXPECT_FALSE(text->FindChild(String(u"contextMenu")));
    EXPECT_TRUE(log->ids.empty());
    // No room below the lower box: the menu opens above it.
    LControl& low = *Find(top, u"low");
    menu = RightClick(low);
    ASSERT_NE(menu, nullptr);
    // Below "low" the 76-pixel menu would reach 190 + 76 = 266, past the 200-pixel window, so it
    // opens with its bottom at the box's top: 170 - 76 = 94.
    EXPECT_EQ(menu->GetWindowPosition().y, 170.0 - 76.0);
}

// Clicking the second item's check box ticks it and sends one notification whose normalized and
// scaled values are both 1.
TEST_F(MenuTest, CheckedListToggleSendsTheItem) {
    auto& list = dynamic_cast<LCheckedListBox&>(*Find(top, u"checks"));
    RCPtr<NotificationLog> checks(new NotificationLog);
    checks->Watch(list, {u"NID_ITEM_CHECKBOX_CLICKED"});
    ASSERT_EQ(list.GetItemCount(), 2);
    auto& second = dynamic_cast<LCheckedListBoxItem&>(*list.GetItem(1));
    ASSERT_TRUE(second.HasCheckBox());
    Click(*second.FindChild(String(u"checkBox")));
    EXPECT_TRUE(second.IsChecked());
    EXPECT_EQ(checks->ids, (std::vector<std::string>{"NID_ITEM_CHECKBOX_CLICKED"}));
    EXPECT_EQ(checks->lastNormalized, 1.0);
    EXPECT_EQ(checks->lastScaled, 1.0);
    // Space toggles the selected item's box.
    list.SetFocus();
    list.SetSelectedIndex(1);
    // The key code sits in the upper 16 bits, combined with the key-down flag; the box unticks and
    // the scaled value becomes 0.
    const RCPtr<LKeyParam> space = CreateKeyParam((0x20u << 16) | LKeyParam::kKeyDown, 0, 0, 1);
    EXPECT_EQ(list.OnKey(space.Get()), S_OK);
    EXPECT_FALSE(second.IsChecked());
    EXPECT_EQ(checks->lastScaled, 0.0);
    checks->UnregisterAll();
}

// A checked combo box shows its ticked entries and stays open while ticking.
TEST_F(MenuTest, CheckedComboBoxShowsTheTickedEntries) {
    // Entries are added through the inner list, which clones its template; each AddItem must
    // succeed.
    auto& combo = dynamic_cast<LCheckedComboBox&>(*Find(top, u"combo"));
    for (const char16_t* entry : {u"ADAT", u"S/PDIF", u"Word Clock"})
        ASSERT_GE(combo.GetListBox()->AddItem(String(entry)), 0);
    RCPtr<NotificationLog> checks(new NotificationLog);
    checks->Watch(combo, {u"NID_ITEM_CHECKBOX_CLICKED"});
    ASSERT_EQ(combo.SetDropDownOpen(true), S_OK);
    const auto box = [&](std::int32_t i) { return combo.GetListBox()->GetItem(i)->FindChild(String(u"checkBox")); };
    ASSERT_TRUE(box(1));
    Click(*box(1));
    Click(*box(2));
    // The label joins ticked entries with ", " in list order; after S/PDIF is unticked only Word
    // Clock remains, the drop-down stays open through all three clicks, and each click is logged.
    EXPECT_EQ(Narrow(combo.GetLabel()), "S/PDIF, Word Clock");
    EXPECT_TRUE(combo.IsDropDownOpen());
    Click(*box(1));
    EXPECT_EQ(Narrow(combo.GetLabel()), "Word Clock");
    EXPECT_EQ(checks->ids.size(), 3u);
    EXPECT_EQ(checks->lastNormalized, 1.0);
    checks->UnregisterAll();
}

// A combo menu opens its menu below itself and reports the choice.
TEST_F(MenuTest, ComboMenuOpensItsMenu) {
    // With no commands the drop-down refuses to open and returns E_FAIL.
    auto& combo = dynamic_cast<LComboMenu&>(*Find(top, u"comboMenu"));
    EXPECT_EQ(combo.SetDropDownOpen(true), E_FAIL);  // nothing to offer
    StringArray commands;
    commands.Append(String(u"EDIT_COPY"));
    commands.Append(String(u"EDIT_PASTE"));
    combo.SetMenuCommands(commands);
    RCPtr<NotificationLog> chosen(new NotificationLog);
    chosen->Watch(combo, {u"NID_MENU_ITEM_ACTIVATED", u"NID_DROPDOWN_OPENING"});
    combo.SetFocus();
    // The key press on the focused combo opens a menu of Copy and Paste at y = 120, the combo's
    // bottom (100 + 20).
    EXPECT_EQ(PressKey(combo, 0x28), S_OK);
    ASSERT_TRUE(combo.IsDropDownOpen());
    auto& menu = dynamic_cast<LPopupMenu&>(*combo.FindChild(String(u"contextMenu")));
    EXPECT_EQ(Texts(menu), (std::vector<std::string>{"Copy", "Paste"}));
    EXPECT_EQ(menu.GetWindowPosition().y, 120.0);
    // Moving down and activating closes the drop-down, logging the opening before the activation,
    // and focus returns to the combo; a click reopens it and SetDropDownOpen(false) closes it.
    PressKey(menu, 0x28);
    PressKey(menu, 0x0D);
    EXPECT_FALSE(combo.IsDropDownOpen());
    EXPECT_EQ(chosen->ids, (std::vector<std::string>{"NID_DROPDOWN_OPENING", "NID_MENU_ITEM_ACTIVATED"}));
    EXPECT_TRUE(combo.HasFocus());
    Click(combo);
    EXPECT_TRUE(combo.IsDropDownOpen());
    EXPECT_EQ(combo.SetDropDownOpen(false), S_OK);
    EXPECT_FALSE(combo.IsDropDownOpen());
    chosen->UnregisterAll();
}

// A main menu opens its titles' menus, moves between them and reports choices.
TEST_F(MenuTest, MainMenuOpensTitleMenus) {
    // Clicking title 0 opens its menu as a child of that title with the texts of its two commands.
    auto& bar = dynamic_cast<LMainMenu&>(*Find(top, u"bar"));
    ASSERT_EQ(bar.GetTitleCount(), 2);
    RCPtr<NotificationLog> chosen(new NotificationLog);
    chosen->Watch(bar, {u"NID_MENU_ITEM_ACTIVATED"});
    Click(*Find(top, u"bar/menu1"));
    EXPECT_EQ(bar.GetOpenTitle(), 0);
    auto* menu = dynamic_cast<LPopupMenu*>(Find(top, u"bar/menu1/contextMenu").Get());
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(Texts(*menu), (std::vector<std::string>{"Cut", "Copy"}));
    // Right: the next title's menu instead (the bottom has no room: above).
    EXPECT_EQ(PressKey(bar, 0x27), S_OK);
    EXPECT_EQ(bar.GetOpenTitle(), 1);
    EXPECT_FALSE(Find(top, u"bar/menu1/contextMenu"));
    menu = dynamic_cast<LPopupMenu*>(Find(top, u"bar/menu2/contextMenu").Get());
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(Texts(*menu), (std::vector<std::string>{"Paste"}));
    // Activating the only entry closes the menu, the open title becomes -1 and one activation is
    // logged on the bar.
    EXPECT_EQ(PressKey(*menu, 0x0D), S_OK);
    EXPECT_EQ(bar.GetOpenTitle(), -1);
    EXPECT_EQ(chosen->ids, (std::vector<std::string>{"NID_MENU_ITEM_ACTIVATED"}));
    // Down on a focused title opens it.
    Find(top, u"bar/menu1")->SetFocus();
    EXPECT_EQ(PressKey(bar, 0x28), S_OK);
    EXPECT_EQ(bar.GetOpenTitle(), 0);
    chosen->UnregisterAll();
}

TEST_F(MenuTest, OpenMenuPicture) {
    LPopupMenu* menu = RightClick(*text);
    ASSERT_NE(menu, nullptr);
    // Moving down once highlights the second item, Copy; the 100x76 picture matches the menu's
    // size.
    PressKey(*menu, 0x28);
    RCPtr<LGDIRenderContextInfo> context = LGDIRenderContextInfo::CreateOffscreen(100, 76);
    renderer->BeginFrame(context);
    menu->Paint(*renderer, RectT<long>{0, 0, 100, 76});
    renderer->EndFrame();
    EXPECT_TRUE(context->WritePng(::testing::TempDir() + "controls_menu.png"));
    EXPECT_EQ(context->ReadPixel(0, 30), 0xFF8090A0u);  // frame
    EXPECT_EQ(context->ReadPixel(95, 2 + 18 + 9), 0xFF2060C0u);  // the chosen "Copy"
    EXPECT_EQ(context->ReadPixel(95, 2 + 9), 0xFF303038u);
    // Counts white text pixels in the left part of item 0, from the frame's inner edge at 2 down
    // 18 pixels.
    int bright = 0;
    for (int y = 2; y < 20; ++y)
        for (int x = 2; x < 40; ++x)
            bright += (context->ReadPixel(x, y) & 0xFF) > 200 ? 1 : 0;
    EXPECT_GT(bright, 15);  // "Cut" in white
}

// Paints the window's area `area` of the tree (the open menus included).
RCPtr<LGDIRenderContextInfo> PaintArea(LGDIRenderer& renderer, LControl& top, RectT<long> area, const std::string& png) {
    // The translate by minus the area's origin maps window point (area.x, area.y) to picture pixel
    // 0,0; with area 140,90, window 150,100 becomes 10,10. PopState undoes it before the frame
    // ends.
    RCPtr<LGDIRenderContextInfo> context = LGDIRenderContextInfo::CreateOffscreen(area.width, area.height);
    renderer.BeginFrame(context);
    renderer.PushTranslate(PointT<double>{static_cast<double>(-area.x), static_cast<double>(-area.y)});
    top.Paint(renderer, area);
    renderer.PopState();
    renderer.EndFrame();
    EXPECT_TRUE(context->WritePng(::testing::TempDir() + png));
    return context;
}

// Light text pixels in a rectangle of the picture.
int Bright(const LGDIRenderContextInfo& picture, int left, int top, int right, int bottom) {
    int count = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x)
            count += (picture.ReadPixel(x, y) & 0xFF) > 200 && ((picture.ReadPixel(x, y) >> 16) & 0xFF) > 200 ? 1 : 0;
    return count;
}

TEST_F(MenuTest, ComboMenuPicture) {
    auto& combo = dynamic_cast<LComboMenu&>(*Find(top, u"comboMenu"));
    combo.SetLabel(String(u"Routing"));
    StringArray commands;
    commands.Append(String(u"EDIT_COPY"));
    commands.Append(String(u"EDIT_PASTE"));
    combo.SetMenuCommands(commands);
    // The box alone: its edge, face and label; nothing below it.
    const auto closed = PaintArea(*renderer, *top, {140, 90, 120, 80}, "controls_combomenu_closed.png");
    EXPECT_EQ(closed->ReadPixel(10, 10), 0xFF8090A0u);  // edge at 150,100
    EXPECT_EQ(closed->ReadPixel(105, 25), 0xFF2060C0u); // face
    EXPECT_GT(Bright(*closed, 12, 11, 80, 29), 15);     // "Routing"
    EXPECT_NE(closed->ReadPixel(10, 31), 0xFF8090A0u);
    // Open: the menu hangs below the box with its entries.
    ASSERT_EQ(combo.SetDropDownOpen(true), S_OK);
    const auto open = PaintArea(*renderer, *top, {140, 90, 120, 80}, "controls_combomenu_open.png");
    EXPECT_EQ(open->ReadPixel(105, 25), 0xFF2060C0u);   // the box stays
    EXPECT_EQ(open->ReadPixel(10, 31), 0xFF8090A0u);    // the menu's frame at 150,121
    EXPECT_EQ(open->ReadPixel(95, 45), 0xFF2060C0u);    // the first entry, chosen
    EXPECT_EQ(open->ReadPixel(95, 60), 0xFF303038u);    // the second
    EXPECT_GT(Bright(*open, 12, 32, 80, 50), 15);       // "Copy"
    EXPECT_GT(Bright(*open, 12, 50, 80, 68), 15);       // "Paste"
}

TEST_F(MenuTest, MainMenuPicture) {
    auto& bar = dynamic_cast<LMainMenu&>(*Find(top, u"bar"));
    Find(top, u"bar/menu1")->SetLabel(String(u"Edit"));
    Find(top, u"bar/menu2")->SetLabel(String(u"View"));
    // Area origin 140,70: the bar at window 150,130 appears at picture 10,60, with title 0
    // spanning x 10 to 70 and title 1 x 70 to 130.
    const auto closed = PaintArea(*renderer, *top, {140, 70, 140, 130}, "controls_mainmenu_closed.png");
    EXPECT_EQ(closed->ReadPixel(50, 62), 0xFF303038u);  // both titles in their resting look
    EXPECT_EQ(closed->ReadPixel(110, 62), 0xFF303038u);
    EXPECT_GT(Bright(*closed, 10, 60, 70, 80), 10);      // "Edit"
    EXPECT_NE(closed->ReadPixel(20, 40), 0xFF303038u);   // nothing above the bar
    // The first title open: its menu below it, the bar as it was.
    ASSERT_NE(bar.Open(0), nullptr);
    const auto open = PaintArea(*renderer, *top, {140, 70, 140, 130}, "controls_mainmenu_open.png");
    EXPECT_EQ(open->ReadPixel(110, 62), 0xFF303038u);
    EXPECT_GT(Bright(*open, 70, 60, 130, 80), 10);      // "View"
    bool frame = false;
    for (int y = 80; y < 130 && !frame; ++y)
        frame = open->ReadPixel(10, y) == 0xFF8090A0u;
    EXPECT_TRUE(frame);                                   // the open menu's frame under the title
    EXPECT_FALSE(closed->ReadPixel(10, 81) == 0xFF8090A0u);
    // Item rows are 18 pixels tall, so Cut and Copy are counted in bands 82 to 100 and 100 to 118.
    EXPECT_GT(Bright(*open, 12, 82, 80, 100), 15);       // "Cut"
    EXPECT_GT(Bright(*open, 12, 100, 80, 118), 15);      // "Copy"
}

} // namespace
} // namespace control_test
