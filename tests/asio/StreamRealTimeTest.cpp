// The stream thread's loop and the simulated clock allocate nothing and take
// no lock once streaming. RealTimeCounting counts every heap allocation and
// lock call made by threads named "Auralis stream" or "Kestrel clock" while
// a window is open; the host's callback allocating and locking once proves
// that the counting sees the stream thread.
#include "AuralisTestSupport.h"
#include "RealTimeCounting.h"
#include "StreamHost.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace auralis_test {
namespace {

std::atomic<bool> g_allocateInCallback{false};

void OnSwitch(int) {
    realtime::NoteStreamThread();
    if (g_allocateInCallback.exchange(false)) {
        // The host may allocate and lock; these prove the counting sees
        // the thread.
        void* volatile block = std::malloc(32);
        std::free(block);
        static std::mutex mutex;
        const std::lock_guard lock(mutex);
    }
}

class StreamRealTimeTest : public AuralisTest {
protected:
    void SetUp() override {
        AuralisTest::SetUp();
        Install();
        StreamHost<0>::State().Clear();
    }
};

TEST_F(StreamRealTimeTest, LoopAllocatesNothingAndTakesNoLock) {
    if (!realtime::Counting())
        GTEST_SKIP() << realtime::NotCountingReason();
    Plug(Options(8, 8));
    StreamHostState& host = StreamHost<0>::State();
    host.onSwitch = &OnSwitch;
    ComRef<IASIO> driver = CreateInitialisedDriver();
    ASSERT_TRUE(driver);
    const std::string attachError = realtime::Attach();
    ASSERT_EQ(attachError, "");
    ASIOBufferInfo infos[16] = {};
    for (int i = 0; i < 16; ++i) {
        infos[i].isInput = i < 8 ? ASIOTrue : ASIOFalse;
        infos[i].channelNum = i % 8;
    }
    ASSERT_EQ(driver->createBuffers(infos, 16, 64, StreamHost<0>::Callbacks()), ASE_OK);
    // The stream thread's start-up inside the driver (its real-time class,
    // the library path) allocates and locks: the counting reaches the
    // driver's own code on that thread, not only the host's callback.
    realtime::OpenWindow();
    ASSERT_EQ(driver->start(), ASE_OK);
    ASSERT_TRUE(WaitUntil([&] { return host.Count() >= 4; }));
    realtime::CloseWindow();
    EXPECT_GT(realtime::TakeAllocations(), 0);
    EXPECT_GT(realtime::TakeLocks(), 0);

    // Once outside the window: the first lock of a mutex, and the first call
    // of a thread into this program's threads library, set things up there.
    g_allocateInCallback = true;
    ASSERT_TRUE(WaitUntil([&] { return !g_allocateInCallback.load(); }));

    realtime::OpenWindow();
    // The counting sees the stream thread: one allocation and one lock in
    // the callback.
    g_allocateInCallback = true;
    ASSERT_TRUE(WaitUntil([&] { return !g_allocateInCallback.load() && host.Count() >= 6; }));
    int seen = host.Count();
    ASSERT_TRUE(WaitUntil([&] { return host.Count() >= seen + 2; }));
    EXPECT_EQ(realtime::TakeAllocations(), 1);
    EXPECT_EQ(realtime::TakeLocks(), 1);

    seen = host.Count();
    ASSERT_TRUE(WaitUntil([&] { return host.Count() >= seen + 200; }));
    realtime::CloseWindow();
    EXPECT_EQ(realtime::TakeAllocations(), 0);
    EXPECT_EQ(realtime::TakeLocks(), 0);

    // The class is checked where the system and the process can show it
    // (the counting above holds either way).
    if (const std::optional<std::string> streamClass = realtime::StreamClass())
        EXPECT_EQ(*streamClass, realtime::ExpectedStreamClass());
    else
        std::printf("stream thread's class not checked: %s\n", realtime::StreamClassUnseenReason().c_str());
    ASSERT_EQ(driver->stop(), ASE_OK);
    EXPECT_EQ(driver->disposeBuffers(), ASE_OK);
}

} // namespace
} // namespace auralis_test
