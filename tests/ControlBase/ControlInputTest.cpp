// Conditions and their notifications, mouse input, clicks and drags, the
// context menu, hit-testing, focus and Tab, values, tool tips and edits.
#include "ControlTestSupport.h"

#include <algorithm>
#include <cmath>

namespace control_test {
namespace {


// A 300 x 200 window: "panel" (inset look) at 10,10 holding "first",
// "second" and "third" in tab order, and "button" at 200,10.
const std::string kTree = R"(
  <SubControl Class="Test.Control" Name="top" XSizeAbs="300" YSizeAbs="200">
    <Skin Name="top">
      <SubControl Class="Test.Control" Name="panel" LayoutOrder="1" TabStop="1" XPositionAbs="10" YPositionAbs="10"
                  XSizeAbs="150" YSizeAbs="150">
        <Skin Name="panel" LookList="Inset">
          <SubControl Class="Test.Control" Name="third" LayoutOrder="1" TabStop="3" YPositionAbs="60" XSizeAbs="50" YSizeAbs="20"/>
          <SubControl Class="Test.Control" Name="first" LayoutOrder="2" TabStop="1" XSizeAbs="50" YSizeAbs="20"/>
          <SubControl Class="Test.Control" Name="second" LayoutOrder="3" TabStop="2" YPositionAbs="30" XSizeAbs="50" YSizeAbs="20"/>
          <SubControl Class="Test.Control" Name="over" LayoutOrder="4" Z_Order="1" TabStop="4" XPositionAbs="40" YPositionAbs="60"
                      XSizeAbs="20" YSizeAbs="20"/>
        </Skin>
      </SubControl>
      <SubControl Class="Test.Control" Name="button" LayoutOrder="2" TabStop="2" XPositionAbs="200" YPositionAbs="10"
                  XSizeAbs="40" YSizeAbs="20"/>
    </Skin>
  </SubControl>
  <SubControl Class="Test.Control" Name="contextMenu" XSizeAbs="50" YSizeAbs="50"/>)";

// Each test loads the tree above with the inset look, creates "top" in the fake window and keeps
// "button". TearDown unregisters the log from every control it watched, so no notification is
// aimed at it once the fixture goes.
class InputTest : public ::testing::Test {
protected:
    void SetUp() override {
        skin.Load(kInsetLookDefinitions, kTree);
        top = skin.Create(u"top", window.Get());
        ASSERT_TRUE(top);
        button = Find(top, u"button");
    }
    void TearDown() override { log->UnregisterAll(); }

    // The same value is passed as both button arguments. A fifth argument of 1, as in
    // DoubleClickIsAPressWithItsOwnHook, marks the press as a double click.
    RCPtr<LMouseButtonParam> Button(std::uint32_t which, std::int32_t x, std::int32_t y) {
        return CreateMouseButtonParam(x, y, 0, which, 0, which);
    }
    RCPtr<LPointWithModifiersParam> Point(std::int32_t x, std::int32_t y) { return CreatePointWithModifiersParam(x, y, 0); }
    // The logged identifiers that are among `wanted`.
    std::vector<std::string> Only(std::initializer_list<const char*> wanted) const {
        std::vector<std::string> result;
        for (const std::string& id : log->ids) {
            if (std::find(wanted.begin(), wanted.end(), id) != wanted.end())
                result.push_back(id);
        }
        return result;
    }

