#pragma once
// The threads a driver object starts (the stream thread of a start, the
// device-change thread) and how their owner lets go of them.
//
// A host may destroy the driver object from inside a callback that one of
// these threads is running (Release inside bufferSwitch or asioMessage), or
// hand the callback to another thread and wait there while that thread
// stops, disposes and releases. The owner then cannot wait for the thread:
// it abandons it instead. Each thread shares a ThreadLink with its owner;
// the thread changes its phase around every host message, the owner changes
// it when it ends the thread, both by compare-and-swap:
//
//   thread: Running -> InMessage before a message, InMessage -> Running
//           after it; a failed swap means the owner let go: the thread
//           returns at once and touches nothing of its owner.
//   owner:  Running -> Closing, then wakes the thread and joins it (the
//           thread sees Closing at its next check and returns);
//           InMessage -> Abandoned, or the thread is the calling thread:
//           the thread is handed to the module's orphans without a wait.
//
// Orphans are joined by DllCanUnloadNow (which answers S_FALSE while one
// still runs, and always on a driver thread), so the library is never
// unloaded under a thread's feet, and by the next stream start.
#include "Platform/Thread.h"

#include <atomic>
#include <memory>

namespace Auralis {

struct ThreadLink {
    enum Phase : int { kRunning, kInMessage, kClosing, kAbandoned };
    std::atomic<int> phase{kRunning};

    // Thread side. False when the owner let go (no message is to be sent,
    // or the thread must return now).
    bool EnterMessage() noexcept {
        int expected = kRunning;
        return phase.compare_exchange_strong(expected, kInMessage, std::memory_order_acq_rel);
    }
    bool LeaveMessage() noexcept {
        int expected = kInMessage;
        return phase.compare_exchange_strong(expected, kRunning, std::memory_order_acq_rel);
    }
    bool IsRunning() const noexcept { return phase.load(std::memory_order_acquire) == kRunning; }
};

// A driver thread with its link. The thread's body holds its own reference
// to the link.
struct LinkedThread {
    std::shared_ptr<ThreadLink> link = std::make_shared<ThreadLink>();
    std::unique_ptr<Oryx::Platform::Thread> thread = std::make_unique<Oryx::Platform::Thread>();
};

// Marks the calling thread as a driver thread of link (the body calls it
// first); IsCurrentThread answers whether the calling thread is link's.
void EnterDriverThread(const ThreadLink* link) noexcept;
bool IsCurrentThread(const ThreadLink* link) noexcept;
bool OnDriverThread() noexcept;

// Owner side: ends the thread. wake is called after Running -> Closing to
// get the thread out of its wait; the thread is then joined. A thread that
// is the caller or in a message is abandoned instead.
template <class Wake> void EndLinkedThread(LinkedThread& linked, Wake&& wake);

// Hands a thread that may still run to the orphans.
void AdoptOrphan(std::unique_ptr<Oryx::Platform::Thread> thread) noexcept;
// Joins the orphans that have ended, waiting up to waitMs for each; true
// when none is left. False at once on a driver thread.
bool ReapOrphans(int waitMs) noexcept;

template <class Wake> void EndLinkedThread(LinkedThread& linked, Wake&& wake) {
    if (!linked.thread || !linked.thread->IsStarted())
        return;
    if (IsCurrentThread(linked.link.get())) {
        linked.link->phase.store(ThreadLink::kAbandoned, std::memory_order_release);
        AdoptOrphan(std::move(linked.thread));
        return;
    }
    int expected = ThreadLink::kRunning;
    if (linked.link->phase.compare_exchange_strong(expected, ThreadLink::kClosing, std::memory_order_acq_rel)) {
        wake();
        linked.thread->Join();
        return;
    }
    expected = ThreadLink::kInMessage;
    if (linked.link->phase.compare_exchange_strong(expected, ThreadLink::kAbandoned, std::memory_order_acq_rel)) {
        AdoptOrphan(std::move(linked.thread));
        return;
    }
    // Already closing or abandoned: the thread only returns from here on.
    wake();
    linked.thread->Join();
}

} // namespace Auralis
