// The driver under hosts that re-enter it from its callbacks, call it from
// threads of their own and release it (and unload its library) where the
// driver's threads are still on the stack.
#include "HostileHost.h"

#include "Platform/Registry.h"

#include <cstring>
#include <thread>
#include <vector>

namespace auralis_test {
namespace {

constexpr std::int32_t kBufferSize = 64;
constexpr std::int32_t kSelectorGd02 = 0x47643032;
constexpr auto kLimit = std::chrono::seconds(60);

class HostileHostTest : public AuralisTest {
protected:
    void SetUp() override {
        AuralisTest::SetUp();
        HostileHost& host = Host();
        host.resetHandling = ResetHandling::Count;
        host.switches = 0;
        host.resets = 0;
        host.resetsOffStreamThread = 0;
        host.onSwitch = nullptr;
        host.releaseResult = -1;
        host.releaseMicros = -1;
        host.unloaded = false;
        host.handOverAsked = false;
        host.handOverDone = false;
        ASSERT_TRUE(host.Load()) << host.library.ErrorText();
    }
    void TearDown() override {
        // A driver a test still holds goes before the devices do.
        if (IASIO* left = Host().driver.exchange(nullptr)) {
            left->disposeBuffers();
            left->Release();
        }
        AuralisTest::TearDown();
    }

    static HostileHost& Host() { return HostileHost::Get(); }

    // A driver with buffers for the first two inputs and outputs.
    static IASIO* Prepare(std::int32_t size = kBufferSize) {
        IASIO* driver = Host().CreateDriver();
        if (driver == nullptr)
            return nullptr;
        Host().driver = driver;
        ASIOBufferInfo infos[4] = {};
        for (int i = 0; i < 4; ++i) {
            infos[i].isInput = i < 2 ? ASIOTrue : ASIOFalse;
            infos[i].channelNum = i % 2;
        }
        EXPECT_EQ(driver->createBuffers(infos, 4, size, HostileHost::Callbacks()), ASE_OK);
        return driver;
    }

    static bool WaitForSwitches(int count) {
        return WaitUntil([count] { return Host().switches.load() >= count; });
    }

    void ReleaseOnReset(ResetHandling handling);

