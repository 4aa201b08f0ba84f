// Linux: the program's own malloc & co. and pthread lock functions take the
// place of the C library's for every library of the process (the driver and
// the simulated kernel driver are shared libraries loaded into it), count,
// and forward to the C library.
#include "RealTimeCounting.h"
#include "RealTimeCountingHooks.h"

#include <atomic>
#include <cstddef>
#include <cstring>
#include <pthread.h>
#include <sched.h>
#include <thread>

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

using auralis_test::realtime::CountAllocation;
using auralis_test::realtime::CountLock;
using auralis_test::realtime::CountsHere;

namespace {

std::atomic<int> g_policy{-1};
std::atomic<int> g_priority{-1};

#ifndef AURALIS_NO_HOOKS
// Set once the thread was seen named as one of ours. Only that is kept: a
// thread counted while it starts is looked at again once it has its name.
thread_local bool t_realTime = false;

bool RealTimeThreadByName() noexcept {
    if (!t_realTime) {
        char name[17] = {};
        prctl(PR_GET_NAME, name, 0, 0, 0);
        t_realTime = std::strcmp(name, "Auralis stream") == 0 || std::strcmp(name, "Kestrel clock") == 0;
    }
    return t_realTime;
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

std::string ClassText(int policy, int priority) {
    return std::string(policy == SCHED_FIFO ? "SCHED_FIFO" : "policy " + std::to_string(policy)) + " " +
           std::to_string(priority);
}

} // namespace

#ifndef AURALIS_NO_HOOKS
extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* pointer, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);

void* malloc(std::size_t size) {
    CountAllocation();
    return __libc_malloc(size);
}
void* calloc(std::size_t count, std::size_t size) {
    CountAllocation();
    return __libc_calloc(count, size);
}
void* realloc(void* pointer, std::size_t size) {
    CountAllocation();
    return __libc_realloc(pointer, size);
}
void* aligned_alloc(std::size_t alignment, std::size_t size) {
    CountAllocation();
    return __libc_memalign(alignment, size);
}
int posix_memalign(void** out, std::size_t alignment, std::size_t size) {
    CountAllocation();
    void* pointer = __libc_memalign(alignment, size);
    if (pointer == nullptr)
        return 12; // ENOMEM
    *out = pointer;
    return 0;
}

int pthread_mutex_lock(pthread_mutex_t* mutex) {
    CountLock();
    return g_lock(mutex);
}
int pthread_mutex_trylock(pthread_mutex_t* mutex) {
    CountLock();
    return g_tryLock(mutex);
}
int pthread_rwlock_rdlock(pthread_rwlock_t* lock) {
    CountLock();
    return g_readLock(lock);
}
int pthread_rwlock_wrlock(pthread_rwlock_t* lock) {
    CountLock();
    return g_writeLock(lock);
}
}
#endif

namespace auralis_test::realtime {

bool Counting() {
#ifdef AURALIS_NO_HOOKS
    return false;
#else
    return true;
#endif
}

const char* NotCountingReason() {
    return "the sanitizer's allocator and interceptors replace the counting hooks";
}

std::string Attach() {
    // The program's own functions already stand in for every library's.
    return {};
}

bool OnRealTimeThread() noexcept {
#ifdef AURALIS_NO_HOOKS
    return false;
#else
    return RealTimeThreadByName();
#endif
}

void NoteStreamThread() {
    sched_param param{};
    int policy = -1;
    pthread_getschedparam(pthread_self(), &policy, &param);
    g_policy.store(policy);
    g_priority.store(param.sched_priority);
}

std::optional<std::string> StreamClass() {
    if (!FifoPermitted())
        return std::nullopt;
    return ClassText(g_policy.load(), g_priority.load());
}

std::string ExpectedStreamClass() {
    // The "Pro Audio" class at critical priority.
    return ClassText(SCHED_FIFO, 80);
}

std::string StreamClassUnseenReason() {
    return "this process may not use the real-time FIFO class";
}

} // namespace auralis_test::realtime
