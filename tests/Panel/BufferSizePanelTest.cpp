// The buffer size panel of the shipped skin: positions of doubling and step
// ranges, the controls of each mode, rejected ranges and the sizes sent.
#include "PanelViewsTestSupport.h"

#include "Controls/Slider.h"

namespace views_test {
namespace {

// Each test starts from the shipped skin's buffer size panel, with a listener recording every size
// the panel sends as NID_BUFFER_SIZE_CHANGE.
class BufferSizePanelTest : public ViewsFixture {
protected:
    void SetUp() override {
        ViewsFixture::SetUp();
        // The skin must be built before BufferPanel can find the panel. The ASSERT in SetUp ends
        // the test early if the panel is absent.
        CreateShipped();
        panel = BufferPanel();
        ASSERT_TRUE(panel);
        sent->Watch(panel.Get(), NID_BUFFER_SIZE_CHANGE);
    }
    RCPtr<LControl> Child(const char16_t* name) const { return panel->FindChild(String(name)); }
    bool Shown(const char16_t* name) const { return Child(name)->GetLayout()->visible; }
    // A dynamic_cast to a reference throws std::bad_cast if the named child is of another class,
    // so a wrong skin fails loudly here.
    LComboBox& Combo() const { return dynamic_cast<LComboBox&>(*Child(u"comboBoxBuffer")); }
    LSlider& Slider() const { return dynamic_cast<LSlider&>(*Child(u"slider")); }

