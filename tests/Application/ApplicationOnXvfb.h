#pragma once
// The program's application on a private X server: private settings,
// registry and runtime folders, the shipped skin from the resources, the
// framework started and the main window created and shown (root window 0).
#include "Application/Application.h"
#include "Application/RootWindow.h"
#include "ControlBase/ControlFactory.h"
#include "Platform/EventLoop.h"
#include "Support/ScopedEnv.h"
#include "Support/XvfbServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace application_test {

using namespace Oryx;

class ApplicationOnXvfb : public ::testing::Test {
protected:
    static void SetUpTestSuite() { server = new test_support::XvfbServer(1024, 768); }
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }

    void SetUp() override {
        if (!server->Running())
            GTEST_SKIP() << "no private X server: " << server->Problem();
        std::string pattern = (std::filesystem::temp_directory_path() / "kestrel-app-XXXXXX").string();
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

    // Dispatches until `done` holds or the time is up; returns `done`.
    static bool PumpUntil(const std::function<bool()>& done,
                          std::chrono::milliseconds limit = std::chrono::seconds(5)) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        for (;;) {
            Platform::EventLoop::DispatchPending();
            if (done())
                return true;
            if (std::chrono::steady_clock::now() >= deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    // Runs an X tool (xdotool) while the loop keeps dispatching, so that
    // round trips to this process's windows are answered.
    static test_support::ToolResult Tool(const std::vector<std::string>& command) {
        test_support::ToolResult result;
        bool done = false;
        std::thread runner([&] {
            result = server->Run(command);
            Platform::EventLoop::Post([&done] { done = true; });
        });
        PumpUntil([&] { return done; }, std::chrono::seconds(15));
        runner.join();
        Platform::EventLoop::DispatchPending();
        return result;
    }

    static inline test_support::XvfbServer* server = nullptr;
    std::string home;
    std::deque<test_support::ScopedEnv> env;
    RCPtr<LControlFactory> factory;
    RCPtr<LApplication> application;
};

} // namespace application_test
