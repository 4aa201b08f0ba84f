#include "Platform/SingleInstance.h"

#include "Support/ScopedEnv.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#if defined(_WIN32)
#include <process.h>
#define getpid _getpid
#else
#include <unistd.h>
#endif

using namespace Oryx::Platform;

namespace {

class SingleInstance : public ::testing::Test {
protected:
    void SetUp() override {
        folder = std::filesystem::temp_directory_path() / ("instance-test-" + std::to_string(getpid()));
        std::filesystem::create_directories(folder);
        runtime.emplace("XDG_RUNTIME_DIR", folder.string());
    }
    void TearDown() override {
        runtime.reset();
        std::filesystem::remove_all(folder);
    }

    // Starts a server that records what it is handed.
    void StartServer() {
        ASSERT_TRUE(server.Start(kClass, [this](InstanceMessage message) {
            std::lock_guard lock(mutex);
            received.push_back(std::move(message));
            changed.notify_all();
        }));
    }
    std::vector<InstanceMessage> Received() {
        std::lock_guard lock(mutex);
        return received;
    }

    static constexpr const char* kClass = "{6A3F0C1E-4B27-4D9A-9E5C-2F81B7D04A63}_ControlPanel";
    std::filesystem::path folder;
    std::optional<test_support::ScopedEnv> runtime;
    InstanceServer server;
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<InstanceMessage> received;
};

TEST_F(SingleInstance, TheFirstCopyHoldsTheLock) {
    InstanceLock first;
    EXPECT_TRUE(first.Acquire(kClass));
    InstanceLock second;
    EXPECT_FALSE(second.Acquire(kClass));
    EXPECT_TRUE(second.IsHeld()); // runs on, as a copy that found no window would
    first.Release();
    InstanceLock third;
    EXPECT_FALSE(third.Acquire(kClass)); // the second copy still runs
    second.Release();
    third.Release();
    InstanceLock fourth;
    EXPECT_TRUE(fourth.Acquire(kClass));
#if !defined(_WIN32) // a named mutex there
    EXPECT_TRUE(std::filesystem::exists(folder / "kestrel" / (std::string(kClass) + "Prevent")));
#endif
}

TEST_F(SingleInstance, CommandLineIsHandedOverAndAcknowledged) {
    StartServer();
    const std::string line = "/opt/kestrel/Kestrel -DEBUG_CONSOLE \xC3\xA9t\xC3\xA9";
    // Bringing the window forward does not wait; the hand-over returns once
    // the handler has run (and so the activation before it, too).
    ASSERT_TRUE(ActivateRunningInstance(kClass));
    ASSERT_TRUE(SendCommandLineToRunningInstance(kClass, line));
    const auto got = Received();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].kind, InstanceMessageKind::Activate);
    EXPECT_EQ(got[1].kind, InstanceMessageKind::Data);
    EXPECT_EQ(got[1].id, kCommandLineId);
    ASSERT_EQ(got[1].data.size(), line.size() + 1);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(got[1].data.data())), line);
    server.Stop();
    EXPECT_FALSE(ActivateRunningInstance(kClass));
}

TEST_F(SingleInstance, MalformedCommandLinesAreRefused) {
    StartServer();
    // The sender's own checks.
    EXPECT_FALSE(SendCommandLineToRunningInstance(kClass, ""));
    EXPECT_FALSE(SendCommandLineToRunningInstance(kClass, "bad \xC3"));
    EXPECT_FALSE(SendCommandLineToRunningInstance(kClass, std::string(kInstanceMessageMaxData, 'x')));
    // Raw messages with the command-line id that a careless or hostile sender might send.
    const std::vector<std::vector<std::uint8_t>> refused = {
        {'a', 'b'},                    // no terminating NUL
        {'a', 0, 'b', 0},              // NUL inside
        {0xC0, 0xAF, 0},               // overlong "/"
        {0xED, 0xA0, 0x80, 0},         // a surrogate
        {0xF4, 0x90, 0x80, 0x80, 0},   // above U+10FFFF
        {0xFF, 0},
    };
    for (const auto& data : refused)
        EXPECT_TRUE(SendToRunningInstance(kClass, kCommandLineId, data)); // sent, not waited for
    std::vector<std::uint8_t> big(kInstanceMessageMaxData + 1, 'x');
    EXPECT_FALSE(SendToRunningInstance(kClass, 7, big));
    // Other ids carry any bytes.
    EXPECT_TRUE(SendToRunningInstance(kClass, 7, refused[0]));
    // The server takes one connection after the other: once this one is
    // answered, the ones before it were handled.
    ASSERT_TRUE(SendCommandLineToRunningInstance(kClass, "last"));
    const auto got = Received();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].id, 7u);
    EXPECT_EQ(got[1].id, kCommandLineId);
}

TEST(Utf8, StrictValidation) {
    const auto valid = [](std::string_view text) {
        return IsValidUtf8({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
    };
    EXPECT_TRUE(valid(""));
    EXPECT_TRUE(valid("plain"));
    EXPECT_TRUE(valid("\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8E\xB5"));
    EXPECT_FALSE(valid("\xE2\x82"));
    EXPECT_FALSE(valid("\xE0\x80\xAF"));
    EXPECT_FALSE(valid("\x80"));
}

} // namespace
