// The joined thread object; the same on every system (std::thread).
#include "Platform/Thread.h"

#include <chrono>

namespace Oryx::Platform {

// Once started, a thread is joined here, so destroying the object blocks until the body returns.
// The only exception is when the object is destroyed on its own thread.
Thread::~Thread() {
    if (!m_thread.joinable()) {
        return;
    }
    // A thread cannot join itself; it goes on alone and ends by itself.
    if (m_thread.get_id() == std::this_thread::get_id()) {
        m_thread.detach();
        return;
    }
    m_thread.join();
}

// Start refuses while a thread is still joinable (running, or finished but not joined) and refuses
// an empty body. The completion record is shared by the thread and the object. A failure to
// allocate it or to create the thread becomes false.
bool Thread::Start(std::function<void()> body) noexcept {
    if (m_thread.joinable() || !body) {
        return false;
    }
    try {
        auto completion = std::make_shared<Completion>();
        m_thread = std::thread([completion, fn = std::move(body)]() {
            fn();
            std::lock_guard<std::mutex> lock(completion->mutex);
            completion->done = true;
            completion->finished.notify_all();
        });
        m_completion = std::move(completion);
        return true;
    } catch (...) {
        return false;
    }
}

// A Thread that was never started reports itself as finished.
bool Thread::HasFinished() const noexcept {
    if (!m_completion) {
        return true;
    }
    std::lock_guard<std::mutex> lock(m_completion->mutex);
    return m_completion->done;
}

// A negative timeout skips the wait and joins without limit. A timeout of 0 or more waits on the
// completion signal. The predicate also catches a done flag set before the wait began. On timeout
// the method returns false and the thread keeps running.
bool Thread::WaitFor(int timeoutMs) {
    if (!m_thread.joinable()) {
        return true;
    }
    if (timeoutMs >= 0) {
        std::unique_lock<std::mutex> lock(m_completion->mutex);
        if (!m_completion->finished.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                             [this] { return m_completion->done; })) {
            return false;
        }
    }
    Join();
    return true;
}

// Called on the thread itself, Join does nothing rather than join itself.
void Thread::Join() {
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id()) {
        m_thread.join();
    }
}

} // namespace Oryx::Platform
