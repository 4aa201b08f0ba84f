// The driver's job queue and the lock-free lists under it.
#include "DriverJobQueue.h"
#include "LockFreeIndexStack.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// A job that waits until the test opens the gate.
struct Gate {
    // One mutex and one condition variable serve both directions: the job announces entered, and
    // the test announces open.
    std::mutex mutex;
    std::condition_variable changed;
    bool open = false;
    bool entered = false;

    void Open() {
        std::lock_guard lock(mutex);
        open = true;
        changed.notify_all();
    }
    void WaitEntered() {
        std::unique_lock lock(mutex);
        changed.wait(lock, [this] { return entered; });
    }
    // Sets entered before it blocks, so WaitEntered returns only once the worker is occupied. The
    // wait releases the mutex, which lets Open take it.
    static std::int32_t Job(void* context, std::uintptr_t, std::uintptr_t, std::uintptr_t) {
        auto* gate = static_cast<Gate*>(context);
        std::unique_lock lock(gate->mutex);
        gate->entered = true;
        gate->changed.notify_all();
        gate->changed.wait(lock, [gate] { return gate->open; });
        return 0;
    }
};

// Records the order of the jobs and the threads they ran on.
struct Journal {
    std::mutex mutex;
    std::vector<std::uintptr_t> order;
    std::vector<std::thread::id> threads;

    // Stores argument + a1 + a2; the tests expect this sum to equal the posted argument. The
    // return value 42 lets a test tell that Post ran the job itself and passed its result back.
    static std::int32_t Job(void* context, std::uintptr_t argument, std::uintptr_t a1, std::uintptr_t a2) {
        auto* journal = static_cast<Journal*>(context);
        std::lock_guard lock(journal->mutex);
        journal->order.push_back(argument + a1 + a2);
        journal->threads.push_back(std::this_thread::get_id());
        return 42;
    }
    std::size_t Size() {
        std::lock_guard lock(mutex);
        return order.size();
    }
};

