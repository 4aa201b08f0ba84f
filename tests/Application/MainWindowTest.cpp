// The program's windows on a private X server: icon 128 on the main window
// and on secondary windows, the drag cursors of the program's resources, and
// input to an inactive window ignored, driven with real input (xdotool).
#include "ApplicationOnXvfb.h"

#include "ObjectBase/NotificationParams.h"
#include "Platform/Display.h"
#include "Platform/Icon.h"
#include "System/KeyCodes.h"

#include <atomic>
#include <set>

namespace {

using namespace Oryx;
using MainWindowTest = application_test::ApplicationOnXvfb;

TEST_F(MainWindowTest, EveryWindowShowsIcon128) {
    const Platform::IconHandle icon = application->GetIcon();
    ASSERT_NE(icon, 0u);
    EXPECT_EQ(icon, Platform::LoadResourceIcon(128)) << "read once";
    const std::vector<Platform::IconImage>& images = Platform::GetIconImages(icon);
    ASSERT_EQ(images.size(), 2u);
    EXPECT_EQ(images[0].width, 32);
    EXPECT_EQ(images[1].width, 16);
    EXPECT_EQ(application->GetRootWindow(0)->GetOSWindow()->GetIcon(), icon);

    const std::int32_t index = application->OpenPopupWindow(Detached(400.0, 20.0), false, false, false);
    ASSERT_EQ(index, 1);
    EXPECT_EQ(application->GetRootWindow(index)->GetOSWindow()->GetIcon(), icon);

    // What the desktop sees: the 32 x 32 image in the window's icon property.
    const std::string property =
        Tool({"xprop", "-id", std::to_string(application->GetRootWindow(0)->GetOSWindow()->GetNativeHandle()),
              "_NET_WM_ICON"})
            .out;
    EXPECT_NE(property.find("Icon (32 x 32)"), std::string::npos) << property.substr(0, 80);
}

TEST_F(MainWindowTest, TheDragCursorsAreTheProgramsOwn) {
    const Platform::CursorHandle arrow = application->GetCursorHandle(String(u"UI_CURSOR_ARROW"));
    const Platform::CursorHandle move = application->GetCursorHandle(String(u"UI_CURSOR_DROP_MOVE"));
    const Platform::CursorHandle copy = application->GetCursorHandle(String(u"UI_CURSOR_DROP_COPY"));
    EXPECT_NE(arrow, 0u);
    EXPECT_EQ((std::set<Platform::CursorHandle>{arrow, move, copy}).size(), 3u) << "three distinct cursors";
    EXPECT_NE(move, 0u);
    EXPECT_NE(copy, 0u);
    EXPECT_EQ(application->GetCursorHandle(String(u"UI_CURSOR_DROP_COPY")), copy) << "made once";
    EXPECT_EQ(application->GetCursorHandle(String(u"UI_CURSOR_SPLIT_V")), 0u);

    // The images behind them: 32 x 32 with the hot spot at the arrow's tip.
    for (const int id : {LApplication::kDropMoveCursor, LApplication::kDropCopyCursor}) {
        const std::vector<Platform::IconImage> images = Platform::LoadResourceCursorImages(id);
        ASSERT_EQ(images.size(), 1u) << id;
        EXPECT_EQ(images[0].width, 32);
        EXPECT_EQ(images[0].hotSpot, (Platform::Point{1, 1}));
    }
    EXPECT_TRUE(Platform::LoadResourceCursorImages(999).empty());
    EXPECT_EQ(Platform::LoadResourceCursor(999), 0u);
}

// Records the input the root window hands it.
class InputControl : public LControl {
public:
    InputControl() : LControl(RCPtr<LControl>(), String(u"input")) {}
    ORYXRESULT OnMouseDown(LMouseButtonParam* param) override {
        events.push_back("down");
        return LControl::OnMouseDown(param);
    }
    ORYXRESULT OnMouseMove(LPointWithModifiersParam* param) override {
        events.push_back("move");
        return LControl::OnMouseMove(param);
    }
    ORYXRESULT OnVerticalWheel(std::int32_t, std::uint32_t) override {
        events.push_back("wheel");
        return S_OK;
    }
    ORYXRESULT OnKey(LKeyParam*) override {
        events.push_back("key");
        return S_OK;
    }
    std::vector<std::string> events;
};

TEST_F(MainWindowTest, InputToAnInactiveWindowIsIgnoredUntilAClickActivatesIt) {
    LRootWindow* main = application->GetRootWindow(0);
    Platform::Window& os = *main->GetOSWindow();
    // The main control's layout and looks, without its children.
    RCPtr<InputControl> input(new InputControl());
    ASSERT_EQ(input->ApplyDescriptor(factory->FindTopLevelDescriptor(String(u"mainControl"))), S_OK);
    ASSERT_EQ(main->SetRootControl(RCPtr<LControl>(input.Get())), S_OK);
    EXPECT_TRUE(os.IsActive()) << "a shown window is active";
    const Platform::Rect screen = os.GetScreenClientArea();
    auto at = [&](int x, int y) { return std::vector<std::string>{std::to_string(screen.x + x), std::to_string(screen.y + y)}; };

    // A pop-up beside the main window takes the activation.
    const std::int32_t index = application->OpenPopupWindow(Detached(400.0, 20.0), false, false, false);
    ASSERT_EQ(index, 1);
    EXPECT_TRUE(application->GetRootWindow(index)->GetOSWindow()->IsActive());
    EXPECT_FALSE(os.IsActive());
    EXPECT_EQ(application->GetActiveRootWindow(), application->GetRootWindow(index));

    auto seen = [&] {
        std::string all;
        for (const std::string& event : input->events)
            all += event + " ";
        return all;
    };

    // The pointer over the inactive window, a wheel notch, a key: nothing.
    Tool({"xdotool", "mousemove", at(100, 50)[0], at(100, 50)[1], "sleep", "0.1", "mousemove", at(120, 60)[0],
          at(120, 60)[1]});
    PumpUntil([] { return false; }, std::chrono::milliseconds(200));
    main->OnMouseWheel(PointD{100.0, 50.0}, 0, 1);
    RCPtr<LKeyParam> key(new LKeyParam(Keys::MakeKeyCode(Keys::VK_F5, 0, true), 0, 0, 1));
    main->OnKey(key.Get());
    EXPECT_TRUE(input->events.empty()) << seen();

    // A click activates it, and the click itself is delivered.
    Tool({"xdotool", "click", "1"});
    ASSERT_TRUE(PumpUntil([&] { return seen().find("down") != std::string::npos; })) << seen();
    EXPECT_TRUE(os.IsActive());
    EXPECT_FALSE(application->GetRootWindow(index)->GetOSWindow()->IsActive());
    EXPECT_EQ(application->GetActiveRootWindow(), main);
    input->events.clear();
    Tool({"xdotool", "mousemove", at(130, 70)[0], at(130, 70)[1]});
    EXPECT_TRUE(PumpUntil([&] { return !input->events.empty(); }));
    main->OnMouseWheel(PointD{100.0, 50.0}, 0, 1);
    EXPECT_EQ(input->events.back(), "wheel");
    main->SetRootControl(RCPtr<LControl>());
}

// A real message box on the display takes the activation while it is up;
// once it is answered the main window, its owner, is active again.
TEST_F(MainWindowTest, TheOwnerIsActiveAgainAfterAMessageBox) {
    Platform::Window& os = *application->GetRootWindow(0)->GetOSWindow();
    Tool({"xdotool", "windowfocus", "--sync", std::to_string(os.GetNativeHandle())});
    ASSERT_TRUE(PumpUntil([&] { return os.HasFocus() && os.IsActive(); }));
    std::atomic<bool> answered{false};
    std::thread user([&] {
        // Return again while the box is still there (keys sent before it
        // takes input are lost).
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < deadline) {
            const std::string tree = server->Run({"xwininfo", "-root", "-tree"}).out;
            const std::size_t at = tree.find("\"Kestrel notice\"");
            if (at == std::string::npos) {
                if (answered)
                    return;
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                continue;
            }
            const std::size_t line = tree.rfind('\n', at);
            const std::string entry = tree.substr(line + 1, at - line - 1);
            const std::size_t id = entry.find("0x");
            const std::string box = entry.substr(id, entry.find(' ', id) - id);
            server->Run({"xdotool", "windowfocus", box});
            server->Run({"xdotool", "key", "--window", box, "Return"});
            answered = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
        }
    });
    application->ShowMessageBox(String(u"Done."), String(u"Kestrel notice"), Platform::MessageBoxButtons::Ok,
                                Platform::MessageBoxIcon::Information);
    user.join();
    ASSERT_TRUE(answered);
    EXPECT_TRUE(PumpUntil([&] { return os.HasFocus() && os.IsActive(); })) << "focus " << os.HasFocus();
}

} // namespace