    void ChangeRate(const devsim::DeviceId& id) {
        Change(id, [](devsim::DeviceState& s) {
            return devsim::SelectSampleRate(s, s.currentRate == 44100.0 ? 48000.0 : 44100.0);
        });
    }
};

// The reset request of a device change comes from the device-change thread,
// that of a rate changed from outside from the stream thread; hosts release
// the driver and unload its library on it.
struct ResetCase {
    const char* what;
    bool unplug; // else the rate changes from outside
};
constexpr ResetCase kResetCases[] = {{"unplug", true}, {"rate change", false}};

void HostileHostTest::ReleaseOnReset(ResetHandling handling) {
    for (const ResetCase& c : kResetCases) {
        SCOPED_TRACE(c.what);
        Watchdog watchdog(kLimit);
        HostileHost& host = Host();
        if (!host.library.IsLoaded()) {
            ASSERT_TRUE(host.Load());
        }
        host.unloaded = false;
        host.resets = 0;
        host.switches = 0;
        host.releaseResult = -1;
        host.releaseMicros = -1;
        host.handOverAsked = false;
        host.handOverDone = false;
        host.resetHandling = handling;
        const auto ids = Plug(Options(2, 2));
        IASIO* driver = Prepare();
        ASSERT_NE(driver, nullptr);
        ASSERT_EQ(driver->start(), ASE_OK);
        ASSERT_TRUE(WaitForSwitches(4));
        if (c.unplug)
            Unplug(ids[0]);
        else
            ChangeRate(ids[0]);
        if (handling == ResetHandling::OnMainThread) {
            ASSERT_TRUE(host.ServeHandOver(std::chrono::seconds(10)));
        }
        ASSERT_TRUE(WaitUntil([&] { return host.releaseResult.load() >= 0; }));
        EXPECT_EQ(host.releaseResult.load(), 0);
        // Release ends the driver's threads without waiting out a timeout.
        EXPECT_LT(host.releaseMicros.load(), 500000);
        ASSERT_TRUE(host.UnloadWhenAllowed(std::chrono::seconds(10)));
        // A thread still running the library's code would fault now.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_EQ(host.resets.load(), 1);
        host.resetHandling = ResetHandling::Count;
        if (!c.unplug)
            Unplug(ids[0]);
    }
}

// Inside asioMessage: stop, disposeBuffers, Release, unload when allowed.
TEST_F(HostileHostTest, ResetRequestReleasesAndUnloadsInTheCallback) {
    ReleaseOnReset(ResetHandling::InCallback);
}

// asioMessage waits while the host's main thread stops, disposes and
// releases.
TEST_F(HostileHostTest, ResetRequestHandedToTheMainThreadWhichReleases) {
    ReleaseOnReset(ResetHandling::OnMainThread);
}

// stop inside bufferSwitch while another thread is in stop, in
// disposeBuffers, or in the clean-up after a device change.
TEST_F(HostileHostTest, StopInsideBufferSwitchWhileAnotherThreadEnds) {
    enum class Other { Stop, Dispose, Unplug };
    for (const Other other : {Other::Stop, Other::Dispose, Other::Unplug}) {
        SCOPED_TRACE(static_cast<int>(other));
        Watchdog watchdog(kLimit);
        HostileHost& host = Host();
        host.switches = 0;
        static std::atomic<bool> inSwitch;
        static std::atomic<bool> otherStarted;
        static std::atomic<int> stopResult;
        inSwitch = false;
        otherStarted = false;
        stopResult = 1;
        const auto ids = Plug(Options(2, 2));
        IASIO* driver = Prepare();
        ASSERT_NE(driver, nullptr);
        host.onSwitch = [](int n) {
            if (n != 3)
                return;
            inSwitch = true;
            while (!otherStarted.load())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            // Long enough for the other thread to be waiting for this one.
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
            stopResult = HostileHost::Get().driver.load()->stop();
        };
        ASSERT_EQ(driver->start(), ASE_OK);
        ASSERT_TRUE(WaitUntil([] { return inSwitch.load(); }));
        std::thread ender([&] {
            otherStarted = true;
            if (other == Other::Stop) {
                EXPECT_EQ(driver->stop(), ASE_OK);
            } else if (other == Other::Dispose) {
                EXPECT_EQ(driver->disposeBuffers(), ASE_OK);
            }
        });
        if (other == Other::Unplug)
            Unplug(ids[0]);
        ender.join();
        ASSERT_TRUE(WaitUntil([] { return stopResult.load() != 1; }));
        if (other == Other::Unplug) {
            EXPECT_TRUE(stopResult.load() == ASE_OK || stopResult.load() == ASE_HWMalfunction);
        } else {
            EXPECT_EQ(stopResult.load(), ASE_OK);
        }
        host.onSwitch = nullptr;
        EXPECT_EQ(driver->disposeBuffers(), ASE_OK);
        host.driver = nullptr;
        EXPECT_EQ(driver->Release(), 0u);
        EXPECT_TRUE(WaitUntil([] { return ThreadsNamed("Auralis stream") == 0; }));
        if (other != Other::Unplug)
            Unplug(ids[0]);
    }
}

// start inside bufferSwitch: the running stream runs on; after a stop in
// the same callback a new stream starts. Either way stop leaves no thread.
TEST_F(HostileHostTest, StartInsideBufferSwitch) {
    Watchdog watchdog(kLimit);
    Plug(Options(2, 2));
    for (const bool stopFirst : {false, true}) {
        SCOPED_TRACE(stopFirst ? "stop, then start" : "start");
        HostileHost& host = Host();
        host.switches = 0;
        static std::atomic<int> startResult;
        static std::atomic<bool> stopBefore;
        startResult = 1;
        stopBefore = stopFirst;
        IASIO* driver = Prepare();
        ASSERT_NE(driver, nullptr);
        host.onSwitch = [](int n) {
            if (n != 3)
                return;
            IASIO* self = HostileHost::Get().driver.load();
            if (stopBefore.load())
                self->stop();
            startResult = self->start();
        };
        ASSERT_EQ(driver->start(), ASE_OK);
        ASSERT_TRUE(WaitForSwitches(4));
        EXPECT_EQ(startResult.load(), ASE_OK);
        // The stream goes on, on one thread.
        EXPECT_TRUE(WaitForSwitches(12));
        EXPECT_TRUE(WaitUntil([] { return ThreadsNamed("Auralis stream") == 1; }));
        host.onSwitch = nullptr;
        EXPECT_EQ(driver->stop(), ASE_OK);
        EXPECT_TRUE(WaitUntil([] { return ThreadsNamed("Auralis stream") == 0; }));
        const int count = host.switches.load();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_EQ(host.switches.load(), count);
        EXPECT_EQ(driver->disposeBuffers(), ASE_OK);
        host.driver = nullptr;
        EXPECT_EQ(driver->Release(), 0u);
    }
}

// Release and unload from inside bufferSwitch.
TEST_F(HostileHostTest, ReleaseAndUnloadInsideBufferSwitch) {
    Watchdog watchdog(kLimit);
    Plug(Options(2, 2));
    HostileHost& host = Host();
    IASIO* driver = Prepare();
    ASSERT_NE(driver, nullptr);
    host.onSwitch = [](int n) {
        if (n == 3)
            HostileHost::Get().ReleaseAndUnload();
    };
    ASSERT_EQ(driver->start(), ASE_OK);
    ASSERT_TRUE(WaitUntil([&] { return host.releaseResult.load() >= 0; }));
    EXPECT_EQ(host.releaseResult.load(), 0);
    // Never inside the callback: the stream thread still runs the library.
    EXPECT_FALSE(host.unloaded.load());
    host.onSwitch = nullptr;
    ASSERT_TRUE(host.UnloadWhenAllowed(std::chrono::seconds(10)));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(ThreadsNamed("Auralis stream"), 0);
}

// "Gd02" on then off in quick succession, also mixed with
// kAsioSetInputMonitor: the device ends in the state asked for last.
TEST_F(HostileHostTest, MonitorFlagEndsAsAskedLast) {
    Watchdog watchdog(kLimit);
    const auto ids = Plug(Options(2, 2));
    IASIO* driver = Host().CreateDriver();
    ASSERT_NE(driver, nullptr);
    Host().driver = driver;
    enum Step { On, Off, Monitor };
    struct Case {
        std::vector<Step> steps;
        std::uint32_t expected;
    };
    const Case cases[] = {
        {{On, Off}, 0},
        {{On, Off, On}, 1},
        {{Monitor, Off}, 0},
        {{On, Monitor, Off}, 0},
        {{Off, Monitor, On, Off}, 0},
    };
    for (int attempt = 0; attempt < 10; ++attempt) {
        for (const Case& c : cases) {
            for (const Step step : c.steps) {
                if (step == Monitor) {
                    ASIOInputMonitor monitor{0, -1, 0x20000000, 0, 0};
                    driver->future(kAsioSetInputMonitor, &monitor);
                } else {
                    std::int32_t value = step == On ? 1 : 0;
                    driver->future(kSelectorGd02, &value);
                }
            }
            // The jobs run on the driver's worker: the flag settles.
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            EXPECT_TRUE(WaitUntil([&] { return State(ids[0]).monitorFlagB == c.expected; },
                                  std::chrono::seconds(2)))
                << "attempt " << attempt << ", case ending " << c.expected;
        }
    }
}

// After a device change no device is active: init says so with the error
// text, and nothing claims channels or buffers.
TEST_F(HostileHostTest, InitFailsOnceTheDevicesAreGone) {
    Watchdog watchdog(kLimit);
    for (const bool streaming : {false, true}) {
        SCOPED_TRACE(streaming ? "streaming" : "initialised");
        const auto ids = Plug(Options(8, 8));
        IASIO* driver = streaming ? Prepare() : Host().CreateDriver();
        ASSERT_NE(driver, nullptr);
        Host().driver = driver;
        if (streaming) {
            Host().switches = 0;
            ASSERT_EQ(driver->start(), ASE_OK);
            ASSERT_TRUE(WaitForSwitches(2));
        }
        Unplug(ids[0]);
        std::int32_t a = 0, b = 0, c = 0, d = 0;
        ASSERT_TRUE(WaitUntil([&] { return driver->getBufferSize(&a, &b, &c, &d) == ASE_HWMalfunction; }));
        EXPECT_EQ(driver->disposeBuffers(), ASE_OK);
        EXPECT_EQ(driver->init(nullptr), ASIOFalse);
        char text[128] = {};
        driver->getErrorMessage(text);
        EXPECT_STREQ(text, "No hardware found or already in use!");
        std::int32_t inputs = -1, outputs = -1;
        EXPECT_EQ(driver->getChannels(&inputs, &outputs), ASE_OK);
        EXPECT_EQ(inputs, 0);
        EXPECT_EQ(outputs, 0);
        ASIOBufferInfo info{};
        info.isInput = ASIOTrue;
        EXPECT_NE(driver->createBuffers(&info, 1, kBufferSize, HostileHost::Callbacks()), ASE_OK);
        EXPECT_NE(driver->start(), ASE_OK);
        Host().driver = nullptr;
        EXPECT_EQ(driver->Release(), 0u);
    }
}

// outputReady from a thread of the host's own while the stream runs: the
// status messages still come from the stream thread, once per change.
TEST_F(HostileHostTest, OutputReadyFromAnotherThreadLeavesThePollToTheStreamThread) {
    Watchdog watchdog(kLimit);
    const auto ids = Plug(Options(2, 2));
    IASIO* driver = Prepare();
    ASSERT_NE(driver, nullptr);
    Host().resets = 0;
    Host().resetsOffStreamThread = 0;
    ASSERT_EQ(driver->start(), ASE_OK);
    ASSERT_TRUE(WaitForSwitches(2));
    std::atomic<bool> done{false};
    std::thread other([&] {
        while (!done.load())
            driver->outputReady();
    });
    auto device = Devices().OpenDevice(ids[0]);
    ASSERT_NE(device, nullptr);
    device->SetStatusBits(0x10);
    EXPECT_TRUE(WaitUntil([] { return HostileHost::Get().resets.load() >= 1; }));
    const int seen = Host().switches.load();
    EXPECT_TRUE(WaitForSwitches(seen + 8));
    done = true;
    other.join();
    EXPECT_EQ(Host().resets.load(), 1);
    EXPECT_EQ(Host().resetsOffStreamThread.load(), 0);
    device->ClearStatusBits(~0u);
    EXPECT_EQ(driver->stop(), ASE_OK);
}

// init while streaming changes neither the stream nor its buffer size.
TEST_F(HostileHostTest, InitWhileStreamingKeepsTheStream) {
    Watchdog watchdog(kLimit);
    Plug(Options(2, 2));
    IASIO* driver = Prepare(kBufferSize);
    ASSERT_NE(driver, nullptr);
    Host().switches = 0;
    ASSERT_EQ(driver->start(), ASE_OK);
    ASSERT_TRUE(WaitForSwitches(2));
    ASSERT_EQ(driver->init(nullptr), ASIOTrue);
    const int seen = Host().switches.load();
    ASSERT_TRUE(WaitForSwitches(seen + 8));
    ASSERT_EQ(driver->stop(), ASE_OK);
    ASIOSamples position{};
    ASIOTimeStamp stamp{};
    ASSERT_EQ(driver->getSamplePosition(&position, &stamp), ASE_OK);
    // Every switch counted the buffer size the host asked for.
    EXPECT_EQ(position.lo, static_cast<std::uint32_t>(Host().switches.load() * kBufferSize));
}

} // namespace
} // namespace auralis_test