// Polls up to 2000 times, 5 ms apart, so about 10 s in all. It checks once more at the end so that
// a condition met on the last sleep still counts.
bool WaitFor(const std::function<bool()>& done) {
    for (int i = 0; i < 2000 && !done(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return done();
}

TEST(DriverJobQueueTest, PostNeedsARunningWorker) {
    DriverJobQueue queue;
    Journal journal;
    // Before Start, Post refuses the job and does not run it.
    EXPECT_EQ(queue.Post(&Journal::Job, &journal, 1), DriverJobQueue::kNotRunning);
    ASSERT_TRUE(queue.Start());
    EXPECT_EQ(queue.Post(&Journal::Job, &journal, 1), 0);
    ASSERT_TRUE(WaitFor([&] { return journal.Size() == 1; }));
    queue.Stop();
    EXPECT_EQ(queue.Post(&Journal::Job, &journal, 2), DriverJobQueue::kNotRunning);
    EXPECT_EQ(journal.Size(), 1u);
    // The first job ran on the worker, not on the posting thread.
    EXPECT_NE(journal.threads[0], std::this_thread::get_id());
    // A stopped queue starts again.
    ASSERT_TRUE(queue.Start());
    EXPECT_EQ(queue.Post(&Journal::Job, &journal, 3), 0);
    ASSERT_TRUE(WaitFor([&] { return journal.Size() == 2; }));
}

TEST(DriverJobQueueTest, PendingJobsRunNewestFirstAndAFullQueueRunsAtOnce) {
    DriverJobQueue queue;
    ASSERT_TRUE(queue.Start());
    Gate gate;
    Journal journal;
    ASSERT_EQ(queue.Post(&Gate::Job, &gate, 0), 0);
    // From here on the worker is busy, so every later post stays pending.
    gate.WaitEntered();
    // The running job holds one entry: fifteen more are free.
    for (std::uintptr_t i = 1; i <= 15; ++i)
        ASSERT_EQ(queue.Post(&Journal::Job, &journal, i), 0);
    // With all entries taken, Post runs the job on the calling thread at once and returns its 42.
    EXPECT_EQ(queue.Post(&Journal::Job, &journal, 100), 42);
    ASSERT_EQ(journal.Size(), 1u);
    EXPECT_EQ(journal.order[0], 100u);
    EXPECT_EQ(journal.threads[0], std::this_thread::get_id());
    gate.Open();
    ASSERT_TRUE(WaitFor([&] { return journal.Size() == 16; }));
    // Pending jobs run newest first: order[1] holds argument 15 and order[15] holds argument 1,
    // hence 16 - i.
    for (std::size_t i = 1; i <= 15; ++i)
        EXPECT_EQ(journal.order[i], 16 - i);
}

TEST(DriverJobQueueTest, StopWaitsForTheRunningJobAndDropsThePendingOnes) {
    DriverJobQueue queue;
    ASSERT_TRUE(queue.Start());
    Gate gate;
    Journal journal;
    ASSERT_EQ(queue.Post(&Gate::Job, &gate, 0), 0);
    gate.WaitEntered();
    ASSERT_EQ(queue.Post(&Journal::Job, &journal, 1), 0);
    ASSERT_EQ(queue.Post(&Journal::Job, &journal, 2), 0);
    // Open is delayed 700 ms, so Stop is called while the gate job still blocks the worker.
    std::thread opener([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(700));
        gate.Open();
    });
    queue.Stop();
    // Stop came back only after the running job ended.
    {
        std::lock_guard lock(gate.mutex);
        EXPECT_TRUE(gate.open);
    }
    opener.join();
    // Jobs 1 and 2 were still pending when Stop returned, so they never ran.
    EXPECT_EQ(journal.Size(), 0u);
    EXPECT_FALSE(queue.IsRunning());
}

TEST(DriverJobQueueTest, ConcurrentPostersLoseNoJob) {
    DriverJobQueue queue;
    ASSERT_TRUE(queue.Start());
    std::atomic<int> ran{0};
    auto count = [](void* context, std::uintptr_t, std::uintptr_t, std::uintptr_t) -> std::int32_t {
        static_cast<std::atomic<int>*>(context)->fetch_add(1);
        return 0;
    };
    constexpr int kThreads = 4;
    constexpr int kJobs = 2000;
    std::vector<std::thread> posters;
    for (int t = 0; t < kThreads; ++t) {
        posters.emplace_back([&] {
            for (int i = 0; i < kJobs; ++i)
                EXPECT_EQ(queue.Post(count, &ran, 0), 0);
        });
    }
    for (std::thread& poster : posters)
        poster.join();
    // 4 × 2000 = 8000 jobs. A job that Post ran at once on a full queue still increments ran, so
    // the total must match exactly.
    EXPECT_TRUE(WaitFor([&] { return ran.load() == kThreads * kJobs; })) << ran.load();
}

TEST(LockFreeIndexStackTest, EntriesAreNeitherLostNorDuplicated) {
    constexpr std::uint32_t kEntries = 64;
    // The stack keeps its links in this caller-owned array, with one slot for each index 0 to 63
    // that is pushed.
    std::atomic<std::uint32_t> links[kEntries];
    LockFreeIndexStack stack(links);
    EXPECT_EQ(stack.Pop(), LockFreeIndexStack::kNone);
    for (std::uint32_t i = 0; i < kEntries; ++i)
        stack.Push(i);
    // Threads take entries and give them back; each entry is owned by at
    // most one thread at a time.
    std::atomic<int> owners[kEntries] = {};
    std::atomic<bool> duplicate{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 20000; ++i) {
                const std::uint32_t index = stack.Pop();
                if (index == LockFreeIndexStack::kNone)
                    continue;
                // A nonzero previous count means another thread popped the same index while this
                // one held it.
                if (owners[index].fetch_add(1) != 0)
                    duplicate = true;
                // The count goes back to zero before Push, so the next popper of this index starts
                // from zero.
                owners[index].fetch_sub(1);
                stack.Push(index);
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_FALSE(duplicate.load());
    std::vector<bool> seen(kEntries, false);
    std::uint32_t count = 0;
    // Drains the stack after all threads have ended: every index must come back exactly once, 64
    // in all.
    for (std::uint32_t index = stack.Pop(); index != LockFreeIndexStack::kNone; index = stack.Pop()) {
        ASSERT_LT(index, kEntries);
        EXPECT_FALSE(seen[index]);
        seen[index] = true;
        ++count;
    }
    EXPECT_EQ(count, kEntries);
    EXPECT_TRUE(stack.IsEmpty());
}

} // namespace
