// The wrapped winpthreads lock functions (see RealTimeLockWraps.h).
#include "RealTimeLockWraps.h"

#include <pthread.h>

extern "C" {
// Under the linker's --wrap option, a reference to the __real_ name resolves to the library's own
// function, while callers of the plain name reach the __wrap_ definition below.
int __real_pthread_mutex_lock(pthread_mutex_t* mutex);
int __real_pthread_mutex_trylock(pthread_mutex_t* mutex);
int __real_pthread_mutex_timedlock(pthread_mutex_t* mutex, const struct timespec* until);
int __real_pthread_rwlock_rdlock(pthread_rwlock_t* lock);
int __real_pthread_rwlock_wrlock(pthread_rwlock_t* lock);
int __real_pthread_rwlock_tryrdlock(pthread_rwlock_t* lock);
int __real_pthread_rwlock_trywrlock(pthread_rwlock_t* lock);
int __real_pthread_spin_lock(pthread_spinlock_t* lock);

// Each wrapper reports first and then returns the library's result unchanged, so a call is counted
// even when it blocks, times out or fails.
int __wrap_pthread_mutex_lock(pthread_mutex_t* mutex) {
    RealTimeLockCalled();
    return __real_pthread_mutex_lock(mutex);
}
// Try and timed variants are counted on every call, whether or not the lock is taken.
int __wrap_pthread_mutex_trylock(pthread_mutex_t* mutex) {
    RealTimeLockCalled();
    return __real_pthread_mutex_trylock(mutex);
}
int __wrap_pthread_mutex_timedlock(pthread_mutex_t* mutex, const struct timespec* until) {
    RealTimeLockCalled();
    return __real_pthread_mutex_timedlock(mutex, until);
}
int __wrap_pthread_rwlock_rdlock(pthread_rwlock_t* lock) {
    RealTimeLockCalled();
    return __real_pthread_rwlock_rdlock(lock);
}
int __wrap_pthread_rwlock_wrlock(pthread_rwlock_t* lock) {
    RealTimeLockCalled();
    return __real_pthread_rwlock_wrlock(lock);
}
int __wrap_pthread_rwlock_tryrdlock(pthread_rwlock_t* lock) {
    RealTimeLockCalled();
    return __real_pthread_rwlock_tryrdlock(lock);
}
int __wrap_pthread_rwlock_trywrlock(pthread_rwlock_t* lock) {
    RealTimeLockCalled();
    return __real_pthread_rwlock_trywrlock(lock);
}
// Only calls that acquire a lock are wrapped here, so releasing a lock is never reported.
int __wrap_pthread_spin_lock(pthread_spinlock_t* lock) {
    RealTimeLockCalled();
    return __real_pthread_spin_lock(lock);
}
}
