// Linked into the test builds of the driver and the simulated kernel driver
// (Windows): their winpthreads lock calls are redirected here at link time
// (-Wl,--wrap=pthread_mutex_lock,...), reported to the test program's
// RealTimeCountingLock when the program exports one, and then made as usual.
#include <atomic>
#include <pthread.h>
#include <windows.h>

namespace {

using ReportFunction = void (*)();

// Looked up once; a program without the export gets no reports.
ReportFunction Report() noexcept {
    static std::atomic<ReportFunction> report{nullptr};
    static std::atomic<bool> looked{false};
    if (!looked.load(std::memory_order_acquire)) {
        report.store(reinterpret_cast<ReportFunction>(
                         reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(nullptr), "RealTimeCountingLock"))),
                     std::memory_order_relaxed);
        looked.store(true, std::memory_order_release);
    }
    return report.load(std::memory_order_relaxed);
}

void ReportLock() noexcept {
    if (const ReportFunction report = Report())
        report();
}

} // namespace

extern "C" {
int __real_pthread_mutex_lock(pthread_mutex_t* mutex);
int __real_pthread_mutex_trylock(pthread_mutex_t* mutex);
int __real_pthread_mutex_timedlock(pthread_mutex_t* mutex, const struct timespec* until);
int __real_pthread_rwlock_rdlock(pthread_rwlock_t* lock);
int __real_pthread_rwlock_wrlock(pthread_rwlock_t* lock);
int __real_pthread_rwlock_tryrdlock(pthread_rwlock_t* lock);
int __real_pthread_rwlock_trywrlock(pthread_rwlock_t* lock);
int __real_pthread_spin_lock(pthread_spinlock_t* lock);

int __wrap_pthread_mutex_lock(pthread_mutex_t* mutex) {
    ReportLock();
    return __real_pthread_mutex_lock(mutex);
}
int __wrap_pthread_mutex_trylock(pthread_mutex_t* mutex) {
    ReportLock();
    return __real_pthread_mutex_trylock(mutex);
}
int __wrap_pthread_mutex_timedlock(pthread_mutex_t* mutex, const struct timespec* until) {
    ReportLock();
    return __real_pthread_mutex_timedlock(mutex, until);
}
int __wrap_pthread_rwlock_rdlock(pthread_rwlock_t* lock) {
    ReportLock();
    return __real_pthread_rwlock_rdlock(lock);
}
int __wrap_pthread_rwlock_wrlock(pthread_rwlock_t* lock) {
    ReportLock();
    return __real_pthread_rwlock_wrlock(lock);
}
int __wrap_pthread_rwlock_tryrdlock(pthread_rwlock_t* lock) {
    ReportLock();
    return __real_pthread_rwlock_tryrdlock(lock);
}
int __wrap_pthread_rwlock_trywrlock(pthread_rwlock_t* lock) {
    ReportLock();
    return __real_pthread_rwlock_trywrlock(lock);
}
int __wrap_pthread_spin_lock(pthread_spinlock_t* lock) {
    ReportLock();
    return __real_pthread_spin_lock(lock);
}
}
