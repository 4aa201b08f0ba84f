// LComboBox: initial selection, selection echoes, opening down and up with
// the space rule, mouse and keys.
#include "ControlsTestSupport.h"

#include "Controls/ComboBox.h"
#include "Controls/ListBox.h"

namespace control_test {
namespace {

// Two combo boxes (20 high) in a 300-high window: one near the top, one
// near the bottom; lists of 18-pixel items.
std::string Combo(const char* name, int y, const char* extra) {
    return std::string("<SubControl Class=\"Framework.ComboBox\" Name=\"") + name +
           "\" XPositionAbs=\"10\" YPositionAbs=\"" + std::to_string(y) + "\" XSizeAbs=\"100\" YSizeAbs=\"20\">" + extra +
           "<Skin Name=\"" + name + "\">"
           "<SubControl Class=\"Framework.ListBox\" Name=\"listBox\" XSizeAbs=\"100\" YSizeAbs=\"0\">"
           "<Skin Name=\"listBox\"><SubControl Class=\"Framework.ListBoxItem\" Name=\"templateItem\" "
           "XSizeToControl=\"Client\" XSizeRel=\"1\" XSizeAbs=\"0\" YSizeAbs=\"18\"/></Skin></SubControl>"
           "</Skin></SubControl>";
}

class ComboBoxTest : public ::testing::Test {
protected:
    void SetUp() override {
        window->frame = {0, 0, 300, 300};
        skin.Load("", "<SubControl Class=\"Framework.Panel\" Name=\"top\" XSizeAbs=\"300\" YSizeAbs=\"300\"><Skin Name=\"top\">" +
                          Combo("upper", 20, "") +
                          Combo("lower", 250,
                                "<CreateParamList><CreateParam ID=\"INITIAL_SELECTED_INDEX\">2</CreateParam></CreateParamList>") +
                          "</Skin></SubControl>");
        top = skin.Create(u"top", window.Get());
        ASSERT_TRUE(top);
        upper = dynamic_cast<LComboBox*>(Find(top, u"upper").Get());
        lower = dynamic_cast<LComboBox*>(Find(top, u"lower").Get());
        ASSERT_NE(upper, nullptr);
        ASSERT_NE(lower, nullptr);
        for (LComboBox* combo : {upper, lower}) {
            for (const char16_t* text : {u"44100", u"48000", u"88200", u"96000", u"176400", u"192000"})
                combo->GetListBox()->AddItem(String(text));
        }
        log->Watch(*upper, {u"NID_SELECTION_CHANGE", u"NID_DROPDOWN_OPENING"});
    }
    void TearDown() override {
        log->UnregisterAll();
        if (top)
            top->Destroy();
    }
    RectT<double> ListInWindow(LComboBox& combo) {
        const LControl& list = *combo.GetListBox();
        const PointD at = list.GetWindowPosition();
        return {at.x, at.y, list.GetBounds().width, list.GetBounds().height};
    }

