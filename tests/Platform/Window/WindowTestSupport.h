#pragma once
// A private Xvfb display for the window tests, the window system initialised
// on it for each test, and a handler that records every message.
#include "Platform/Display.h"
#include "Platform/EventLoop.h"
#include "Platform/Window.h"

#include "Support/XvfbServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace window_test {

using namespace Oryx::Platform;

class Recorder : public IWindowHandler {
public:
    void OnWindowMessage(Window& window, const WindowMessage& message) override {
        if (message.kind != MessageKind::MouseMove && message.kind != MessageKind::Timer)
            messages.push_back(message);
        if (message.kind == MessageKind::Timer)
            ++timers;
        if (onMessage)
            onMessage(window, message);
    }
    std::vector<WindowMessage> Of(MessageKind kind) const {
        std::vector<WindowMessage> out;
        for (const auto& message : messages) {
            if (message.kind == kind)
                out.push_back(message);
        }
        return out;
    }
    std::vector<WindowMessage> messages;
    int timers = 0;
    std::function<void(Window&, const WindowMessage&)> onMessage;
};

class WindowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        server = new test_support::XvfbServer(1024, 768);
        if (server->Running())
            setenv("DISPLAY", server->Display().c_str(), 1);
    }
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
        unsetenv("DISPLAY");
    }
    void SetUp() override {
        if (!server->Running())
            GTEST_SKIP() << "no private X server: " << server->Problem();
        ASSERT_TRUE(WindowSystem::Initialize());
    }
    void TearDown() override {
        windows.clear();
        WindowSystem::Shutdown();
    }

    // A shown window with its client area at (x, y) on the screen.
    Window& Open(Recorder& recorder, Rect client, WindowStyle style = {}, int scale = 1) {
        style.hidden = false;
        windows.push_back(Window::Create("window test", client, style, &recorder, scale));
        EXPECT_TRUE(windows.back());
        Window& window = *windows.back();
        PumpUntil([&] { return !recorder.Of(MessageKind::Paint).empty(); });
        return window;
    }

    // Dispatches until `done` holds or the time is up; returns `done`.
    static bool PumpUntil(const std::function<bool()>& done,
                          std::chrono::milliseconds limit = std::chrono::seconds(5)) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        for (;;) {
            EventLoop::DispatchPending();
            if (done())
                return true;
            if (std::chrono::steady_clock::now() >= deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    static void PumpFor(std::chrono::milliseconds span) {
        PumpUntil([] { return false; }, span);
    }

    // Runs an X tool while the loop keeps dispatching (so that round trips
    // to this process's windows are answered).
    test_support::ToolResult Tool(const std::vector<std::string>& command) {
        test_support::ToolResult result;
        bool done = false;
        std::thread runner([&] {
            result = server->Run(command);
            EventLoop::Post([&done] { done = true; });
        });
        PumpUntil([&] { return done; }, std::chrono::seconds(15));
        runner.join();
        EventLoop::DispatchPending();
        return result;
    }

    // "#RRGGBB" of one screen pixel.
    std::string ScreenPixel(int x, int y) {
        const auto result = Tool({"import", "-window", "root", "-depth", "8", "-crop",
                                  "1x1+" + std::to_string(x) + "+" + std::to_string(y), "txt:-"});
        // "# ImageMagick pixel enumeration: ..." then "0,0: (...)  #RRGGBB  name".
        const std::size_t hash = result.out.find('#', result.out.find('\n'));
        return hash == std::string::npos ? result.out : result.out.substr(hash, 7);
    }

    static std::string Id(const Window& window) { return std::to_string(window.GetNativeHandle()); }

    static inline test_support::XvfbServer* server = nullptr;
    std::vector<std::unique_ptr<Window>> windows;
};

} // namespace window_test