namespace auralis_test {
namespace {

// A control panel that is running but takes no hand-over (its socket's queue
// full and never accepted; its window hung, shown or minimised): controlPanel
// comes back all the same, well before a sender's timeout.
TEST_F(HostileHostTest, ControlPanelReturnsWhenThePanelDoesNotAccept) {
    Watchdog watchdog(kLimit);
    Plug(Options(2, 2));
    IASIO* driver = Host().CreateDriver();
    ASSERT_NE(driver, nullptr);
    Host().driver = driver;
    for (const PanelWindow shown : {PanelWindow::Shown, PanelWindow::Minimised}) {
        SCOPED_TRACE(shown == PanelWindow::Shown ? "shown" : "minimised");
        UnresponsivePanel panel("{6A3F0C1E-4B27-4D9A-9E5C-2F81B7D04A63}_ControlPanel", shown);
        ASSERT_TRUE(panel.Ready()) << panel.Error();
        std::atomic<bool> returned{false};
        std::thread caller([&] {
            EXPECT_EQ(driver->controlPanel(), ASE_OK);
            returned = true;
        });
        EXPECT_TRUE(WaitUntil([&] { return returned.load(); }, std::chrono::seconds(5)));
        // Lets a caller that is still blocked go, so the test ends either way.
        panel.LetGo();
        caller.join();
    }
}

// Without a "DriverName" value the name is empty, and the whole field is
// defined.
TEST_F(HostileHostTest, DriverNameWithoutAValueIsEmpty) {
    for (const auto view : {Oryx::Platform::RegistryView::Bits64, Oryx::Platform::RegistryView::Bits32})
        Oryx::Platform::Registry::DeleteValue(Oryx::Platform::RegistryRoot::LocalMachine, kDriverKey, "DriverName",
                                              view);
    Plug(Options(2, 2));
    IASIO* driver = Host().CreateDriver();
    ASSERT_NE(driver, nullptr);
    Host().driver = driver;
    for (int round = 0; round < 4; ++round) {
        // Calls that leave their marks on the stack first.
        ASIOClockSource clocks[5];
        std::int32_t count = 5;
        driver->getClockSources(clocks, &count);
        char name[32];
        std::memset(name, 'x', sizeof name);
        driver->getDriverName(name);
        for (std::size_t i = 0; i < sizeof name; ++i)
            EXPECT_EQ(name[i], '\0') << "byte " << i;
    }
}

} // namespace
} // namespace auralis_test