    ScopedControlFactory skin;
    RCPtr<FakeRootWindow> window{new FakeRootWindow};
    RCPtr<NotificationLog> log{new NotificationLog};
    RCPtr<LControl> top;
    RCPtr<LControl> button;
};

TEST_F(InputTest, PressAndReleaseInPlaceIsAClickInOrder) {
    // A press in place captures the pointer and sets kLeftDown. The release gives down, up, then
    // click, and the capture notification comes twice: once when captured and once when released.
    log->Watch(*button, {u"NID_MOUSE_DOWN", u"NID_MOUSE_UP", u"NID_LEFT_CLICK", u"NID_CAPTURE_CONDITION_CHANGE"});
    EXPECT_EQ(button->OnMouseDown(Button(1, 210, 15).Get()), S_OK);
    EXPECT_EQ(window->capture, button.Get());
    EXPECT_TRUE(button->GetConditions() & kLeftDown);
    EXPECT_EQ(button->OnMouseUp(Button(1, 210, 15).Get()), S_OK);
    EXPECT_EQ(window->capture, nullptr);
    EXPECT_EQ(Only({"NID_MOUSE_DOWN", "NID_MOUSE_UP", "NID_LEFT_CLICK"}),
              (std::vector<std::string>{"NID_MOUSE_DOWN", "NID_MOUSE_UP", "NID_LEFT_CLICK"}));
    EXPECT_EQ(Only({"NID_CAPTURE_CONDITION_CHANGE"}).size(), 2u);
    // The press gave the button the focus.
    EXPECT_TRUE(button->HasFocus());
    EXPECT_EQ(window->focus, button.Get());
}

// Counts the OnDoubleClick hook; everything else is LControl's own behaviour.
class DoubleClickCounter : public LControl {
public:
    using LControl::LControl;
    int doubleClicks = 0;

protected:
    void OnDoubleClick(LMouseButtonParam*) override { ++doubleClicks; }
};

TEST_F(InputTest, DoubleClickIsAPressWithItsOwnHook) {
    // The control is made by hand, without the factory. Its descriptor places it at 250,100 with a
    // size of 20 by 20, so 255,105 falls inside it.
    const RCPtr<DoubleClickCounter> control(new DoubleClickCounter(top, String(u"double")));
    RCPtr<LControlDescriptor> descriptor(new LControlDescriptor);
    descriptor->name = String(u"double");
    descriptor->layout = RCPtr<LLayoutDescriptor>(new LLayoutDescriptor);
    descriptor->layout->xPosition.abs = 250;
    descriptor->layout->yPosition.abs = 100;
    descriptor->layout->xSize.abs = 20;
    descriptor->layout->ySize.abs = 20;
    ASSERT_EQ(control->ApplyDescriptor(descriptor), S_OK);
    control->Layout();
    ASSERT_TRUE(control->IsVisible());
    log->Watch(*control, {u"NID_MOUSE_DOWN", u"NID_LEFT_CLICK"});
    control->OnMouseDown(Button(1, 255, 105).Get());
    control->OnMouseUp(Button(1, 255, 105).Get());
    EXPECT_EQ(control->doubleClicks, 0);
    control->OnMouseDown(CreateMouseButtonParam(255, 105, 0, 1, 1, 1).Get());
    control->OnMouseUp(Button(1, 255, 105).Get());
    EXPECT_EQ(control->doubleClicks, 1);
    // The second press is a press too: both give a click.
    EXPECT_EQ(log->ids, (std::vector<std::string>{"NID_MOUSE_DOWN", "NID_LEFT_CLICK", "NID_MOUSE_DOWN", "NID_LEFT_CLICK"}));
}

TEST_F(InputTest, DragsAndClicksFollowTheRules) {
    struct Case {
        bool clickAfterDrag;
        std::int32_t moveX;
        std::int32_t releaseX;
        bool drag;
        bool click;
    };
    // The button spans x from 200 to 240. Moving from 210 to 211 is one pixel, enough to start a
    // drag. A release at 260 is outside the button, so no click follows. The last check of each
    // pass needs down, drag and capture all cleared, so the cases do not affect each other.
    const Case cases[] = {
        {false, 211, 211, true, false}, // one pixel reaches the threshold of 1
        {true, 211, 211, true, true},   // the control lets clicks follow drags
        {false, 210, 260, false, false}, // released outside after pressing inside
        {false, 210, 210, false, true},
    };
    for (const Case& c : cases) {
        log->ids.clear();
        log->Watch(*button, {u"NID_LEFT_CLICK", u"NID_LEFT_DRAG_CONDITION_CHANGE"});
        button->SetClickAfterDrag(c.clickAfterDrag);
        button->OnMouseDown(Button(1, 210, 15).Get());
        button->OnMouseMove(Point(c.moveX, 15).Get());
        EXPECT_EQ((button->GetConditions() & kLeftDrag) != 0, c.drag) << c.moveX;
        button->OnMouseMove(Point(c.releaseX, 15).Get());
        button->OnMouseUp(Button(1, c.releaseX, 15).Get());
        EXPECT_EQ(Only({"NID_LEFT_CLICK"}).size(), c.click ? 1u : 0u) << c.clickAfterDrag << " " << c.releaseX;
        EXPECT_EQ(button->GetConditions() & (kLeftDown | kLeftDrag | kCapture), 0u);
    }
}

TEST_F(InputTest, BadParametersAndUnavailableControlsAreRefused) {
    // A null parameter, or button values 3 and 8, are refused as invalid. A disabled or hidden
    // button returns S_FALSE and takes no capture.
    EXPECT_EQ(button->OnMouseDown(nullptr), E_INVALIDARG);
    EXPECT_EQ(button->OnMouseDown(Button(3, 210, 15).Get()), E_INVALIDARG);
    EXPECT_EQ(button->OnMouseUp(Button(8, 210, 15).Get()), E_INVALIDARG);
    EXPECT_EQ(button->GetConditions() & kLeftDown, 0u);
    button->SetEnabled(false);
    EXPECT_EQ(button->OnMouseDown(Button(1, 210, 15).Get()), S_FALSE);
    button->SetEnabled(true);
    button->SetVisible(false);
    EXPECT_EQ(button->OnMouseDown(Button(1, 210, 15).Get()), S_FALSE);
    EXPECT_EQ(window->capture, nullptr);
}

TEST_F(InputTest, ConditionNotificationsComeInTheirOrder) {
    const RCPtr<LControl> panel = Find(top, u"panel");
    const RCPtr<LControl> first = Find(top, u"panel/first");
    log->Watch(*first, {u"NID_CONDITION_CHANGE", u"NID_HAS_FOCUS_CONDITION_CHANGE", u"NID_CONTAINS_FOCUS_CONDITION_CHANGE",
                        u"NID_HOVER_CONDITION_CHANGE", u"NID_CAPTURE_CONDITION_CHANGE", u"NID_LEFT_DRAG_CONDITION_CHANGE",
                        u"NID_ENABLED_CONDITION_CHANGE", u"NID_VISIBLITY_CONDITION_CHANGE"});
    // Gaining focus reports the general change first, then has-focus, then contains-focus. The
    // parent panel only gains contains-focus.
    first->SetFocus();
    EXPECT_EQ(log->ids, (std::vector<std::string>{"NID_CONDITION_CHANGE", "NID_HAS_FOCUS_CONDITION_CHANGE",
                                                  "NID_CONTAINS_FOCUS_CONDITION_CHANGE"}));
    EXPECT_TRUE(panel->ContainsFocus());
    EXPECT_FALSE(panel->HasFocus());
    log->ids.clear();
    // A press: left down (the drag group) then the capture.
    first->OnMouseDown(Button(1, 25, 25).Get());
    EXPECT_EQ(log->ids, (std::vector<std::string>{"NID_CONDITION_CHANGE", "NID_LEFT_DRAG_CONDITION_CHANGE",
                                                  "NID_CONDITION_CHANGE", "NID_CAPTURE_CONDITION_CHANGE"}));
    first->OnMouseUp(Button(1, 25, 25).Get());
    log->ids.clear();
    // Disabling the parent reaches the descendants whose bit changes.
    const RCPtr<NotificationLog> second(new NotificationLog);
    second->Watch(*Find(top, u"panel/second"), {u"NID_ENABLED_CONDITION_CHANGE"});
    // Disabling the panel clears kEnabled on its children too, and each changed child is notified,
    // as the separate log on second shows.
    panel->SetEnabled(false);
    EXPECT_EQ(log->ids, (std::vector<std::string>{"NID_CONDITION_CHANGE", "NID_ENABLED_CONDITION_CHANGE"}));
    EXPECT_EQ(second->ids.size(), 1u);
    EXPECT_EQ(first->GetConditions() & kEnabled, 0u);
    second->UnregisterAll();
    // Hiding a hovered control asks the window to deliver the pointer again.
    panel->SetEnabled(true);
    // Hover on first sets the panel's including-children bit but not its own kHover. Hiding first
    // then asks the window to redeliver the pointer once.
    first->SetHover(true, {25, 25});
    EXPECT_TRUE(panel->GetConditions() & kHoverIncludingChildren);
    EXPECT_FALSE(panel->GetConditions() & kHover);
    const int before = window->redeliveries;
    first->SetVisible(false);
    EXPECT_EQ(window->redeliveries, before + 1);
    // The hidden control held the focus: it moved on to the next one.
    EXPECT_TRUE(Find(top, u"panel/second")->HasFocus());
}

TEST_F(InputTest, TabWrapsAndSkipsHiddenAndDisabledControls) {
    const RCPtr<LControl> panel = Find(top, u"panel");
    const RCPtr<LControl> first = Find(top, u"panel/first");
    const RCPtr<LControl> second = Find(top, u"panel/second");
    const RCPtr<LControl> third = Find(top, u"panel/third");
    // Tab order follows TabStop, not LayoutOrder: first, second, third, then over. Going backwards
    // from first wraps around to over.
    EXPECT_EQ(panel->GetNextTabControl(first.Get(), false).Get(), second.Get());
    EXPECT_EQ(panel->GetNextTabControl(first.Get(), true).Get(), Find(top, u"panel/over").Get());
    first->SetFocus();
    // Shift+Tab from the first control goes to the last one of the same parent.
    const RCPtr<LKeyParam> shiftTab = CreateKeyParam(LKeyParam::TabKeyCode(true), 1, 0, 1);
    EXPECT_EQ(first->OnKey(shiftTab.Get()), S_OK);
    EXPECT_TRUE(Find(top, u"panel/over")->HasFocus());
    const RCPtr<LKeyParam> tab = CreateKeyParam(LKeyParam::TabKeyCode(false), 0, 0, 1);
    Find(top, u"panel/over")->OnKey(tab.Get());
    EXPECT_TRUE(first->HasFocus());
    // With second hidden and third disabled, Tab from first skips both and lands on over.
    second->SetVisible(false);
    third->SetEnabled(false);
    first->OnKey(tab.Get());
    EXPECT_TRUE(Find(top, u"panel/over")->HasFocus());
    // Escalated past the top-level control, the key goes to the root window.
    const RCPtr<LKeyParam> up = CreateKeyParam(LKeyParam::TabKeyCode(false), 0, 0, 1);
    // With escalate set, top passes the key to the root window, whose MoveFocus counts it.
    up->escalate = 1;
    EXPECT_EQ(top->MoveFocus(up.Get()), S_OK);
    EXPECT_EQ(window->escalations, 1);
    // A control marked not focusable keeps the focus where it was.
    first->SetNotFocusable(true);
    EXPECT_EQ(first->SetFocus(), S_FALSE);
}

TEST_F(InputTest, ValueMappingAndRange) {
    log->Watch(*button, {u"NID_VALUE_CHANGE"});
    // With a third argument of 1, the mapping is logarithmic: 0.5 gives the geometric mean of 10
    // and 1000, that is 100. Values past the maximum normalize to 1.
    ASSERT_EQ(button->SetValueRange(10, 1000, 1), S_OK);
    EXPECT_DOUBLE_EQ(button->GetScaledValue(0.5), 100.0);
    EXPECT_DOUBLE_EQ(button->GetNormalizedValue(100.0), 0.5);
    EXPECT_DOUBLE_EQ(button->GetNormalizedValue(5000.0), 1.0);
    // 1.5 is clamped to 1 and notified once. Setting 1 again sends no second notification.
    EXPECT_EQ(button->SetValue(1.5), 1.0);
    ASSERT_EQ(log->ids.size(), 1u);
    EXPECT_EQ(log->lastNormalized, 1.0);
    EXPECT_DOUBLE_EQ(log->lastScaled, 1000.0);
    EXPECT_EQ(button->SetValue(1.0), 1.0);
    EXPECT_EQ(log->ids.size(), 1u);
    // A minimum of 0, or a third argument of 2, is refused, and the previous range stays.
    EXPECT_EQ(button->SetValueRange(0, 100, 1), E_INVALIDARG);
    EXPECT_EQ(button->SetValueRange(1, 100, 2), E_INVALIDARG);
    EXPECT_EQ(button->GetMinimum(), 10.0);
    // An empty range maps every value to 0. A reversed range of 100 to 0 is linear, so 25
    // normalizes to 0.75 and back.
    ASSERT_EQ(button->SetValueRange(20, 20, 0), S_OK);
    for (double value : {-5.0, 20.0, 99.0})
        EXPECT_EQ(button->GetNormalizedValue(value), 0.0);
    ASSERT_EQ(button->SetValueRange(100, 0, 0), S_OK);
    EXPECT_DOUBLE_EQ(button->GetNormalizedValue(25.0), 0.75);
    EXPECT_DOUBLE_EQ(button->GetScaledValue(0.75), 25.0);
    // A fresh control maps every position to 0.
    EXPECT_EQ(Find(top, u"panel")->GetScaledValue(0.7), 0.0);
}

TEST_F(InputTest, HitTestFindsTheTopmostDeepestControl) {
    // "over" (Z_Order 1) covers part of "third"; both sit in the panel's client area.
    EXPECT_EQ(top->HitTest({75, 85}).Get(), Find(top, u"panel/over").Get());
    EXPECT_EQ(top->HitTest({25, 85}).Get(), Find(top, u"panel/third").Get());
    // The panel's frame (outside its client area) hits the panel itself.
    EXPECT_EQ(top->HitTest({12, 12}).Get(), Find(top, u"panel").Get());
    // The button spans x from 200 up to, but not including, 240, so 240 falls through to top. 400
    // is past top's width of 300, so nothing is hit.
    EXPECT_EQ(top->HitTest({239, 29}).Get(), button.Get());
    EXPECT_EQ(top->HitTest({240, 29}).Get(), top.Get());
    Find(top, u"panel/over")->SetVisible(false);
    EXPECT_EQ(top->HitTest({75, 85}).Get(), Find(top, u"panel").Get());
    EXPECT_FALSE(top->HitTest({400, 10}));
}

TEST_F(InputTest, RightClickShowsAContextMenuOnlyWithEntries) {
    // Without string entries, a right click creates no menu.
    button->OnMouseDown(Button(4, 210, 15).Get());
    button->OnMouseUp(Button(4, 210, 15).Get());
    EXPECT_FALSE(button->FindChild(String(u"contextMenu")));
    RCPtr<LStringTable> strings(new LStringTable);
    strings->Add(String(u"CONTEXT_MENU.EDIT_PASTE"), String(u"Paste"));
    strings->Add(String(u"CONTEXT_MENU.EDIT_COPY"), String(u"Copy"));
    strings->Add(String(u"TOOLTIP"), String(u"Tip"));
    button->SetStringTableEntry(strings);
    // Only keys with the CONTEXT_MENU. prefix count, with the prefix removed. They come back as
    // EDIT_COPY then EDIT_PASTE, although they were added the other way round.
    const StringArray entries = button->GetContextMenuEntries();
    ASSERT_EQ(entries.GetCount(), 2);
    EXPECT_EQ(Narrow(entries[0]), "EDIT_COPY");
    EXPECT_EQ(Narrow(entries[1]), "EDIT_PASTE");
    log->Watch(*button, {u"NID_RIGHT_CLICK"});
    button->OnMouseDown(Button(4, 210, 15).Get());
    button->OnMouseUp(Button(4, 210, 15).Get());
    EXPECT_EQ(log->ids, (std::vector<std::string>{"NID_RIGHT_CLICK"}));
    const RCPtr<LControl> menu = button->FindChild(String(u"contextMenu"));
    ASSERT_TRUE(menu);
    EXPECT_TRUE(menu->GetLayout()->visible);
}

TEST_F(InputTest, ToolTipOwnerAndEditCommands) {
    const RCPtr<LControl> panel = Find(top, u"panel");
    const RCPtr<LControl> first = Find(top, u"panel/first");
    panel->SetToolTipText(String(u"Panel tip"));
    EXPECT_EQ(first->GetToolTipOwner(), first.Get());
    // The clone keeps first's name and layout but adds create parameters. USE_PARENT_TOOLTIP is
    // accepted despite the spaces and the tab around TRUE, and Initialize applies INITIAL_VALUE
    // 0.25.
    const RCPtr<LControlDescriptor> descriptor = skin.factory->CloneDescriptor(
        first->GetDescriptor(), first->GetDescriptor()->layout, String(u"first"));
    descriptor->createParameters = RCPtr<LStringMap>(new LStringMap);
    descriptor->createParameters->Add(String(u"USE_PARENT_TOOLTIP"), String(u" TRUE\t"));
    descriptor->createParameters->Add(String(u"INITIAL_VALUE"), String(u"0.25"));
    first->ApplyDescriptor(descriptor);
    first->Initialize();
    EXPECT_EQ(first->GetToolTipOwner(), panel.Get());
    EXPECT_EQ(first->GetValue(), 0.25);
    EXPECT_EQ(panel->ShowToolTip(true), S_OK); // no "toolTip" in the skin: nothing shown
    EXPECT_FALSE(panel->FindChild(String(u"toolTip")));
    // LControl's own PerformEdit raises a LogicError, so a control must override it to support
    // edit commands.
    try {
        first->PerformEdit(String(u"EDIT_COPY"));
        FAIL() << "no exception";
    } catch (const LogicError& error) {
        EXPECT_EQ(std::string(error.what()).rfind("Logic Error : LControl::PerformEdit must be overridden : "
                                                  "Oryx::LControl::PerformEdit : ",
                                                  0),
                  0u)
            << error.what();
    }
}

} // namespace
} // namespace control_test