    StandardFactory skin;
    RCPtr<FakeRootWindow> window{new FakeRootWindow};
    RCPtr<LControl> top;
    LComboBox* upper = nullptr;
    LComboBox* lower = nullptr;
    RCPtr<NotificationLog> log{new NotificationLog};
};

TEST_F(ComboBoxTest, SelectionShowsTheEntryAndEchoesChanges) {
    EXPECT_FALSE(upper->IsDropDownOpen());
    EXPECT_EQ(upper->SetSelectedIndex(1), 1);
    EXPECT_EQ(upper->GetLabel(), String(u"48000"));
    // Selecting the shown entry again is no change; a value from outside is.
    EXPECT_EQ(upper->SetSelectedIndex(1), 1);
    EXPECT_EQ(upper->SetSelectedIndex(3), 3);
    EXPECT_EQ(log->ids, (std::vector<std::string>{"NID_SELECTION_CHANGE", "NID_SELECTION_CHANGE"}));
    EXPECT_EQ(upper->SetSelectedIndex(-1), -1);
    EXPECT_EQ(upper->GetListBox()->GetSelectedIndex(), -1);
    EXPECT_EQ(upper->SetSelectedIndex(9), -1);
    EXPECT_EQ(log->ids.size(), 2u);
}

TEST_F(ComboBoxTest, OpensDownwardsWithRoomAndUpwardsWithout) {
    upper->SetSelectedIndex(2);
    log->ids.clear();
    ASSERT_EQ(upper->SetDropDownOpen(true), S_OK);
    EXPECT_TRUE(upper->IsDropDownOpen());
    EXPECT_FALSE(upper->OpenedUpwards());
    EXPECT_EQ(ListInWindow(*upper), Rect(10, 40, 100, 108));  // below, all six items
    EXPECT_EQ(upper->GetListBox()->GetSelectedIndex(), 2);    // the label's entry
    EXPECT_TRUE(upper->GetListBox()->HasFocus());
    EXPECT_EQ(log->ids, (std::vector<std::string>{"NID_DROPDOWN_OPENING"}));

    // 25 pixels below (300 - 270 - 5), 245 above: upwards, ending at its top.
    ASSERT_EQ(lower->SetDropDownOpen(true), S_OK);
    EXPECT_TRUE(lower->OpenedUpwards());
    EXPECT_EQ(ListInWindow(*lower), Rect(10, 250 - 108, 100, 108));
}

TEST_F(ComboBoxTest, KeysAndPressesOpenAndClose) {
    EXPECT_EQ(lower->GetInitialIndex(), 2);
    EXPECT_EQ(upper->GetInitialIndex(), 0);
    upper->SetFocus();
    EXPECT_EQ(PressKey(*upper, 0x28), S_OK);  // Down opens
    EXPECT_TRUE(upper->IsDropDownOpen());
    // A choice in the open list: Down, then Enter in the list.
    EXPECT_EQ(PressKey(*upper->GetListBox(), 0x28), S_OK);
    EXPECT_EQ(PressKey(*upper->GetListBox(), 0x0D), S_OK);
    EXPECT_FALSE(upper->IsDropDownOpen());
    EXPECT_EQ(upper->GetSelectedIndex(), 1);
    EXPECT_EQ(upper->GetLabel(), String(u"48000"));
    EXPECT_TRUE(upper->HasFocus());
    EXPECT_EQ(PressKey(*upper, 0x0D), S_OK);  // Return opens
    EXPECT_TRUE(upper->IsDropDownOpen());
    upper->SetFocus();  // the combo box takes the focus back: closes
    EXPECT_FALSE(upper->IsDropDownOpen());
    EXPECT_EQ(PressKey(*upper, 0x28), S_OK);
    EXPECT_TRUE(upper->IsDropDownOpen());
    EXPECT_EQ(PressKey(*upper, 0x1B), S_OK);  // Escape closes
    EXPECT_FALSE(upper->IsDropDownOpen());
    // Escape reaches the open list, which holds the focus: the list passes
    // it to its combo box, which closes it and takes the focus back.
    EXPECT_EQ(PressKey(*upper, 0x28), S_OK);
    EXPECT_TRUE(upper->GetListBox()->HasFocus());
    EXPECT_EQ(PressKey(*upper->GetListBox(), 0x1B), S_OK);
    EXPECT_FALSE(upper->IsDropDownOpen());
    EXPECT_TRUE(upper->HasFocus());
    EXPECT_EQ(PressKey(*upper->GetListBox(), 0x1B), S_FALSE) << "a closed list passes nothing on";

    // A press opens the closed list; the next press closes it.
    Click(*upper);
    EXPECT_TRUE(upper->IsDropDownOpen());
    Click(*upper);
    EXPECT_FALSE(upper->IsDropDownOpen());
}

// The look slot follows the state: closed 0 normal, 1 hovered, 2 pressed,
// 3 focused (over hover); open 4, 5 hovered; 6 disabled.
TEST_F(ComboBoxTest, LookFollowsTheState) {
    EXPECT_EQ(upper->ComputeLookIndex(), 0);
    const PointD c = Centre(*upper);
    upper->SetHover(true, c);
    EXPECT_EQ(upper->ComputeLookIndex(), 1);
    upper->SetFocus();
    EXPECT_EQ(upper->ComputeLookIndex(), 3);
    upper->OnMouseDown(LeftAt(c.x, c.y).Get());
    EXPECT_TRUE(upper->IsDropDownOpen());
    EXPECT_EQ(upper->ComputeLookIndex(), 5);
    upper->OnMouseUp(LeftAt(c.x, c.y).Get());
    upper->SetHover(false);
    EXPECT_EQ(upper->ComputeLookIndex(), 4);
    upper->SetDropDownOpen(false);
    upper->SetEnabled(false);
    EXPECT_EQ(upper->ComputeLookIndex(), 6);
}

} // namespace
} // namespace control_test
