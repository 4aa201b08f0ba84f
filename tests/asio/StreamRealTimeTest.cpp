// The stream thread's loop and the simulated clock allocate nothing and take
// no lock once streaming. This program counts every heap allocation and
// mutex lock made by threads named "Auralis stream" or "Kestrel clock"
// while a window is open. Sanitizer builds bring their own allocator and
// lock interceptors, so the counting (and the test) is left out there.
#include "AuralisTestSupport.h"
#include "StreamHost.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <pthread.h>
#include <sched.h>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define AURALIS_NO_HOOKS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define AURALIS_NO_HOOKS 1
#endif
#endif

#ifndef AURALIS_NO_HOOKS
#include <dlfcn.h>
#include <sys/prctl.h>
#endif

namespace {

std::atomic<bool> g_window{false};
std::atomic<long> g_allocations{0};
std::atomic<long> g_locks{0};

#ifndef AURALIS_NO_HOOKS
// -1 not looked at yet, 0 not a real-time thread, 1 one of ours.
thread_local int t_realTime = -1;

bool CountsHere() noexcept {
    if (!g_window.load(std::memory_order_relaxed))
        return false;
    if (t_realTime < 0) {
        char name[17] = {};
        prctl(PR_GET_NAME, name, 0, 0, 0);
        t_realTime = std::strcmp(name, "Auralis stream") == 0 || std::strcmp(name, "Kestrel clock") == 0 ? 1 : 0;
    }
    return t_realTime == 1;
}

using LockFunction = int (*)(pthread_mutex_t*);
using RwLockFunction = int (*)(pthread_rwlock_t*);
LockFunction g_lock = nullptr;
LockFunction g_tryLock = nullptr;
RwLockFunction g_readLock = nullptr;
RwLockFunction g_writeLock = nullptr;

__attribute__((constructor)) void ResolveLocks() {
    g_lock = reinterpret_cast<LockFunction>(dlsym(RTLD_NEXT, "pthread_mutex_lock"));
    g_tryLock = reinterpret_cast<LockFunction>(dlsym(RTLD_NEXT, "pthread_mutex_trylock"));
    g_readLock = reinterpret_cast<RwLockFunction>(dlsym(RTLD_NEXT, "pthread_rwlock_rdlock"));
    g_writeLock = reinterpret_cast<RwLockFunction>(dlsym(RTLD_NEXT, "pthread_rwlock_wrlock"));
}
#endif

bool Counting() {
#ifdef AURALIS_NO_HOOKS
    return false;
#else
    return true;
#endif
}

} // namespace

#ifndef AURALIS_NO_HOOKS
extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* pointer, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);

void* malloc(std::size_t size) {
    if (CountsHere())
        g_allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(size);
}
void* calloc(std::size_t count, std::size_t size) {
    if (CountsHere())
        g_allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_calloc(count, size);
}
void* realloc(void* pointer, std::size_t size) {
    if (CountsHere())
        g_allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_realloc(pointer, size);
}
void* aligned_alloc(std::size_t alignment, std::size_t size) {
    if (CountsHere())
        g_allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_memalign(alignment, size);
}
int posix_memalign(void** out, std::size_t alignment, std::size_t size) {
    if (CountsHere())
        g_allocations.fetch_add(1, std::memory_order_relaxed);
    void* pointer = __libc_memalign(alignment, size);
    if (pointer == nullptr)
        return 12; // ENOMEM
    *out = pointer;
    return 0;
}

int pthread_mutex_lock(pthread_mutex_t* mutex) {
    if (CountsHere())
        g_locks.fetch_add(1, std::memory_order_relaxed);
    return g_lock(mutex);
}
int pthread_mutex_trylock(pthread_mutex_t* mutex) {
    if (CountsHere())
        g_locks.fetch_add(1, std::memory_order_relaxed);
    return g_tryLock(mutex);
}
int pthread_rwlock_rdlock(pthread_rwlock_t* lock) {
    if (CountsHere())
        g_locks.fetch_add(1, std::memory_order_relaxed);
    return g_readLock(lock);
}
int pthread_rwlock_wrlock(pthread_rwlock_t* lock) {
    if (CountsHere())
        g_locks.fetch_add(1, std::memory_order_relaxed);
    return g_writeLock(lock);
}
}
#endif

namespace auralis_test {
namespace {

std::atomic<bool> g_allocateInCallback{false};
std::atomic<int> g_policy{-1};
std::atomic<int> g_priority{-1};

void OnSwitch(int) {
    sched_param param{};
    int policy = -1;
    pthread_getschedparam(pthread_self(), &policy, &param);
    g_policy.store(policy);
    g_priority.store(param.sched_priority);
    if (g_allocateInCallback.exchange(false)) {
        // The host may allocate and lock; these prove the counting sees
        // the thread.
        void* volatile block = std::malloc(32);
        std::free(block);
        static std::mutex mutex;
        const std::lock_guard lock(mutex);
    }
}

// Whether this process may use the real-time FIFO class.
bool FifoPermitted() {
    bool permitted = false;
    std::thread probe([&] {
        sched_param param{};
        param.sched_priority = 1;
        permitted = pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) == 0;
    });
    probe.join();
    return permitted;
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
    if (!Counting())
        GTEST_SKIP() << "the sanitizer's allocator and interceptors replace the counting hooks";
    Plug(Options(8, 8));
    StreamHostState& host = StreamHost<0>::State();
    host.onSwitch = &OnSwitch;
    ComRef<IASIO> driver = CreateInitialisedDriver();
    ASSERT_TRUE(driver);
    ASIOBufferInfo infos[16] = {};
    for (int i = 0; i < 16; ++i) {
        infos[i].isInput = i < 8 ? ASIOTrue : ASIOFalse;
        infos[i].channelNum = i % 8;
    }
    ASSERT_EQ(driver->createBuffers(infos, 16, 64, StreamHost<0>::Callbacks()), ASE_OK);
    ASSERT_EQ(driver->start(), ASE_OK);
    ASSERT_TRUE(WaitUntil([&] { return host.Count() >= 4; }));

    g_window = true;
    // The counting sees the stream thread: one allocation and one lock in
    // the callback.
    g_allocateInCallback = true;
    ASSERT_TRUE(WaitUntil([&] { return !g_allocateInCallback.load() && host.Count() >= 6; }));
    int seen = host.Count();
    ASSERT_TRUE(WaitUntil([&] { return host.Count() >= seen + 2; }));
    EXPECT_EQ(g_allocations.exchange(0), 1);
    EXPECT_EQ(g_locks.exchange(0), 1);

    seen = host.Count();
    ASSERT_TRUE(WaitUntil([&] { return host.Count() >= seen + 200; }));
    g_window = false;
    EXPECT_EQ(g_allocations.load(), 0);
    EXPECT_EQ(g_locks.load(), 0);

    if (FifoPermitted()) {
        // The "Pro Audio" class at critical priority.
        EXPECT_EQ(g_policy.load(), SCHED_FIFO);
        EXPECT_EQ(g_priority.load(), 80);
    }
    ASSERT_EQ(driver->stop(), ASE_OK);
    EXPECT_EQ(driver->disposeBuffers(), ASE_OK);
}

} // namespace
} // namespace auralis_test
