// Secondary root windows on a private X server: a pop-up shows a detached
// control beside the main window, moved into the work area; a modal window
// runs its loop until it is asked to close, gives that result and is gone.
#include "ApplicationOnXvfb.h"

namespace {

using namespace Oryx;
using SecondaryWindowTest = application_test::ApplicationOnXvfb;

TEST_F(SecondaryWindowTest, APopupShowsItsControlInsideTheWorkArea) {
    const RCPtr<LControl> control = Detached(-5000.0, 10.0);
    ASSERT_TRUE(control);
    ASSERT_EQ(control->GetBounds(), (RectT<double>{-5000.0, 10.0, 120.0, 50.0}));
    const std::int32_t index = application->OpenPopupWindow(control, false, false, false);
    ASSERT_EQ(index, 1);
    LRootWindow* popup = application->GetRootWindow(index);
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->GetRootControl().Get(), control.Get());
    const Platform::Rect area = popup->GetOSWindow()->GetScreenClientArea();
    EXPECT_GE(area.x, 0) << "a control far to the left comes into the work area";
    EXPECT_EQ(area.width, 120);
    EXPECT_EQ(area.height, 50);
    // Closing it at the next idle pass takes it off the list.
    EXPECT_EQ(popup->RequestClose(0), S_OK);
    application->DoIdleProcessing(false);
    EXPECT_EQ(application->GetRootWindowCount(), 1);
    EXPECT_EQ(application->OpenPopupWindow(RCPtr<LControl>(), false, false, false), E_FAIL);
}

TEST_F(SecondaryWindowTest, AModalWindowRunsUntilItIsClosedAndGivesItsResult) {
    const RCPtr<LControl> control = Detached(20.0, 20.0);
    ASSERT_TRUE(control);
    // Once the loop runs, the modal window (the last one) asks to close.
    Platform::EventLoop::Post([this] {
        LRootWindow* window = application->GetRootWindow(application->GetRootWindowCount() - 1);
        if (window != nullptr && window != application->GetRootWindow(0))
            window->RequestClose(7);
    });
    EXPECT_EQ(application->RunModalWindow(control, true), 7);
    EXPECT_EQ(application->GetRootWindowCount(), 1);
    EXPECT_EQ(control->GetRootWindow(), nullptr) << "the control left the closed window";
}

} // namespace
