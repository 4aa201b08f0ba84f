// LListBox: items cloned from the template, stacking and names, selection
// notifications, the keyboard; a list without template.
#include "ControlsTestSupport.h"

#include "Controls/ListBox.h"

namespace control_test {
namespace {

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

class ListBoxTest : public ::testing::Test {
protected:
    void SetUp() override {
        skin.Load("", kTree);
        top = skin.Create(u"top", window.Get());
        ASSERT_TRUE(top);
        list = dynamic_cast<LListBox*>(Find(top, u"list").Get());
        ASSERT_NE(list, nullptr);
        log->Watch(*list, {u"NID_SELECTION_CHANGE", u"NID_ITEM_ACTIVATED"});
    }
    void TearDown() override {
        log->UnregisterAll();
        if (top)
            top->Destroy();
    }
    void Fill(int count) {
        for (int i = 0; i < count; ++i)
            ASSERT_EQ(list->AddItem(String(u"entry")), i);
    }

    StandardFactory skin;
    RCPtr<FakeRootWindow> window{new FakeRootWindow};
    RCPtr<LControl> top;
    LListBox* list = nullptr;
    RCPtr<NotificationLog> log{new NotificationLog};
};

TEST_F(ListBoxTest, ItemsStackDownwardsUnderTheirNames) {
    EXPECT_TRUE(list->HasTemplate());
    EXPECT_FALSE(Find(top, u"list/templateItem")->IsVisible());
    Fill(4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(list->GetItem(i)->GetBounds(), Rect(0, 18.0 * i, list->GetItem(i)->GetBounds().width, 18)) << i;
    EXPECT_EQ(list->GetItem(3)->GetName(), String(u"ItemControl4"));
    EXPECT_TRUE(Find(top, u"list/ItemControl4"));
}

TEST_F(ListBoxTest, WithoutTemplateNothingIsAdded) {
    auto* bare = dynamic_cast<LListBox*>(Find(top, u"bare").Get());
    ASSERT_NE(bare, nullptr);
    EXPECT_FALSE(bare->HasTemplate());
    EXPECT_EQ(bare->AddItem(String(u"x")), -1);
    EXPECT_EQ(bare->GetItemCount(), 0);
}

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
    const Step steps[] = {{0x28, 0}, {0x28, 1}, {0x28, 2}, {0x28, 3}, {0x23, 5}, {0x28, 5}, {0x26, 4}, {0x24, 0}, {0x22, 3}};
    for (const Step& step : steps) {
        EXPECT_EQ(PressKey(*list, step.key), S_OK);
        EXPECT_EQ(list->GetSelectedIndex(), step.selected) << step.key;
        const RectT<double> item = list->GetItem(step.selected)->GetBounds();
        const double offset = list->GetScrollOffset().y;
        EXPECT_GE(item.y, offset) << step.key;
        EXPECT_LE(item.y + item.height, offset + list->GetViewRect().height) << step.key;
    }
    log->ids.clear();
    EXPECT_EQ(PressKey(*list, 0x0D), S_OK);
    EXPECT_EQ(log->ids, (std::vector<std::string>{"NID_ITEM_ACTIVATED"}));
}

// Emptying and refilling the list (as owners do before each opening) keeps
// the list whole: removed items take their hold on the list with them.
TEST_F(ListBoxTest, RefillingKeepsTheListAlive) {
    const std::int32_t others = list->GetChildren().GetCount() - list->GetItemCount();
    for (int round = 0; round < 3; ++round) {
        list->RemoveAllItems();
        for (int i = 0; i < 2; ++i)
            ASSERT_EQ(list->AddItem(String(u"again")), i);
        RCPtr<LControl> held(list);
        held.Reset();
    }
    EXPECT_EQ(list->GetItemCount(), 2);
    EXPECT_EQ(list->GetChildren().GetCount(), others + 2);
    EXPECT_TRUE(Find(top, u"list"));
}

} // namespace
} // namespace control_test
