/*
 * A test host that loads the driver library by path, creates and initialises drivers through its
 * class factory, and supplies callbacks that can react to a reset request in three ways: by
 * counting it, by releasing and unloading the driver inside the callback, or by blocking until
 * another thread has done so. HostileHost::Get holds all shared state, and the callbacks read and
 * write it from the stream thread. Load must succeed before CreateDriver runs, and ServeHandOver
 * is the partner of ResetHandling::OnMainThread. Watchdog ends the whole process when a test runs
 * past its limit.
 */
#include "HostileHost.h"

#include <cstdio>
#include <cstdlib>

namespace auralis_test {

// The thread waits up to limit for m_finished. On a timeout it names the current test and calls
// _Exit(3), which skips destructors, so a deadlocked test cannot hang the run.
Watchdog::Watchdog(std::chrono::seconds limit)
    : m_thread([this, limit] {
          std::unique_lock lock(m_mutex);
          if (!m_done.wait_for(lock, limit, [this] { return m_finished; })) {
              const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
              std::fprintf(stderr, "watchdog: %s.%s did not end within %lld s (deadlock)\n",
                           test != nullptr ? test->test_suite_name() : "?", test != nullptr ? test->name() : "?",
                           static_cast<long long>(limit.count()));
              std::fflush(stderr);
              std::_Exit(3);
          }
      }) {}

// The flag is set under the lock before notify, so the waiting thread cannot miss it even if it
// has not started waiting yet.
Watchdog::~Watchdog() {
    {
        const std::lock_guard lock(m_mutex);
        m_finished = true;
    }
    m_done.notify_all();
    m_thread.join();
}

namespace {

// The hook sees the count from before the increment, 0 on the first switch. The stream thread id
// is recorded for AsioMessage to compare against.
void BufferSwitch(std::int32_t, ASIOBool) {
    HostileHost& host = HostileHost::Get();
    host.streamThreadId = CurrentThreadId();
    const int n = host.switches.load();
    if (auto* fn = host.onSwitch.load())
        fn(n);
    host.switches.store(n + 1);
}

void SampleRateDidChange(ASIOSampleRate) {}

std::int32_t AsioMessage(std::int32_t selector, std::int32_t, void*, double*) {
    HostileHost& host = HostileHost::Get();
    if (selector != kAsioResetRequest)
        return 0; // no time info: bufferSwitch it is
    // resetsOffStreamThread counts resets delivered on a thread other than the one that last ran a
    // buffer switch.
    ++host.resets;
    if (host.streamThreadId.load() != CurrentThreadId())
        ++host.resetsOffStreamThread;
    switch (host.resetHandling.load()) {
    case ResetHandling::Count:
        break;
    case ResetHandling::InCallback:
        host.ReleaseAndUnload();
        break;
    // Blocks the driver's calling thread until ServeHandOver has released and unloaded on another
    // thread.
    case ResetHandling::OnMainThread: {
        std::unique_lock lock(host.mutex);
        host.handOverAsked = true;
        host.changed.notify_all();
        host.changed.wait(lock, [&] { return host.handOverDone; });
        break;
    }
    }
    // Returning 1 acknowledges the reset request.
    return 1;
}

ASIOTime* BufferSwitchTimeInfo(ASIOTime* time, std::int32_t index, ASIOBool direct) {
    BufferSwitch(index, direct);
    return time;
}

} // namespace

HostileHost& HostileHost::Get() {
    static HostileHost host;
    return host;
}

ASIOCallbacks* HostileHost::Callbacks() {
    static ASIOCallbacks callbacks{&BufferSwitch, &SampleRateDidChange, &AsioMessage, &BufferSwitchTimeInfo};
    return &callbacks;
}

bool HostileHost::Load() {
    if (!library.Load(AURALIS_LIBRARY_PATH))
        return false;
    getClassObject = library.ResolveFunction<DllGetClassObjectFunction>("DllGetClassObject");
    canUnloadNow = library.ResolveFunction<DllCanUnloadNowFunction>("DllCanUnloadNow");
    return getClassObject != nullptr && canUnloadNow != nullptr;
}

// Returns an initialised driver whose one reference belongs to the caller, or nullptr. The factory
// is released in either case.
IASIO* HostileHost::CreateDriver() {
    IClassFactory* factory = nullptr;
    EXPECT_EQ(getClassObject(&CLSID_CorvaneASIO, &IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
    if (factory == nullptr)
        return nullptr;
    IASIO* created = nullptr;
    EXPECT_EQ(factory->CreateInstance(nullptr, CLSID_CorvaneASIO, reinterpret_cast<void**>(&created)), S_OK);
    factory->Release();
    if (created != nullptr && created->init(nullptr) != ASIOTrue) {
        ADD_FAILURE() << "init failed";
        created->Release();
        return nullptr;
    }
    return created;
}

void HostileHost::ReleaseAndUnload() {
    // exchange lets only one caller, whether callback or test thread, release the driver; a later
    // caller finds nullptr and returns.
    IASIO* held = driver.exchange(nullptr);
    if (held == nullptr)
        return;
    held->stop();
    held->disposeBuffers();
    const auto before = std::chrono::steady_clock::now();
    releaseResult = static_cast<int>(held->Release());
    releaseMicros =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - before).count();
    // The library is unloaded only once it reports that no objects remain.
    if (canUnloadNow() == S_OK) {
        library.Unload();
        unloaded = true;
    }
}

// Polls every 5 ms until the library allows unloading, or gives up at the deadline.
bool HostileHost::UnloadWhenAllowed(std::chrono::milliseconds timeout) {
    if (unloaded)
        return true;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (canUnloadNow() != S_OK) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    library.Unload();
    unloaded = true;
    return true;
}

// The release happens here, outside the lock; handOverDone then wakes the callback that is blocked
// in AsioMessage.
bool HostileHost::ServeHandOver(std::chrono::milliseconds timeout) {
    {
        std::unique_lock lock(mutex);
        if (!changed.wait_for(lock, timeout, [&] { return handOverAsked; }))
            return false;
    }
    ReleaseAndUnload();
    const std::lock_guard lock(mutex);
    handOverDone = true;
    changed.notify_all();
    return true;
}

} // namespace auralis_test
