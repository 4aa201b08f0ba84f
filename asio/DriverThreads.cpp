#include "DriverThreads.h"

#include <atomic>
#include <cstddef>
#include <mutex>
#include <new>

namespace Auralis {

namespace {

thread_local const ThreadLink* t_link = nullptr;
std::atomic<bool> g_lostOrphans{false};

// A fixed table: adopting happens inside host callbacks, where nothing may
// fail. Each entry is one ended stream or driver whose thread a host held
// in a callback, joined at the next start or DllCanUnloadNow.
constexpr std::size_t kMaxOrphans = 64;

struct Orphans {
    std::mutex mutex;
    std::unique_ptr<Oryx::Platform::Thread> threads[kMaxOrphans];
};

// Never destroyed (a thread may still be listed when the process ends), and
// not on the heap: it goes with the library's own memory when the library
// is unloaded.
Orphans& TheOrphans() {
    alignas(Orphans) static unsigned char storage[sizeof(Orphans)];
    static Orphans* const orphans = new (storage) Orphans();
    return *orphans;
}

} // namespace

void EnterDriverThread(const ThreadLink* link) noexcept {
    t_link = link;
}

bool IsCurrentThread(const ThreadLink* link) noexcept {
    return link != nullptr && t_link == link;
}

bool OnDriverThread() noexcept {
    return t_link != nullptr;
}

void AdoptOrphan(std::unique_ptr<Oryx::Platform::Thread> thread) noexcept {
    if (!thread)
        return;
    Orphans& orphans = TheOrphans();
    const std::lock_guard lock(orphans.mutex);
    for (auto& slot : orphans.threads) {
        if (!slot) {
            slot = std::move(thread);
            return;
        }
    }
    // No room: the thread runs on unjoined, and the library stays loaded
    // for good (DllCanUnloadNow cannot see it end).
    (void)thread.release();
    g_lostOrphans = true;
}

bool ReapOrphans(int waitMs) noexcept {
    if (OnDriverThread())
        return false;
    Orphans& orphans = TheOrphans();
    std::unique_ptr<Oryx::Platform::Thread> threads[kMaxOrphans];
    {
        const std::lock_guard lock(orphans.mutex);
        for (std::size_t i = 0; i < kMaxOrphans; ++i)
            threads[i] = std::move(orphans.threads[i]);
    }
    // Waited for without the lock: an orphan's host may still be on its way
    // back from the callback, and may start or end other streams meanwhile.
    bool allEnded = !g_lostOrphans;
    for (auto& thread : threads) {
        if (!thread || thread->WaitFor(waitMs)) {
            thread.reset();
            continue;
        }
        allEnded = false;
        AdoptOrphan(std::move(thread));
    }
    return allEnded;
}

} // namespace Auralis
