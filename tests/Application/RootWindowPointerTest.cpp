// The root window hands pointer positions to controls in its client
// coordinates, as the controls take them: a press and release on a control
// nested inside a panel is a click on it, a release beside it is none.
#include "Application/RootWindow.h"
#include "ControlBase/ControlTestSupport.h"

#include <gtest/gtest.h>

namespace {

using namespace Oryx;
using namespace control_test;


// "inner" sits at 20,30 in the client area of "panel" (inset by 10), which
// sits at 40,50 in the window: its window rectangle is 70,90 to 120,110.
const std::string kTree = R"(
  <SubControl Class="Test.Control" Name="top" XSizeAbs="300" YSizeAbs="200">
    <Skin Name="top">
      <SubControl Class="Test.Control" Name="panel" XPositionAbs="40" YPositionAbs="50" XSizeAbs="150" YSizeAbs="120">
        <Skin Name="panel" LookList="Inset">
          <SubControl Class="Test.Control" Name="inner" XPositionAbs="20" YPositionAbs="30" XSizeAbs="50" YSizeAbs="20"/>
        </Skin>
      </SubControl>
    </Skin>
  </SubControl>)";

class PointerWindow : public LRootWindow {
public:
    PointerWindow() : LRootWindow(RCPtr<LRenderer>()) {}
    void Button(Platform::MessageKind kind, int x, int y) {
        Platform::WindowMessage message;
        message.kind = kind;
        message.button = 1;
        message.point = {x, y};
        OnOSMessage(message);
    }
};

TEST(RootWindowPointer, APressAndReleaseOnANestedControlIsAClickOnIt) {
    ScopedControlFactory skin;
    skin.Load(kInsetLookDefinitions, kTree);
    RCPtr<PointerWindow> window(new PointerWindow());
    const RCPtr<LControl> top = skin.Create(u"top", window.Get());
    ASSERT_TRUE(top);
    ASSERT_EQ(window->SetRootControl(top), S_OK);
    const RCPtr<LControl> inner = Find(top, u"panel/inner");
    ASSERT_TRUE(inner);
    RCPtr<NotificationLog> log(new NotificationLog);
    log->Watch(*inner, {u"NID_MOUSE_DOWN", u"NID_LEFT_CLICK"});

    struct Case {
        int pressX, pressY, releaseX, releaseY;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {100, 100, 101, 101, {"NID_MOUSE_DOWN", "NID_LEFT_CLICK"}}, // inside, released inside
        {100, 100, 130, 100, {"NID_MOUSE_DOWN"}},                   // released beside it: no click
        {30, 30, 100, 100, {}},                                     // pressed elsewhere
    };
    for (const Case& c : cases) {
        log->ids.clear();
        window->Button(Platform::MessageKind::MouseDown, c.pressX, c.pressY);
        window->Button(Platform::MessageKind::MouseUp, c.releaseX, c.releaseY);
        EXPECT_EQ(log->ids, c.expected) << "press at " << c.pressX << "," << c.pressY;
    }
    log->UnregisterAll();
    // The window holds the tree and the tree the window: part them.
    window->SetRootControl(RCPtr<LControl>());
    top->Destroy();
}

} // namespace
