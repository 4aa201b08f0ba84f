/*
 * These tests pin down an auto-reset event: Set leaves one signal however often it is called, and
 * a successful Wait or TryWait consumes it. WaitAny over an array returns the lowest signalled
 * index and consumes only that event. An event listed twice counts once, at its first index. A
 * moved-from event, a null entry, a null array or more than kMaxWaitEvents entries makes every
 * wait fail.
 */
#include "Platform/Event.h"
#include "Platform/Clock.h"
#include "Platform/Thread.h"

#include <gtest/gtest.h>

#include <atomic>

namespace Oryx::Platform {
namespace {

TEST(EventTest, WaitConsumesTheSignal) {
    Event event;
    ASSERT_TRUE(event.IsValid());
    EXPECT_EQ(event.Wait(0), WaitStatus::Timeout);
    ASSERT_TRUE(event.Set());
    EXPECT_EQ(event.Wait(0), WaitStatus::Signalled);
    EXPECT_EQ(event.Wait(0), WaitStatus::Timeout);

    // Constructed with true, the event starts signalled.
    Event signalled(true);
    EXPECT_TRUE(signalled.TryWait());
    EXPECT_FALSE(signalled.TryWait());
}

TEST(EventTest, SeveralSetsMakeOneSignal) {
    Event event;
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(event.Set());
    }
    EXPECT_TRUE(event.TryWait());
    EXPECT_FALSE(event.TryWait());
    EXPECT_EQ(event.Wait(0), WaitStatus::Timeout);
}

TEST(EventTest, ResetClearsWithoutWaiting) {
    Event event;
    EXPECT_TRUE(event.Reset()); // not signalled: nothing to clear
    event.Set();
    event.Set();
    EXPECT_TRUE(event.Reset());
    EXPECT_FALSE(event.TryWait());
}

TEST(EventTest, WaitTimesOutAfterTheTimeout) {
    Event event;
    const std::int64_t start = GetMonotonicNs();
    EXPECT_EQ(event.Wait(30), WaitStatus::Timeout);
    // Only a lower bound is checked, because a wait may return later than its timeout.
    EXPECT_GE(GetMonotonicNs() - start, 30 * 1000000LL);
}

TEST(EventTest, WakesWaiterOnAnotherThread) {
    Event event;
    Event started;
    Thread setter;
    // The setter waits for started, so the main thread is already heading into its infinite wait
    // before event is set.
    ASSERT_TRUE(setter.Start([&] {
        started.Wait(kInfinite);
        SleepMs(10);
        event.Set();
    }));
    started.Set();
    EXPECT_EQ(event.Wait(kInfinite), WaitStatus::Signalled);
}

// The waits are bounded at 300 ms, so the waiter that gets no signal times out; woken is read only
// after both threads leave scope.
TEST(EventTest, OneSetReleasesOneOfTwoWaiters) {
    Event event;
    std::atomic<int> woken{0};
    {
        Thread a;
        Thread b;
        const auto waiter = [&] {
            if (event.Wait(300) == WaitStatus::Signalled) {
                ++woken;
            }
        };
        ASSERT_TRUE(a.Start(waiter));
        ASSERT_TRUE(b.Start(waiter));
        SleepMs(20);
        event.Set();
    }
    EXPECT_EQ(woken.load(), 1);
}

TEST(EventTest, WaitAnyTakesLowestSignalledAndOnlyThatOne) {
    Event e0;
    Event e1;
    Event e2;
    Event* events[] = {&e0, &e1, &e2};
    // A zero timeout with nothing signalled returns kWaitTimeout at once.
    EXPECT_EQ(WaitAny(events, 0), kWaitTimeout);

    e2.Set();
    e1.Set();
    EXPECT_EQ(WaitAny(events, 0), 1);
    // e2 is still signalled: the first wait consumed e1 only.
    EXPECT_EQ(WaitAny(events, 0), 2);
    EXPECT_EQ(WaitAny(events, 0), kWaitTimeout);
}

TEST(EventTest, WaitAnyWakesForTheEventSetLater) {
    Event e0;
    Event e1;
    Event* events[] = {&e0, &e1};
    Thread setter;
    ASSERT_TRUE(setter.Start([&] {
        SleepMs(10);
        e1.Set();
    }));
    EXPECT_EQ(WaitAny(events, kInfinite), 1);
    EXPECT_FALSE(e0.TryWait());
    EXPECT_FALSE(e1.TryWait());
}

TEST(EventTest, WaitAnyTimesOut) {
    Event e0;
    Event e1;
    Event* events[] = {&e0, &e1};
    const std::int64_t start = GetMonotonicNs();
    EXPECT_EQ(WaitAny(events, 25), kWaitTimeout);
    EXPECT_GE(GetMonotonicNs() - start, 25 * 1000000LL);
}

// The same event more than once counts as one, at its first index.
TEST(EventTest, WaitAnyTakesAnEventGivenTwiceOnce) {
    Event first;
    Event second;
    Event* events[] = {&second, &first, &second};
    EXPECT_EQ(WaitAny(events, 0), kWaitTimeout);
    second.Set();
    // The duplicated event reports index 0, and one wait clears it for both slots.
    EXPECT_EQ(WaitAny(events, 0), 0);
    EXPECT_EQ(WaitAny(events, 0), kWaitTimeout);
    first.Set();
    EXPECT_EQ(WaitAny(events, 0), 1);
}

TEST(EventTest, InvalidEventsFail) {
    Event good;
    Event moved;
    Event taken(std::move(moved));
    EXPECT_TRUE(taken.IsValid());
    EXPECT_FALSE(moved.IsValid()); // NOLINT(bugprone-use-after-move): moved-from state is specified
    EXPECT_FALSE(moved.Set());
    EXPECT_EQ(moved.Wait(0), WaitStatus::Failed);

    Event* withInvalid[] = {&good, &moved};
    EXPECT_EQ(WaitAny(withInvalid, 0), kWaitFailed);
    Event* withNull[] = {&good, nullptr};
    EXPECT_EQ(WaitAny(withNull, 0), kWaitFailed);
    // A null array with a count of zero still fails rather than timing out.
    EXPECT_EQ(WaitAny(nullptr, 0, 0), kWaitFailed);

    // Every slot is the same valid event, so only the count of kMaxWaitEvents + 1 makes this fail.
    Event* tooMany[kMaxWaitEvents + 1];
    for (auto& entry : tooMany) {
        entry = &good;
    }
    EXPECT_EQ(WaitAny(tooMany, 0), kWaitFailed);

    // Move assignment closes the old event and takes the other one.
    good.Set();
    Event target;
    target = std::move(good);
    EXPECT_TRUE(target.TryWait());
}

} // namespace
} // namespace Oryx::Platform
