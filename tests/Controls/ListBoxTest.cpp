// LListBox: items cloned from the template, stacking and names, selection
// notifications, the keyboard; a list without template.
#include "ControlsTestSupport.h"

#include "Controls/MultiColumnListBox.h"
#include "Renderer/Gdi/GDIRenderContextInfo.h"
#include "Renderer/Gdi/GDIRenderer.h"
#include "Utilities/Graphics/Font.h"

#include "Controls/ListBox.h"

namespace control_test {
namespace {

// Builds a 300-pixel panel holding two list boxes from the inline skin, "list" with an 18-pixel
// item template and "bare" with none, and checks cloning, naming and stacking of items, selection
// and activation notifications, keyboard navigation with scrolling, and that emptying and
// refilling the list leaves it whole. The fixture creates the tree fresh for each test, logs the
// list's selection-change and item-activated notifications, and destroys the tree afterwards. The
// list is 54 pixels high, so exactly three 18-pixel items fit in its view. A second test, without
// the fixture, builds a sortable two-column list with its own looks and checks sorting, selection
// tracking, input events and a painted picture.
const std::string kTree = R"(
  <SubControl Class="Framework.Panel" Name="top" XSizeAbs="300" YSizeAbs="300">
    <Skin Name="top">
      <SubControl Class="Framework.ListBox" Name="list" TabStop="1" XPositionAbs="10" YPositionAbs="10" XSizeAbs="100" YSizeAbs="54">
        <Skin Name="list">
          <SubControl Class="Framework.ListBoxItem" Name="templateItem" XSizeToControl="Client" XSizeRel="1" XSizeAbs="0" YSizeAbs="18"/>
        </Skin>
      </SubControl>
      <SubControl Class="Framework.ListBox" Name="bare" TabStop="2" XPositionAbs="150" YPositionAbs="10" XSizeAbs="100" YSizeAbs="54"/>
    </Skin>
  </SubControl>)";

// Fixture shared by the single-list tests; each test gets its own skin, root window, tree and log.
class ListBoxTest : public ::testing::Test {
protected:
    // Loads the tree with no extra definitions, creates "top" under the fake root window and finds
    // the list by its path; the ASSERTs stop the test before a null pointer is used. Watching
    // starts only after creation, so only notifications raised after creation are logged.
    void SetUp() override {
        skin.Load("", kTree);
        top = skin.Create(u"top", window.Get());
        ASSERT_TRUE(top);
        list = dynamic_cast<LListBox*>(Find(top, u"list").Get());
        ASSERT_NE(list, nullptr);
        log->Watch(*list, {u"NID_SELECTION_CHANGE", u"NID_ITEM_ACTIVATED"});
    }
    // The log is unregistered before the tree is destroyed; the null check covers a SetUp that
    // failed at Create.
    void TearDown() override {
        log->UnregisterAll();
        if (top)
            top->Destroy();
    }
    // Appends count items labelled "entry"; each AddItem must return the next index (0, 1, 2,
    // ...), so Fill expects the list to start empty.
    void Fill(int count) {
        for (int i = 0; i < count; ++i)
            ASSERT_EQ(list->AddItem(String(u"entry")), i);
    }

