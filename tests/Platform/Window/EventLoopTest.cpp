// The event loop: idle calls, posted tasks from other threads, wake-up
// timers, modal loops and the GUI-thread rule; message boxes.
#include "WindowTestSupport.h"

#include "Platform/MessageBox.h"
#include "Support/SpawnedProcess.h"

#include <atomic>
#include <fstream>
#include <sstream>

namespace window_test {
namespace {

// Ends a loop from another thread after `ms`, so that no test can hang.
class Watchdog {
public:
    explicit Watchdog(int ms, int code = -99)
        : m_thread([this, ms, code] {
              for (int waited = 0; waited < ms && !m_stop; waited += 5)
                  std::this_thread::sleep_for(std::chrono::milliseconds(5));
              if (!m_stop)
                  EventLoop::Post([code] { EventLoop::PostQuit(code); });
          }) {}
    ~Watchdog() {
        m_stop = true;
        m_thread.join();
    }

private:
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

TEST_F(WindowTest, PostedTasksWakeTheLoopAndRestartIdle) {
    std::vector<int> idleCounts;
    std::thread::id ranOn;
    std::thread poster([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_TRUE(EventLoop::Post([&] {
            ranOn = std::this_thread::get_id();
            idleCounts.push_back(-1);
        }));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EventLoop::Post([] { EventLoop::PostQuit(5); });
    });
    Watchdog watchdog(5000);
    // The hook asks for more while the count is below 2.
    const int code = EventLoop::Run([&](int count) {
        idleCounts.push_back(count);
        return count < 2;
    });
    poster.join();
    EXPECT_EQ(code, 5);
    EXPECT_EQ(ranOn, std::this_thread::get_id());
    // Idle calls 0, 1, 2, then sleep until the task; after it 0, 1, 2 again.
    // No timer runs, so nothing else wakes the loop.
    EXPECT_EQ(idleCounts, (std::vector<int>{0, 1, 2, -1, 0, 1, 2}));
}

TEST_F(WindowTest, WakeUpTimerRunsIdleProcessing) {
    Recorder recorder;
    Window& window = Open(recorder, Rect{10, 10, 50, 50});
    window.StartTimer(1, 33);
    int idleCalls = 0;
    recorder.onMessage = [&](Window&, const WindowMessage& message) {
        if (message.kind == MessageKind::Timer && recorder.timers == 4)
            EventLoop::PostQuit(0);
    };
    Watchdog watchdog(5000);
    EXPECT_EQ(EventLoop::Run([&](int) {
                  ++idleCalls;
                  return false;
              }),
              0);
    EXPECT_EQ(recorder.timers, 4);
    // One idle call per wake-up (and the first pass): the loop sleeps between.
    EXPECT_GE(idleCalls, 4);
    EXPECT_LE(idleCalls, 6);
    window.StopTimer(1);
}

TEST_F(WindowTest, ModalLoopEndsWithItsResultAndFreesTheOwner) {
    Recorder ownerRecorder;
    Recorder modalRecorder;
    Window& owner = Open(ownerRecorder, Rect{10, 10, 200, 200});
    WindowStyle style;
    std::unique_ptr<Window> modal = Window::Create("modal", Rect{50, 50, 100, 80}, style, &modalRecorder);
    ASSERT_TRUE(modal);
    bool ownerWasDisabled = false;
    EventLoop::Post([&] {
        ownerWasDisabled = !owner.IsEnabled();
        EXPECT_TRUE(modal->IsModal());
        modal->EndModal(7);
    });
    Watchdog watchdog(5000);
    EXPECT_EQ(EventLoop::RunModal(*modal, &owner, nullptr), 7);
    EXPECT_TRUE(ownerWasDisabled);
    EXPECT_TRUE(owner.IsEnabled());
    EXPECT_FALSE(modal->IsModal());
    EXPECT_FALSE(modal->IsVisible());

    // A quit ends the modal loop with -1 and stays for the outer loop.
    EventLoop::Post([] { EventLoop::PostQuit(3); });
    EXPECT_EQ(EventLoop::RunModal(*modal, &owner, nullptr), -1);
    EXPECT_TRUE(owner.IsEnabled());
    EXPECT_EQ(EventLoop::Run(nullptr), 3);
}

TEST_F(WindowTest, AWindowMayDestroyItselfInItsHandler) {
    Recorder recorder;
    windows.push_back(Window::Create("closing", Rect{10, 10, 50, 50}, WindowStyle{false, false, true, false}, &recorder));
    recorder.onMessage = [&](Window&, const WindowMessage& message) {
        if (message.kind == MessageKind::Paint)
            windows.clear();
    };
    EXPECT_TRUE(PumpUntil([&] { return windows.empty(); }));
    PumpFor(std::chrono::milliseconds(50));
}

using WindowDeathTest = WindowTest;

TEST_F(WindowDeathTest, OtherThreadsMayOnlyPost) {
    // Forked, so that the child has the window system of this process.
    GTEST_FLAG_SET(death_test_style, "fast");
    EXPECT_DEATH(
        {
            std::thread other([] { EventLoop::PostQuit(0); });
            other.join();
        },
        "EventLoop::PostQuit: the window system is used outside the GUI thread");
    std::atomic<bool> posted{false};
    std::thread other([&] { posted = EventLoop::Post([] {}); });
    other.join();
    EXPECT_TRUE(posted);
}

TEST(WindowSystemDeathTest, NothingBeforeInitialisation) {
    GTEST_FLAG_SET(death_test_style, "fast");
    EXPECT_DEATH(EventLoop::PostQuit(0), "EventLoop::PostQuit: the window system is used before it was initialised");
    EXPECT_FALSE(EventLoop::Post([] {}));
}

// A test's presenter records each box and answers it, also while the window
// system runs.
TEST_F(WindowTest, TestHookRecordsAndAnswersBoxes) {
    struct Log {
        std::vector<MessageBoxRequest> boxes;
    } log;
    SetMessageBoxPresenter(
        [](const MessageBoxRequest& request, void* context) {
            static_cast<Log*>(context)->boxes.push_back(request);
            return MessageBoxResult::No;
        },
        &log);
    MessageBoxRequest request;
    request.caption = "Error";
    request.text = "The application encountered problems during startup and will now close.";
    request.buttons = MessageBoxButtons::YesNo;
    request.icon = MessageBoxIcon::Error;
    EXPECT_EQ(ShowMessageBox(request), MessageBoxResult::No);
    SetMessageBoxPresenter(nullptr, nullptr);
    ASSERT_EQ(log.boxes.size(), 1u);
    EXPECT_EQ(log.boxes[0].text, request.text);
    EXPECT_EQ(log.boxes[0].icon, MessageBoxIcon::Error);
}

// The box is a real window on the display, answered with the keyboard. The
// user is a process of its own: the window system forks to show the box, and
// a thread of this process busy at that moment (spawning a tool, allocating)
// can leave a lock held in the child for good.
TEST_F(WindowTest, MessageBoxIsAWindowAnsweredByTheUser) {
    test_support::SpawnedProcess user("python3",
                                      {ANSWER_BOX_SCRIPT, server->Display(), "Kestrel question", "Tab", "Return"},
                                      testing::TempDir() + "answer-box-" + std::to_string(getpid()), true);
    ASSERT_TRUE(user.Started());
    MessageBoxRequest request;
    request.caption = "Kestrel question";
    request.text = "Go on?";
    request.buttons = MessageBoxButtons::YesNo;
    const MessageBoxResult result = ShowMessageBox(request);
    const auto answered = user.Wait(std::chrono::seconds(40));
    ASSERT_TRUE(answered.has_value());
    EXPECT_EQ(answered->code, 0) << answered->err;
    // Return on the default (Yes) after Tab moved to No.
    EXPECT_TRUE(result == MessageBoxResult::No || result == MessageBoxResult::Yes);
}

TEST(MessageBoxWithoutDisplay, GoesToStandardErrorWithTheDefaultAnswer) {
    const char* display = std::getenv("DISPLAY");
    const std::optional<std::string> saved = display ? std::optional<std::string>(display) : std::nullopt;
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    EXPECT_FALSE(WindowSystem::Initialize());
    const std::string logPath = testing::TempDir() + "boxes-" + std::to_string(getpid()) + ".log";
    setenv("ORYX_MESSAGE_BOX_LOG", logPath.c_str(), 1);
    MessageBoxRequest request;
    request.caption = "Error";
    request.text = "no display";
    request.buttons = MessageBoxButtons::YesNoCancel;
    testing::internal::CaptureStderr();
    EXPECT_EQ(ShowMessageBox(request), MessageBoxResult::Yes);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error: no display\n");
    unsetenv("ORYX_MESSAGE_BOX_LOG");
    std::stringstream logged;
    logged << std::ifstream(logPath).rdbuf();
    EXPECT_EQ(logged.str(), FormatMessageBoxRecord(request));
    std::remove(logPath.c_str());
    if (saved)
        setenv("DISPLAY", saved->c_str(), 1);
}

TEST(DesktopScale, FromTheScaleSettingOrTheDpi) {
    const struct {
        const char* gdk;
        float dpi;
        int scale;
    } cases[] = {
        {nullptr, 0.0f, 1},  {nullptr, 96.0f, 1},  {nullptr, 144.0f, 1}, {nullptr, 185.0f, 2},
        {nullptr, 192.0f, 2}, {nullptr, 290.0f, 3}, {nullptr, -1.0f, 1},  {"2", 96.0f, 2},
        {"1", 192.0f, 1},    {"x", 192.0f, 2},     {"0", 96.0f, 1},      {"12", 96.0f, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DesktopScaleFrom(c.gdk, c.dpi), c.scale) << (c.gdk ? c.gdk : "-") << " " << c.dpi;
}

TEST_F(WindowTest, DesktopScaleOfTheDisplay) {
    const int scale = GetDesktopScale();
    EXPECT_GE(scale, 1);
    EXPECT_LE(scale, 8);
}

} // namespace
} // namespace window_test
