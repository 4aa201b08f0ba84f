/*
 * Runs posted jobs on one worker thread. Start builds a pool of entries whose indices move from
 * the free list to the pending list on Post, and back to the free list once the worker has run
 * them. An event wakes the worker after each post. Stop clears the running flag first, so later
 * posts return kNotRunning, then ends the worker before it releases the pool.
 */
#include "DriverJobQueue.h"

#include <new>

namespace {

// The time Stop gives the worker to end after the job it runs.
constexpr int kStopWaitMs = 500;

} // namespace

// Both lists are built on the one links array.
DriverJobQueue::Pool::Pool(std::uint32_t capacity)
    : entries(new(std::nothrow) Entry[capacity]()),
      links(new(std::nothrow) std::atomic<std::uint32_t>[capacity]),
      freeList(links.get()),
      pendingList(links.get()) {}

DriverJobQueue::DriverJobQueue(std::uint32_t capacity) noexcept : m_capacity(capacity) {}

DriverJobQueue::~DriverJobQueue() {
    Stop();
}

bool DriverJobQueue::Start() {
    if (IsRunning())
        return true;
    m_pool.reset(new (std::nothrow) Pool(m_capacity));
    // Allocations are nothrow, so any null means failure, and Stop releases whatever was built.
    if (!m_pool || !m_pool->entries || !m_pool->links) {
        Stop();
        return false;
    }
    // Every index starts on the free list. With a capacity of 16, indices 0 to 15 are pushed and
    // 15 is popped first.
    for (std::uint32_t i = 0; i < m_capacity; ++i) {
        m_pool->entries[i] = Entry{};
        m_pool->freeList.Push(i);
    }
    m_wakeUp.reset(new (std::nothrow) Oryx::Platform::Event(false));
    if (!m_wakeUp || !m_wakeUp->IsValid()) {
        Stop();
        return false;
    }
    m_stop.store(false, std::memory_order_release);
    if (!m_worker.Start([this] { RunWorker(); })) {
        Stop();
        return false;
    }
    // Running is set only once the worker has started, so Post reaches the pool and the event only
    // after both exist.
    m_running.store(true, std::memory_order_release);
    return true;
}

std::int32_t DriverJobQueue::Post(Function function, void* context, std::uintptr_t argument) {
    if (!IsRunning())
        return kNotRunning;
    const std::uint32_t index = m_pool->freeList.Pop();
    // With every entry in use, the job runs inline and its own result is returned instead of 0.
    if (index == LockFreeIndexStack::kNone)
        return function(context, argument, 0, 0);
    m_pool->entries[index] = Entry{function, context, {argument, 0, 0}};
    m_pool->pendingList.Push(index);
    m_wakeUp->Set();
    return 0;
}

void DriverJobQueue::RunWorker() {
    Oryx::Platform::SetCurrentThreadName("Auralis jobs");
    while (!m_stop.load(std::memory_order_acquire)) {
        if (m_wakeUp->Wait(Oryx::Platform::kInfinite) == Oryx::Platform::WaitStatus::Failed)
            return;
        for (;;) {
            // Checked before each job, so Stop ends the worker after the job it is running, and
            // the jobs still pending are not run.
            if (m_stop.load(std::memory_order_acquire))
                return;
            const std::uint32_t index = m_pool->pendingList.Pop();
            if (index == LockFreeIndexStack::kNone)
                break;
            // The entry is copied before the call, so it can be cleared and freed afterwards.
            const Entry job = m_pool->entries[index];
            job.function(job.context, job.arguments[0], job.arguments[1], job.arguments[2]);
            m_pool->entries[index] = Entry{};
            m_pool->freeList.Push(index);
        }
    }
}

void DriverJobQueue::Stop() {
    m_running.store(false, std::memory_order_release);
    if (m_worker.IsStarted()) {
        m_stop.store(true, std::memory_order_release);
        m_wakeUp->Set();
        // A job that takes longer keeps the worker: the entries are released
        // only once it has ended.
        if (!m_worker.WaitFor(kStopWaitMs))
            m_worker.Join();
    }
    m_wakeUp.reset();
    if (m_pool) {
        m_pool->pendingList.Clear();
        m_pool->freeList.Clear();
    }
    m_pool.reset();
}