    StandardFactory skin;
    RCPtr<FakeRootWindow> window{new FakeRootWindow};
    RCPtr<LControl> top;
    // Raw pointer into the tree held through top; valid until TearDown destroys the tree.
    LListBox* list = nullptr;
    RCPtr<NotificationLog> log{new NotificationLog};
};

// The template stays hidden while each clone takes its 18-pixel height and sits directly below the
// previous one, so item i's top is 18 * i (item 3 at y = 54). Clones are named ItemControl plus a
// one-based number, so index 3 is ItemControl4, and they are found by that path under the list.
TEST_F(ListBoxTest, ItemsStackDownwardsUnderTheirNames) {
    EXPECT_TRUE(list->HasTemplate());
    EXPECT_FALSE(Find(top, u"list/templateItem")->IsVisible());
    Fill(4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(list->GetItem(i)->GetBounds(), Rect(0, 18.0 * i, list->GetItem(i)->GetBounds().width, 18)) << i;
    EXPECT_EQ(list->GetItem(3)->GetName(), String(u"ItemControl4"));
    EXPECT_TRUE(Find(top, u"list/ItemControl4"));
}

// With no template there is nothing to clone: AddItem reports -1 and the item count stays 0.
TEST_F(ListBoxTest, WithoutTemplateNothingIsAdded) {
    auto* bare = dynamic_cast<LListBox*>(Find(top, u"bare").Get());
    ASSERT_NE(bare, nullptr);
    EXPECT_FALSE(bare->HasTemplate());
    EXPECT_EQ(bare->AddItem(String(u"x")), -1);
    EXPECT_EQ(bare->GetItemCount(), 0);
}

// While suppression is on, neither filling nor selecting index 1 logs anything.
TEST_F(ListBoxTest, SelectionNotifiesUnlessSuppressed) {
    list->SetSuppressSelectionNotification(true);
    Fill(3);
    list->SetSelectedIndex(1);
    EXPECT_TRUE(log->ids.empty());
    list->SetSuppressSelectionNotification(false);
    // A press on an item selects it; a click activates it.
    Click(*list->GetItem(2));
    EXPECT_EQ(list->GetSelectedIndex(), 2);
    EXPECT_EQ(list->GetItem(2)->GetValue(), 1.0);
    EXPECT_EQ(list->GetItem(1)->GetValue(), 0.0);
    EXPECT_EQ(log->ids, (std::vector<std::string>{"NID_SELECTION_CHANGE", "NID_ITEM_ACTIVATED"}));
    EXPECT_TRUE(list->HasFocus());
    // Index 7 is out of range for three items: SetSelectedIndex returns -1 and the selection stays
    // at 2.
    EXPECT_EQ(list->SetSelectedIndex(7), -1);
    EXPECT_EQ(list->GetSelectedIndex(), 2);
}

TEST_F(ListBoxTest, KeyboardMovesTheSelectionAndScrollsItIntoView) {
    Fill(6);  // 108 pixels in a 54-pixel view: three items show
    list->SetFocus();
    struct Step {
        std::uint32_t key;
        std::int32_t selected;
    };
    // Traced from the starting state: the first 0x28 selects 0, then 1, 2 and 3; 0x23 jumps to the
    // last item, 5; a further 0x28 stays at 5; 0x26 steps back to 4; 0x24 returns to 0; and 0x22
    // moves from 0 to 3, the three items the view holds.
    const Step steps[] = {{0x28, 0}, {0x28, 1}, {0x28, 2}, {0x28, 3}, {0x23, 5}, {0x28, 5}, {0x26, 4}, {0x24, 0}, {0x22, 3}};
    for (const Step& step : steps) {
        EXPECT_EQ(PressKey(*list, step.key), S_OK);
        EXPECT_EQ(list->GetSelectedIndex(), step.selected) << step.key;
        // The selected item must lie wholly inside the visible band from the scroll offset to
        // offset plus view height; at index 5 the item spans 90 to 108, so with a 54-pixel view
        // the offset must be exactly 54.
        const RectT<double> item = list->GetItem(step.selected)->GetBounds();
        const double offset = list->GetScrollOffset().y;
        EXPECT_GE(item.y, offset) << step.key;
        EXPECT_LE(item.y + item.height, offset + list->GetViewRect().height) << step.key;
    }
    // Clearing first isolates the last key press, which must log only an item activation and no
    // selection change.
    log->ids.clear();
    EXPECT_EQ(PressKey(*list, 0x0D), S_OK);
    EXPECT_EQ(log->ids, (std::vector<std::string>{"NID_ITEM_ACTIVATED"}));
}

// Emptying and refilling the list (as owners do before each opening) keeps
// the list whole: removed items take their hold on the list with them.
TEST_F(ListBoxTest, RefillingKeepsTheListAlive) {
    // Children that aren't items, such as the hidden template, are counted once so the final check
    // shows that removed items leave no children behind.
    const std::int32_t others = list->GetChildren().GetCount() - list->GetItemCount();
    for (int round = 0; round < 3; ++round) {
        list->RemoveAllItems();
        for (int i = 0; i < 2; ++i)
            ASSERT_EQ(list->AddItem(String(u"again")), i);
        // Taking and dropping a counted reference each round checks that the list outlives a count
        // going up and back down after its items were replaced; the final Find shows it is still
        // in the tree.
        RCPtr<LControl> held(list);
        held.Reset();
    }
    EXPECT_EQ(list->GetItemCount(), 2);
    EXPECT_EQ(list->GetChildren().GetCount(), others + 2);
    EXPECT_TRUE(Find(top, u"list"));
}

// The sortable multi-column list: header clicks sort (numbers by value,
// text without case, again reverses), the selection follows its row,
// keys, double click, wheel, a refused column, and a picture.
TEST(MultiColumnListBoxTest, HeadersSortAndTheSelectionFollows) {
    // The renderer is installed for text measurement for the whole test and reset to null at its
    // end, so later tests don't see it.
    RCPtr<LGDIRenderer> renderer(new LGDIRenderer());
    LFont::SetMeasurementRenderer(renderer.Get());
    StandardFactory skin;
    // One look paints the client area in Dark (0xFF202830) with white text; the table is 120x80 at
    // 10,10 with two 60-pixel-wide, 18-pixel-high header buttons side by side.
    skin.Load(R"(<Colorizers><Colorizer Name="Dark" ColorType="SolidFill" Color="0xFF202830"/>
        <Colorizer Name="White" ColorType="SolidFill" Color="0xFFFFFFFF"/></Colorizers>
      <Parts><Part Name="Dark" Width="8" Height="8" ResizeType="Tile" ColorizerName="Dark"/>
        <Part Name="White" Width="8" Height="8" ResizeType="Tile" ColorizerName="White"/></Parts>
      <Looks><Look Name="List"><ClientPart Name="Dark" OffsetLeft="0" OffsetTop="0" OffsetRight="0" OffsetBottom="0"/>
        <TextProperties TextLeftRel="0" TextLeftAbs="0" TextRightRel="1" TextRightAbs="0" TextHAlign="0"
          TextTopRel="0" TextTopAbs="0" TextBottomRel="1" TextBottomAbs="0" TextVAlign="0" TextForegroundPart="White"/></Look></Looks>
      <LookLists><LookList Name="List" NumLooks="1"><Look Name="List" Index="0"/></LookList></LookLists>)",
              R"(<SubControl Class="Framework.Panel" Name="top" XSizeAbs="300" YSizeAbs="200"><Skin Name="top">
        <SubControl Class="Framework.listbox2ColumnSortable" Name="table" TabStop="1" XPositionAbs="10" YPositionAbs="10" XSizeAbs="120" YSizeAbs="80">
          <Skin Name="table" LookList="List">
            <SubControl Class="Framework.Button" Name="buttonColumnHeader1" XSizeAbs="60" YSizeAbs="18"/>
            <SubControl Class="Framework.Button" Name="buttonColumnHeader2" XPositionAbs="60" XSizeAbs="60" YSizeAbs="18"/>
          </Skin></SubControl></Skin></SubControl>)");
    RCPtr<FakeRootWindow> window(new FakeRootWindow);
    const RCPtr<LControl> top = skin.Create(u"top", window.Get());
    ASSERT_TRUE(top);
    auto& table = dynamic_cast<LMultiColumnListBox&>(*Find(top, u"table"));
    ASSERT_EQ(table.GetColumnCount(), 2);
    // Sizes are text, so a text sort would put "16" before "2"; the expected order 2, 8, 16 below
    // shows the second column sorts by value.
    for (const auto& [name, size] : {std::pair{u"Kestrel", u"8"}, {u"alpha", u"16"}, {u"Beta", u"2"}}) {
        StringArray row;
        row.Append(String(name));
        row.Append(String(size));
        table.AddRow(row);
    }
    RCPtr<NotificationLog> log(new NotificationLog);
    log->Watch(table, {u"NID_SELECTION_CHANGE", u"NID_ITEM_DOUBLE_CLICKED", u"NID_SCROLL_OFFSET_CHANGE"});
    // Reads column c from top to bottom in the current row order.
    const auto column = [&](std::int32_t c) {
        std::vector<std::string> cells;
        for (std::int32_t r = 0; r < table.GetRowCount(); ++r)
            cells.push_back(Narrow(table.GetCell(r, c)));
        return cells;
    };
    table.SetSelectedIndex(0);  // "Kestrel"
    // After sorting, the selection still names Kestrel, whatever row it now occupies.
    Click(*Find(top, u"table/buttonColumnHeader2"));
    EXPECT_EQ(column(1), (std::vector<std::string>{"2", "8", "16"}));
    EXPECT_EQ(Narrow(table.GetCell(table.GetSelectedIndex(), 0)), "Kestrel");
    // A second click on the same header reverses the order and sets the descending flag.
    Click(*Find(top, u"table/buttonColumnHeader2"));
    EXPECT_EQ(column(1), (std::vector<std::string>{"16", "8", "2"}));
    EXPECT_TRUE(table.IsSortDescending());
    // Names sort without case (alpha, Beta, Kestrel), and the still-selected Kestrel has moved to
    // row 2.
    Click(*Find(top, u"table/buttonColumnHeader1"));
    EXPECT_EQ(column(0), (std::vector<std::string>{"alpha", "Beta", "Kestrel"}));
    EXPECT_EQ(table.GetSelectedIndex(), 2);
    // Column 2 doesn't exist in a two-column table, so PerformSort must throw; rfind at position 0
    // tests that the message begins with the expected prefix.
    try {
        table.PerformSort(2, false);
        FAIL() << "no error";
    } catch (const RuntimeError& error) {
        EXPECT_EQ(std::string(error.what()).rfind("Runtime Error : Oryx::LMultiColumnListBox::PerformSort : Controls/MultiColumnListBox", 0), 0u)
            << error.what();
    }
    // A press on the second row selects it; keys; Enter and a double click.
    const PointD at = table.GetWindowPosition();
    // Headers take the top 18 pixels, and 1.5 row heights below them is the middle of row 1; with
    // 20-pixel rows that is at.y + 48.
    const double rowY = at.y + 18 + table.GetRowHeight() * 1.5;
    table.OnMouseDown(LeftAt(at.x + 20, rowY).Get());
    table.OnMouseUp(LeftAt(at.x + 20, rowY).Get());
    EXPECT_EQ(table.GetSelectedIndex(), 1);
    // 0x28 moves the selection from 1 to 2, and 0x24 takes it back to 0.
    EXPECT_EQ(PressKey(table, 0x28), S_OK);
    EXPECT_EQ(table.GetSelectedIndex(), 2);
    EXPECT_EQ(PressKey(table, 0x24), S_OK);
    EXPECT_EQ(table.GetSelectedIndex(), 0);
    log->ids.clear();
    EXPECT_EQ(PressKey(table, 0x0D), S_OK);
    // Trace of the log below: the key press on row 0 logs a double click; this press and release
    // on row 1 select it and count as a double click; the wheel step scrolls one row, logging an
    // offset change and making row 1 the first visible.
    table.OnMouseDown(CreateMouseButtonParam(static_cast<std::int32_t>(at.x + 20), static_cast<std::int32_t>(rowY), 0, 1, 1, 1).Get());
    table.OnMouseUp(LeftAt(at.x + 20, rowY).Get());
    table.OnVerticalWheel(-1, 0);
    EXPECT_EQ(log->ids, (std::vector<std::string>{"NID_ITEM_DOUBLE_CLICKED", "NID_SELECTION_CHANGE",
                                                  "NID_ITEM_DOUBLE_CLICKED", "NID_SCROLL_OFFSET_CHANGE"}));
    EXPECT_EQ(table.GetFirstVisibleRow(), 1);
    // Scrolling back lets the painted rows start again from row 0, as the pixel checks below
    // assume.
    table.OnVerticalWheel(1, 0);
    // Picture: the rows under the headers, the selected one tinted.
    RCPtr<LGDIRenderContextInfo> context = LGDIRenderContextInfo::CreateOffscreen(120, 80);
    renderer->BeginFrame(context);
    table.Paint(*renderer, RectT<long>{0, 0, 120, 80});
    renderer->EndFrame();
    EXPECT_TRUE(context->WritePng(::testing::TempDir() + "controls_multicolumn.png"));
    // First pixel row of row 1: 18 header pixels plus one row height. At x = 115, right of any
    // text, the selected row 1 isn't plain Dark while row 0 at y = 19 is.
    const auto rowTop = static_cast<std::int32_t>(18 + table.GetRowHeight());
    EXPECT_NE(context->ReadPixel(115, rowTop + 1), 0xFF202830u);  // row 1 selected
    EXPECT_EQ(context->ReadPixel(115, 19), 0xFF202830u);
    // Counts pixels whose low (blue) byte exceeds 200 in the first column of row 0, where "alpha"
    // is drawn in white on Dark; the Dark fill's blue byte is 0x30, so only text counts.
    int bright = 0;
    for (int y = 18; y < 18 + static_cast<int>(table.GetRowHeight()); ++y)
        for (int x = 0; x < 60; ++x)
            bright += (context->ReadPixel(x, y) & 0xFF) > 200 ? 1 : 0;
    EXPECT_GT(bright, 10);  // "alpha"
    // Teardown in reverse order: unregister the log, destroy the tree, then remove the measurement
    // renderer.
    log->UnregisterAll();
    top->Destroy();
    LFont::SetMeasurementRenderer(nullptr);
}

} // namespace
} // namespace control_test
