#include "StreamThreadClass.h"

#include "Platform/Avrt.h"
#include "Platform/Clock.h"
#include "Platform/Module.h"
#include "Platform/Thread.h"

#include <cstdint>
#include <mutex>
#include <new>
#include <optional>
#include <string>

namespace {

using namespace Oryx::Platform;

// Process-wide; streams of several driver objects start and end on their
// own threads, so the count and the library are guarded (never in a loop).
struct ClassState {
    std::mutex mutex;
    std::optional<Module> library; // only while loaded
    AvSetMmThreadCharacteristicsAFunction setCharacteristics = nullptr;
    AvRevertMmThreadCharacteristicsFunction revert = nullptr;
    AvSetMmThreadPriorityFunction setPriority = nullptr;
    int runningThreads = 0;
};

ClassState& State() {
    // Never destroyed: a stream thread may end while the process exits. It
    // lives in the driver's own storage and holds nothing on the heap while
    // no stream thread runs, so a host that unloads the driver leaves
    // nothing behind.
    alignas(ClassState) static unsigned char storage[sizeof(ClassState)];
    static ClassState* const state = new (storage) ClassState;
    return *state;
}

constexpr std::uint32_t kTimerPeriodMs = 1;

} // namespace

void StreamThreadClass::Enter() noexcept {
    ClassState& s = State();
    AvSetMmThreadCharacteristicsAFunction setCharacteristics = nullptr;
    AvSetMmThreadPriorityFunction setPriority = nullptr;
    {
        const std::lock_guard lock(s.mutex);
        if (!s.library) {
            const std::string path = SystemLibraryPath("avrt");
            s.library.emplace();
            if (!path.empty() && s.library->Load(path)) {
                s.setCharacteristics = s.library->ResolveFunction<AvSetMmThreadCharacteristicsAFunction>(
                    kAvSetMmThreadCharacteristicsAName);
                s.revert = s.library->ResolveFunction<AvRevertMmThreadCharacteristicsFunction>(
                    kAvRevertMmThreadCharacteristicsName);
                s.setPriority =
                    s.library->ResolveFunction<AvSetMmThreadPriorityFunction>(kAvSetMmThreadPriorityName);
            } else {
                s.library.reset();
            }
        }
        if (s.runningThreads++ == 0)
            BeginTimerPeriod(kTimerPeriodMs);
        setCharacteristics = s.setCharacteristics;
        setPriority = s.setPriority;
    }
    // The library stays loaded while this thread is counted.
    if (setCharacteristics != nullptr) {
        std::uint32_t taskIndex = 0;
        void* handle = setCharacteristics("Pro Audio", &taskIndex);
        if (handle != nullptr && setPriority != nullptr)
            setPriority(handle, kAvrtPriorityCritical);
    } else {
        SetCurrentThreadRealTime();
    }
}

void StreamThreadClass::Leave() noexcept {
    ClassState& s = State();
    const std::lock_guard lock(s.mutex);
    if (s.runningThreads <= 0 || --s.runningThreads != 0)
        return;
    s.library.reset();
    s.setCharacteristics = nullptr;
    s.revert = nullptr;
    s.setPriority = nullptr;
    EndTimerPeriod(kTimerPeriodMs);
}
