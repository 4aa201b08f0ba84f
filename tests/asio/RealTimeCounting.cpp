// The counters and the counting window, shared by both systems' hooks.
#include "RealTimeCounting.h"
#include "RealTimeCountingHooks.h"

#include <atomic>

namespace auralis_test::realtime {

namespace {

// The counting window, set only from the test's thread. The two counters below are incremented
// from any real-time thread.
std::atomic<bool> g_window{false};
std::atomic<long> g_allocations{0};
std::atomic<long> g_locks{0};

} // namespace

bool CountsHere() noexcept {
    // The cheap flag check comes first, so the thread lookup runs only while a window is open.
    return g_window.load(std::memory_order_relaxed) && OnRealTimeThread();
}

void CountAllocation() noexcept {
    if (CountsHere())
        g_allocations.fetch_add(1, std::memory_order_relaxed);
}

void CountLock() noexcept {
    if (CountsHere())
        g_locks.fetch_add(1, std::memory_order_relaxed);
}

void OpenWindow() {
    g_window = true;
}

void CloseWindow() {
    g_window = false;
}

// Exchange resets the count, so each call returns only what was counted since the last one.
long TakeAllocations() {
    return g_allocations.exchange(0);
}

long TakeLocks() {
    return g_locks.exchange(0);
}

} // namespace auralis_test::realtime
