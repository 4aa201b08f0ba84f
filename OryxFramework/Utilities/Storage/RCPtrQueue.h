#pragma once
// A first-in first-out ring of smart pointers that grows by one slot whenever
// it is full and never shrinks. Every such queue in the process shares one
// lock, so any thread may enqueue while another dequeues.
#include "ObjectBase/RefCountedObject.h"
#include "Utilities/Storage/Array.h"
#include "Utilities/Storage/Exception.h"

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <utility>

namespace Oryx {

// The process-wide lock of all smart-pointer queues. Recursive, so a caller
// may hold it around several queue operations. Never destroyed.
inline std::recursive_mutex& RCPtrQueueLock() {
    static std::recursive_mutex* const lock = new std::recursive_mutex;
    return *lock;
}

// StorageStep: the ring's storage is reserved and released in steps of this
// many entries.
template <class T, std::size_t StorageStep = 256> class RCPtrQueue {
public:
    RCPtrQueue() : m_lock(RCPtrQueueLock()) {}
    RCPtrQueue(const RCPtrQueue&) = delete;
    RCPtrQueue& operator=(const RCPtrQueue&) = delete;
    ~RCPtrQueue() = default;

    std::recursive_mutex& GetLock() const noexcept { return m_lock; }

    void Enqueue(RCPtr<T> item) {
        const std::lock_guard<std::recursive_mutex> guard(m_lock);
        std::int32_t capacity = m_ring.GetCount();
        if (capacity == 0) {
            m_ring.SetCount(2);
            capacity = 2;
            m_read = 0;
            m_write = 0;
        } else if (CountOf(capacity) + 1 == capacity) {
            // Full: open one empty slot at the read index; the entries from
            // there on move up by one.
            m_ring.Insert(m_read, RCPtr<T>());
            if (m_read < m_write)
                ++m_write;
            ++m_read;
            ++capacity;
        }
        m_ring[m_write] = std::move(item);
        m_write = (m_write + 1) % capacity;
    }

    // The oldest entry; raises a runtime error when the queue is empty.
    RCPtr<T> Dequeue() {
        const std::lock_guard<std::recursive_mutex> guard(m_lock);
        const std::int32_t capacity = m_ring.GetCount();
        if (capacity == 0 || CountOf(capacity) == 0)
            ORYX_RAISE(RuntimeError, "", "Oryx::RCPtrQueue<" + TypeDisplayName<T>() + "," + std::to_string(StorageStep) + ">::Dequeue");
        RCPtr<T> item = std::move(m_ring[m_read]);
        m_read = (m_read + 1) % capacity;
        return item;
    }

    std::int32_t GetCount() const {
        const std::lock_guard<std::recursive_mutex> guard(m_lock);
        return CountOf(m_ring.GetCount());
    }

    // Slots in the ring (one more than it can hold).
    std::int32_t GetCapacity() const {
        const std::lock_guard<std::recursive_mutex> guard(m_lock);
        return m_ring.GetCount();
    }

private:
    std::int32_t CountOf(std::int32_t capacity) const noexcept {
        return capacity == 0 ? 0 : ((m_write - m_read) % capacity + capacity) % capacity;
    }

    RCPtrArray<T, StorageStep, StorageStep> m_ring;
    std::int32_t m_write = 0;
    std::int32_t m_read = 0;
    std::recursive_mutex& m_lock;
};

} // namespace Oryx