    RCPtr<LBufferSizePanel> panel;
    RCPtr<Listener> sent{new Listener};
};

TEST_F(BufferSizePanelTest, StartsEmptyInDoublingMode) {
    EXPECT_FALSE(panel->IsStepMode());
    EXPECT_EQ(panel->GetPositionCount(), 1u);
    EXPECT_EQ(panel->SizeAtPosition(0), 0u);
    EXPECT_TRUE(Shown(u"comboBoxBuffer"));
    EXPECT_TRUE(Shown(u"labelBufferSize"));
    for (const char16_t* name : {u"slider", u"buttonInc", u"buttonDec", u"labelValue", u"labelBufferSizePow2"})
        EXPECT_FALSE(Shown(name)) << Narrow(String(name));
}

TEST_F(BufferSizePanelTest, DoublingRangeListsItsSizes) {
    // The list is minimum, maximum and step, where a step of -1 means doubling: 64, 128, 256, 512,
    // 1024 and 2048 give six positions.
    EXPECT_EQ(panel->SetRange(List({Int32(64), Int32(2048), Int32(-1)})), S_OK);
    EXPECT_FALSE(panel->IsStepMode());
    EXPECT_EQ(panel->GetPositionCount(), 6u);
    EXPECT_EQ(Items(Combo()), (std::vector<std::string>{"64", "128", "256", "512", "1024", "2048"}));
    // 300 lies between positions: the higher one, 512.
    EXPECT_EQ(panel->SetSize(300), S_OK);
    // 300 falls between 256 at position 2 and 512 at position 3, so the combo selects index 3.
    EXPECT_EQ(Combo().GetSelectedIndex(), 3);
    EXPECT_EQ(sent->numbers, std::vector<double>{512.0});
    // The same size again: 1, nothing sent.
    EXPECT_EQ(panel->SetSize(512), S_FALSE);
    EXPECT_EQ(sent->numbers.size(), 1u);
    // The same range again changes nothing.
    EXPECT_EQ(panel->SetRange(List({Int32(64), Int32(2048), Int32(-1)})), S_FALSE);
}

TEST_F(BufferSizePanelTest, DoublingItemsAreNotClampedButSizesAre) {
    // Doubling from 64 toward 1000 stops after 1024, giving five positions. The last entry shows
    // 1024, but its size is the maximum, 1000.
    ASSERT_EQ(panel->SetRange(List({Int32(64), Int32(1000), Int32(-1)})), S_OK);
    EXPECT_EQ(panel->GetPositionCount(), 5u);
    EXPECT_EQ(Items(Combo()).back(), "1024");
    EXPECT_EQ(panel->SizeAtPosition(4), 1000u);
    // The user picks the last entry: 1000 is sent->
    Combo().SetSelectedIndex(4);
    EXPECT_EQ(sent->numbers, std::vector<double>{1000.0});
}

TEST_F(BufferSizePanelTest, StepRangeUsesTheSliderAndTheStepButtons) {
    // (512 - 32) / 32 + 1 gives 16 positions, so the slider runs from 0 to 15 and its page step is
    // one position out of 16.
    ASSERT_EQ(panel->SetRange(List({Int32(32), Int32(512), Int32(32)})), S_OK);
    EXPECT_TRUE(panel->IsStepMode());
    EXPECT_EQ(panel->GetPositionCount(), 16u);
    EXPECT_EQ(Slider().GetMinimum(), 0.0);
    EXPECT_EQ(Slider().GetMaximum(), 15.0);
    EXPECT_DOUBLE_EQ(Slider().GetPageStep(), 1.0 / 16.0);
    EXPECT_TRUE(Slider().IsSquareLaw());
    const auto& increment = dynamic_cast<const LButton&>(*Child(u"buttonInc"));
    EXPECT_DOUBLE_EQ(increment.GetRepeatDelay(), 0.3);
    EXPECT_DOUBLE_EQ(increment.GetRepeatInterval(), 0.25);
    for (const char16_t* name : {u"slider", u"buttonInc", u"buttonDec", u"labelValue", u"labelBufferSizePow2"})
        EXPECT_TRUE(Shown(name)) << Narrow(String(name));
    EXPECT_FALSE(Shown(u"comboBoxBuffer"));
    EXPECT_FALSE(Shown(u"labelBufferSize"));
    EXPECT_TRUE(sent->ids.empty()); // a range sends nothing
    // Set the size and step with the buttons.
    panel->SetSize(480);
    // 480 = 32 + 14 × 32, so position 14.
    EXPECT_EQ(panel->GetPosition(), 14);
    EXPECT_EQ(Narrow(Child(u"labelValue")->GetLabel()), "480");
    Child(u"buttonInc")->Send(u"NID_BUTTON_AUTOREPEAT");
    EXPECT_EQ(panel->GetPosition(), 15);
    // At the last position the increment sends 512 again.
    Child(u"buttonInc")->Send(u"NID_BUTTON_AUTOREPEAT");
    EXPECT_EQ(panel->GetPosition(), 15);
    // The sizes recorded are 480 from SetSize, 512 from the first increment, and 512 again from
    // the increment already at the end.
    EXPECT_EQ(sent->numbers, (std::vector<double>{480.0, 512.0, 512.0}));
    EXPECT_EQ(Narrow(Child(u"labelValue")->GetLabel()), "512");
    // The decrement stops at position 0.
    panel->SetSize(32);
    // The earlier sizes are cleared so that the check below sees only what the decrement sends.
    sent->numbers.clear();
    Child(u"buttonDec")->Send(u"NID_BUTTON_AUTOREPEAT");
    EXPECT_TRUE(sent->numbers.empty());
    // The slider moved by the user (not dragged) sends its position's size.
    Slider().SetValue(Slider().GetNormalizedValue(4.4));
    EXPECT_EQ(panel->GetPosition(), 4);
    EXPECT_EQ(sent->numbers, std::vector<double>{160.0});
}

TEST_F(BufferSizePanelTest, ARangeKeepsTheShownSizeWhereItCan) {
    ASSERT_EQ(panel->SetRange(List({Int32(64), Int32(2048), Int32(-1)})), S_OK);
    panel->SetSize(256);
    // 256 = 32 + 7 × 32 is a position of the new step range, so the size shown before the change
    // can stay.
    ASSERT_EQ(panel->SetRange(List({Int32(32), Int32(512), Int32(32)})), S_OK);
    EXPECT_EQ(panel->SizeAtPosition(static_cast<std::uint32_t>(panel->GetPosition())), 256u);
    EXPECT_EQ(Narrow(Child(u"labelValue")->GetLabel()), "256");
}

TEST_F(BufferSizePanelTest, EqualEndsForceOnePositionInDoublingMode) {
    // Equal ends give one position, and the panel stays in doubling mode even though the step is
    // 16.
    ASSERT_EQ(panel->SetRange(List({Int32(256), Int32(256), Int32(16)})), S_OK);
    EXPECT_FALSE(panel->IsStepMode());
    EXPECT_EQ(panel->GetPositionCount(), 1u);
    // 4096 lies above the only position, so it maps to position 0.
    EXPECT_EQ(panel->PositionOfSize(4096), 0u);
    EXPECT_EQ(Items(Combo()), std::vector<std::string>{"256"});
}

TEST_F(BufferSizePanelTest, MalformedRangesAreRejectedAndChangeNothing) {
    // A valid range is set first so that each rejection below can be shown to leave its six
    // doubling positions untouched.
    ASSERT_EQ(panel->SetRange(List({Int32(64), Int32(2048), Int32(-1)})), S_OK);
    const struct {
        const char* what;
        Variant range;
    } cases[] = {
        {"inverted", List({Int32(512), Int32(256), Int32(-1)})},
        {"step -2", List({Int32(64), Int32(2048), Int32(-2)})},
        {"step 0", List({Int32(64), Int32(2048), Int32(0)})},
        {"doubling from 0", List({Int32(0), Int32(2048), Int32(-1)})},
        {"negative minimum", List({Int32(-64), Int32(2048), Int32(64)})},
        {"two elements", List({Int32(64), Int32(2048)})},
        {"four elements", List({Int32(64), Int32(2048), Int32(-1), Int32(0)})},
        {"not a list", Int32(64)},
        {"empty", Variant()},
    };
    for (const auto& c : cases) {
        // The description is streamed into the failure message, so a failing case names itself.
        EXPECT_EQ(panel->SetRange(c.range), E_INVALIDARG) << c.what;
        EXPECT_EQ(panel->GetPositionCount(), 6u) << c.what;
        EXPECT_FALSE(panel->IsStepMode()) << c.what;
    }
    EXPECT_EQ(Items(Combo()).size(), 6u);
}

TEST_F(BufferSizePanelTest, HugeStepRangesAreCountedWithoutWalkingThem) {
    // (2147483647 - 1) / 1 + 1 = 2147483647 positions, the largest count an Int32 range allows.
    ASSERT_EQ(panel->SetRange(List({Int32(1), Int32(2147483647), Int32(1)})), S_OK);
    EXPECT_EQ(panel->GetPositionCount(), 2147483647u);
    // A size above the maximum maps to the last index, 2147483646, and a position past the end
    // gives the maximum size.
    EXPECT_EQ(panel->PositionOfSize(4294967295u), 2147483646u);
    EXPECT_EQ(panel->SizeAtPosition(4294967295u), 2147483647u);
    ASSERT_EQ(panel->SetRange(List({Int32(3), Int32(2147483647), Int32(-1)})), S_OK);
    // Doubling from 3 passes 3 × 2^29 and then stops at the maximum, so position 100 lies past the
    // end and yields 2147483647.
    EXPECT_EQ(panel->SizeAtPosition(100), 2147483647u);
}

} // namespace
} // namespace views_test
