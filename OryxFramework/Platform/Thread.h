#pragma once
// Threads that are joined when their owner goes, and the scheduling
// helpers the streaming code needs.
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>

namespace Oryx::Platform {

class Thread {
public:
    Thread() noexcept = default;
    // Joins a thread that is still running.
    ~Thread();
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // Starts body on a new thread. False when a thread is already held or
    // none can be created.
    bool Start(std::function<void()> body) noexcept;

    // True while a started thread has not been joined.
    bool IsStarted() const noexcept { return m_thread.joinable(); }
    // True once the body has returned (also before the join).
    bool HasFinished() const noexcept;

    // Waits up to timeoutMs (negative: no limit) for the body to return and
    // joins the thread if it did. True when no thread is left running.
    bool WaitFor(int timeoutMs);
    // Waits for the body without limit and joins.
    void Join();

private:
    struct Completion {
        std::mutex mutex;
        std::condition_variable finished;
        bool done = false;
    };

    std::thread m_thread;
    std::shared_ptr<Completion> m_completion;
};

enum class ThreadPriorityClass {
    RealTime,      // a real-time (FIFO) class
    HighestNormal, // the best priority the normal class allows this process
    Normal,        // unchanged
};

// Raises the calling thread to real-time scheduling when permitted, else to
// the highest priority of the normal class that is permitted. Children
// started later do not inherit a real-time class.
ThreadPriorityClass SetCurrentThreadRealTime() noexcept;

// Names the calling thread for debuggers (cut to what the system keeps).
void SetCurrentThreadName(std::string_view name) noexcept;

void SleepMs(std::uint32_t milliseconds) noexcept;
// Gives the processor to another ready thread.
void YieldThread() noexcept;

} // namespace Oryx::Platform
