/*
 * Tests the platform threading and timing helpers by running short bodies on real threads and
 * checking what each call reports. Thread objects start, wait for and join their bodies, and may
 * be reused once joined. The real-time priority request is checked for the class it reports, and
 * in a forked child without the privilege it must fall back. The recursive lock must let its owner
 * take it again while keeping other threads out. The tick count, performance counter and monotonic
 * clock must all move forward across one sleep.
 */
#include "Platform/Thread.h"
#include "Platform/Clock.h"
#include "Platform/Event.h"
#include "Platform/RecursiveLock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#if !defined(_WIN32)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace Oryx::Platform {
namespace {

// The body sleeps 20 ms before setting done, so done can only read true afterwards if leaving the
// scope waited for the thread to end.
TEST(ThreadTest, DestructorJoins) {
    std::atomic<bool> done{false};
    {
        Thread thread;
        ASSERT_TRUE(thread.Start([&] {
            SleepMs(20);
            done = true;
        }));
        EXPECT_TRUE(thread.IsStarted());
    }
    EXPECT_TRUE(done.load());
}

TEST(ThreadTest, WaitForReportsWhetherTheBodyEnded) {
    Event release;
    Thread thread;
    ASSERT_TRUE(thread.Start([&] { release.Wait(kInfinite); }));
    // A thread is held: a second start is refused.
    EXPECT_FALSE(thread.Start([] {}));
    // The body is still blocked on release, so a 10 ms wait times out and reports false.
    EXPECT_FALSE(thread.WaitFor(10));
    EXPECT_FALSE(thread.HasFinished());
    release.Set();
    EXPECT_TRUE(thread.WaitFor(5000));
    EXPECT_TRUE(thread.HasFinished());
    // A WaitFor that saw the body end has also joined it, so the object no longer counts as
    // started.
    EXPECT_FALSE(thread.IsStarted());
    // Joined: the object can run another thread.
    std::atomic<int> runs{0};
    ASSERT_TRUE(thread.Start([&] { ++runs; }));
    thread.Join();
    EXPECT_EQ(runs.load(), 1);
}

TEST(ThreadTest, EmptyBodyIsRefused) {
    Thread thread;
    EXPECT_FALSE(thread.Start({}));
    // With no thread held, a wait of zero returns true at once.
    EXPECT_TRUE(thread.WaitFor(0));
}

TEST(ThreadTest, RealTimeRequestReportsTheClassItGot) {
    std::atomic<int> result{-1};
    Thread thread;
    ASSERT_TRUE(thread.Start([&] {
        SetCurrentThreadName("platform-rt-test-long-name");
        // The class goes through an int that starts at -1, so a body that never ran cannot pass as
        // a valid class.
        result = static_cast<int>(SetCurrentThreadRealTime());
    }));
    thread.Join();
    const auto got = static_cast<ThreadPriorityClass>(result.load());
    EXPECT_TRUE(got == ThreadPriorityClass::RealTime || got == ThreadPriorityClass::HighestNormal ||
                got == ThreadPriorityClass::Normal);
#if defined(_WIN32)
    // Any process may raise a thread to time-critical in its own class.
    EXPECT_NE(got, ThreadPriorityClass::Normal);
#else
    // Without root, a normal user may or may not get the real-time class, so only root's result is
    // pinned.
    if (geteuid() == 0) {
        EXPECT_EQ(got, ThreadPriorityClass::RealTime);
    }
#endif
}

// Without the privilege, the request falls back to the normal class and the
// thread goes on working.
TEST(ThreadTest, RealTimeFallsBackWithoutPrivilege) {
#if defined(_WIN32)
    GTEST_SKIP() << "Windows has no real-time privilege to withdraw: every process may raise its threads";
#else
    // Forking confines the lowered limit and the dropped user id to the child. Its exit code
    // reports the outcome: 10 means setup failed, 11 means it still got real time, 12 means an
    // event stopped working, and 0 means success.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const rlimit noRealTime{0, 0};
        if (setrlimit(RLIMIT_RTPRIO, &noRealTime) != 0 ||
            (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))) {
            _exit(10);
        }
        const ThreadPriorityClass got = SetCurrentThreadRealTime();
        Event event;
        event.Set();
        const bool works = event.Wait(0) == WaitStatus::Signalled;
        _exit(got == ThreadPriorityClass::RealTime ? 11 : works ? 0 : 12);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
#endif
}

TEST(RecursiveLockTest, OwnerMayLockAgainOthersWait) {
    RecursiveLock lock;
    std::atomic<bool> otherGotIt{false};
    {
        RecursiveLockGuard outer(lock);
        {
            RecursiveLockGuard inner(lock);
            // The owner's TryLock succeeds even at depth two, and the Unlock brings the count back
            // to two.
            EXPECT_TRUE(lock.TryLock());
            lock.Unlock();
        }
        // Still held once: another thread cannot take it.
        Thread other;
        ASSERT_TRUE(other.Start([&] {
            if (lock.TryLock()) {
                otherGotIt = true;
                lock.Unlock();
            }
        }));
        other.Join();
        EXPECT_FALSE(otherGotIt.load());
    }
    // Once the outer guard is gone the lock is free, and another thread's guard takes it.
    Thread other;
    ASSERT_TRUE(other.Start([&] {
        RecursiveLockGuard guard(lock);
        otherGotIt = true;
    }));
    other.Join();
    EXPECT_TRUE(otherGotIt.load());
}

TEST(ClockTest, ClocksAdvanceTogether) {
#if defined(_WIN32)
    // The system's counter frequency (10 MHz on current Windows and Wine).
    EXPECT_GE(GetPerformanceFrequency(), 1000000);
#else
    // On this side the counter counts nanoseconds.
    EXPECT_EQ(GetPerformanceFrequency(), 1000000000);
#endif
    const std::uint32_t tick0 = GetTickCountMs();
    const std::int64_t counter0 = GetPerformanceCounter();
    const std::int64_t ns0 = GetMonotonicNs();
    SleepMs(20);
    const std::uint32_t tick1 = GetTickCountMs();
    const std::int64_t counter1 = GetPerformanceCounter();
    const std::int64_t ns1 = GetMonotonicNs();
    // Unsigned difference: right across a wrap of the tick count as well.
    EXPECT_GE(static_cast<std::uint32_t>(tick1 - tick0), 20u);
    EXPECT_GE(ns1 - ns0, 20 * 1000000LL);
    // Multiplying before dividing keeps precision: a gap of 20,000,000 counts × 1000 /
    // 1,000,000,000 gives 20 ms.
    EXPECT_GE((counter1 - counter0) * 1000 / GetPerformanceFrequency(), 20);
}

} // namespace
} // namespace Oryx::Platform
