#pragma once
// Jobs that the driver hands to a worker thread of its own, so that a host
// thread does not wait for them: a fixed number of job entries taken from a
// free list and put on a pending list (both lock-free LIFO lists); the worker
// runs the pending jobs, the most recently posted first.
#include "LockFreeIndexStack.h"

#include "Platform/Event.h"
#include "Platform/Thread.h"

#include <atomic>
#include <cstdint>
#include <memory>

class DriverJobQueue {
public:
    using Function = std::int32_t (*)(void* context, std::uintptr_t argument0, std::uintptr_t argument1,
                                      std::uintptr_t argument2);

    // Result of Post while the worker is not running.
    static constexpr std::int32_t kNotRunning = 22;
    static constexpr std::uint32_t kDefaultCapacity = 16;

    explicit DriverJobQueue(std::uint32_t capacity = kDefaultCapacity) noexcept;
    // Stops the queue.
    ~DriverJobQueue();
    DriverJobQueue(const DriverJobQueue&) = delete;
    DriverJobQueue& operator=(const DriverJobQueue&) = delete;

    // Sets up the entries and the event and starts the worker. False (and
    // the queue stopped again) when any of it fails.
    bool Start();

    // Hands function(context, argument, 0, 0) to the worker and returns 0;
    // with no free entry runs it at once on this thread and returns its
    // result; kNotRunning while the worker does not run.
    std::int32_t Post(Function function, void* context, std::uintptr_t argument);

    // Ends the worker (it stops after the job it is running; pending jobs
    // are dropped) and releases the entries.
    void Stop();

    bool IsRunning() const noexcept { return m_running.load(std::memory_order_acquire); }
    std::uint32_t Capacity() const noexcept { return m_capacity; }

private:
    struct Entry {
        Function function;
        void* context;
        std::uintptr_t arguments[3];
    };

    // The entries, their links and the two list heads, set up by Start.
    struct Pool {
        explicit Pool(std::uint32_t capacity);
        std::unique_ptr<Entry[]> entries;
        std::unique_ptr<std::atomic<std::uint32_t>[]> links;
        LockFreeIndexStack freeList;
        LockFreeIndexStack pendingList;
    };

    void RunWorker();

    const std::uint32_t m_capacity;
    std::unique_ptr<Pool> m_pool;
    std::unique_ptr<Oryx::Platform::Event> m_wakeUp;
    Oryx::Platform::Thread m_worker;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_running{false};
};
