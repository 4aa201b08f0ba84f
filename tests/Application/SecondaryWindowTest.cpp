// Secondary root windows on a private X server: a pop-up shows a detached
// control beside the main window, moved into the work area; a modal window
// runs its loop until it is asked to close, gives that result and is gone.
#include "Application/Application.h"
#include "Application/RootWindow.h"
#include "ControlBase/ControlFactory.h"
#include "Platform/EventLoop.h"
#include "Support/ScopedEnv.h"
#include "Support/XvfbServer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <stdexcept>

namespace {

using namespace Oryx;
using test_support::ScopedEnv;

class SecondaryWindowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { server = new test_support::XvfbServer(1024, 768); }
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }

    void SetUp() override {
        if (!server->Running())
            GTEST_SKIP() << "no private X server: " << server->Problem();
        std::string pattern = (std::filesystem::temp_directory_path() / "kestrel-popup-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("mkdtemp failed");
        home = pattern;
        std::filesystem::create_directory(home + "/run");
        std::filesystem::permissions(home + "/run", std::filesystem::perms::owner_all);
        env.emplace_back("DISPLAY", server->Display());
        env.emplace_back("XDG_CONFIG_HOME", home + "/config");
        env.emplace_back("XDG_DATA_HOME", home + "/data");
        env.emplace_back("XDG_RUNTIME_DIR", home + "/run");
        env.emplace_back("KESTREL_REGISTRY", home + "/registry");
        ASSERT_TRUE(Platform::WindowSystem::Initialize());
        SetProgramVersionInfo(&LApplication::GetVersionInfo());
        factory = RCPtr<LControlFactory>(new LControlFactory(String(u"Kestrel Control Panel")));
        ASSERT_EQ(factory->Load(String(u"::"), 0x0409), S_OK);
        LControl::SetFactory(factory.Get());
        application = RCPtr<LApplication>(new LApplication(factory, factory->GetFrameworkStrings(), ""));
        ASSERT_EQ(application->RunApplicationStartup(), S_OK) << application->GetStartupError();
        ASSERT_EQ(application->CreateMainWindow(1), S_OK);
        application->GetRootWindow(0)->GetOSWindow()->Show(Platform::ShowCommand::Show);
    }
    void TearDown() override {
        if (application) {
            application->ShutDown();
            application.Reset();
        }
        LControl::SetFactory(nullptr);
        factory.Reset();
        if (Platform::WindowSystem::IsInitialized())
            Platform::WindowSystem::Shutdown();
        env.clear();
        std::error_code ignored;
        if (!home.empty())
            std::filesystem::remove_all(home, ignored);
    }

    // A control of its own (no skin, no parent) at (x, y) of the main
    // window's client area, 120 x 50.
    static RCPtr<LControl> Detached(double x, double y) {
        RCPtr<LControl> control(new LControl(RCPtr<LControl>(), String(u"box")));
        control->SetBounds(PointD{x, y}, PointD{120.0, 50.0});
        return control;
    }

    static inline test_support::XvfbServer* server = nullptr;
    std::string home;
    std::deque<ScopedEnv> env;
    RCPtr<LControlFactory> factory;
    RCPtr<LApplication> application;
};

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
