// The root window without an OS window: wheel notches accumulated to whole
// steps, and hot keys of the root control's string-table entry posted to
// the window's own queue and delivered in its idle pass.
#include "Application/RootWindow.h"
#include "ObjectBase/NotificationParams.h"
#include "ObjectBase/NotificationTestSupport.h"
#include "System/KeyCodes.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace Oryx;

// Records the wheel steps it is given; leaves keys unused.
class WheelControl : public LControl {
public:
    WheelControl() : LControl(RCPtr<LControl>(), String(u"root")) {}
    ORYXRESULT OnVerticalWheel(std::int32_t direction, std::uint32_t /*modifiers*/) override {
        steps.push_back(direction);
        return S_OK;
    }
    ORYXRESULT OnHorizontalWheel(std::int32_t direction, std::uint32_t /*modifiers*/) override {
        steps.push_back(10 + direction);
        return S_OK;
    }
    std::vector<std::int32_t> steps;
};

// Feeds platform messages in as the OS window would.
class TestRootWindow : public LRootWindow {
public:
    TestRootWindow() : LRootWindow(RCPtr<LRenderer>()) {}
    void Wheel(int deltaY, int deltaX = 0) {
        Platform::WindowMessage message;
        message.kind = Platform::MessageKind::MouseWheel;
        message.point = {10, 10};
        message.wheelY = deltaY;
        message.wheelX = deltaX;
        OnOSMessage(message);
    }
};

TEST(RootWindowInput, WheelDeltasAccumulateToWholeNotches) {
    RCPtr<TestRootWindow> window(new TestRootWindow());
    RCPtr<WheelControl> control(new WheelControl());
    ASSERT_EQ(window->SetRootControl(RCPtr<LControl>(control.Get())), S_OK);
    struct Step {
        int delta;
        std::vector<std::int32_t> reported; // all reports so far
    };
    const Step steps[] = {
        {240, {1}},          // one report per message, the sum back to 0
        {170, {1, 1}},       // one report, 50 left
        {70, {1, 1, 1}},     // 120 reached again: one more, 0 left
        {60, {1, 1, 1}},     // half a notch: nothing yet
        {60, {1, 1, 1, 1}},  // the second half: one step
        {-130, {1, 1, 1, 1, 0}},
        {-110, {1, 1, 1, 1, 0, 0}},
    };
    for (const Step& step : steps) {
        window->Wheel(step.delta);
        EXPECT_EQ(control->steps, step.reported) << "after " << step.delta;
    }
    control->steps.clear();
    window->Wheel(0, 120);
    window->Wheel(0, -120);
    EXPECT_EQ(control->steps, (std::vector<std::int32_t>{11, 10})); // horizontal 1 and 0
    window->SetRootControl(RCPtr<LControl>());
}

TEST(RootWindowInput, HotKeysOfTheRootControlPostToTheWindowQueue) {
    RCPtr<TestRootWindow> window(new TestRootWindow());
    RCPtr<WheelControl> control(new WheelControl());
    RCPtr<LStringTable> entry(new LStringTable());
    entry->Set(String(u"GHK.Refresh"), String(u"ctrl+shift+vkey_f5"));
    entry->Set(String(u"Other.Key"), String(u"CTRL+VKEY_F6"));
    control->SetStringTableEntry(entry);
    ASSERT_EQ(window->SetRootControl(RCPtr<LControl>(control.Get())), S_OK);
    EXPECT_EQ(window->GetHotKeys()->GetCount(), 1);

    RCPtr<NotificationTest::TestClient> client(new NotificationTest::TestClient());
    ASSERT_NE(client->Register(window->GetQueue().Get(), u"Refresh"), nullptr);
    std::u16string fired;
    client->onReceive = [&fired](LNotificationDistributor*, LNotification* notification) {
        fired = notification->GetID();
    };
    const std::uint32_t f5 = Keys::VK_F5;
    const std::uint32_t ctrlShift = Keys::kModCtrl | Keys::kModShift;
    // Only with exactly its modifiers; posted, so delivered in the idle pass.
    for (std::uint32_t modifiers : {Keys::kModCtrl, ctrlShift}) {
        RCPtr<LKeyParam> key(new LKeyParam(Keys::MakeKeyCode(f5, modifiers, true), 0, 0, 1));
        window->OnKey(key.Get());
    }
    EXPECT_EQ(client->received, 0);
    window->DoIdlePass(true);
    EXPECT_EQ(client->received, 1);
    EXPECT_EQ(fired, u"Refresh");

    // A new root control empties the table.
    window->SetRootControl(RCPtr<LControl>());
    EXPECT_EQ(window->GetHotKeys()->GetCount(), 0);
    client->UnregisterAll();
}

} // namespace
