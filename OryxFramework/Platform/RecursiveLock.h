#pragma once
// A lock that the thread holding it may take again.
#include <mutex>

namespace Oryx::Platform {

class RecursiveLock {
public:
    RecursiveLock() = default;
    RecursiveLock(const RecursiveLock&) = delete;
    RecursiveLock& operator=(const RecursiveLock&) = delete;

    void Lock() { m_mutex.lock(); }
    bool TryLock() { return m_mutex.try_lock(); }
    void Unlock() { m_mutex.unlock(); }

private:
    std::recursive_mutex m_mutex;
};

// Holds a RecursiveLock for its own lifetime.
class RecursiveLockGuard {
public:
    explicit RecursiveLockGuard(RecursiveLock& lock) : m_lock(lock) { m_lock.Lock(); }
    ~RecursiveLockGuard() { m_lock.Unlock(); }
    RecursiveLockGuard(const RecursiveLockGuard&) = delete;
    RecursiveLockGuard& operator=(const RecursiveLockGuard&) = delete;

private:
    RecursiveLock& m_lock;
};

} // namespace Oryx::Platform
