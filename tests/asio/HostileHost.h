#pragma once
// Hosts that behave as real audio programs do and asiohost does not: they
// stop, dispose, release the driver and unload its library from inside the
// callbacks, hand callbacks to their main thread and wait there, and call
// the driver from threads of their own while it streams.
//
// The program loads the driver library itself, once per test (each test runs
// in a process of its own), so that unloading it really unmaps it. A
// watchdog ends the program with a message when a test hangs: a deadlock is a
// failed test, never a hung run.
#include "AuralisTestSupport.h"
#include "HostileHostSystem.h"

#include "Platform/Module.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

namespace auralis_test {

// Ends the program (exit code 3) when not destroyed within the limit.
class Watchdog {
public:
    explicit Watchdog(std::chrono::seconds limit);
    ~Watchdog();
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

private:
    std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_finished = false;
    std::thread m_thread;
};

// What a host does with kAsioResetRequest.
enum class ResetHandling {
    Count,      // counts it and returns
    InCallback, // stop, disposeBuffers, Release and unload right in the callback
    OnMainThread, // hands it to the test's thread and waits until that one did the same
};

// The one host of the program (the driver calls back without a context).
struct HostileHost {
    // The driver library, loaded by the test and unloaded by the host.
    Oryx::Platform::Module library;
    DllGetClassObjectFunction getClassObject = nullptr;
    DllCanUnloadNowFunction canUnloadNow = nullptr;

    std::atomic<IASIO*> driver{nullptr};
    std::atomic<ResetHandling> resetHandling{ResetHandling::Count};
    std::atomic<int> switches{0};
    std::atomic<int> resets{0};
    std::atomic<std::uint64_t> streamThreadId{0}; // of the last buffer switch
    std::atomic<int> resetsOffStreamThread{0};
    // Called inside bufferSwitch with the number of the switch, when set.
    std::atomic<void (*)(int)> onSwitch{nullptr};

    // What releasing did: the count Release returned, how long it took, and
    // whether the library went.
    std::atomic<int> releaseResult{-1};
    std::atomic<std::int64_t> releaseMicros{-1};
    std::atomic<bool> unloaded{false};

    // The hand-over to the test's thread.
    std::mutex mutex;
    std::condition_variable changed;
    bool handOverAsked = false;
    bool handOverDone = false;

    static HostileHost& Get();
    static ASIOCallbacks* Callbacks();

    bool Load();
    // A new driver object, initialised; null (and a failure) otherwise.
    IASIO* CreateDriver();
    // stop, disposeBuffers, Release; then unloads the library when
    // DllCanUnloadNow lets it.
    void ReleaseAndUnload();
    // On the test's thread: unloads once DllCanUnloadNow answers S_OK.
    bool UnloadWhenAllowed(std::chrono::milliseconds timeout);
    // On the test's thread: serves one handed-over reset request.
    bool ServeHandOver(std::chrono::milliseconds timeout);
};

} // namespace auralis_test
