#include "StreamThreadClass.h"

#include "Platform/Avrt.h"
#include "Platform/Clock.h"
#include "Platform/Module.h"
#include "Platform/Thread.h"

#include <cstdint>
#include <mutex>

namespace {

using namespace Oryx::Platform;

// Process-wide; streams of several driver objects start and end on their
// own threads, so the count and the library are guarded (never in a loop).
struct ClassState {
    std::mutex mutex;
    Module library;
    AvSetMmThreadCharacteristicsAFunction setCharacteristics = nullptr;
    AvRevertMmThreadCharacteristicsFunction revert = nullptr;
    AvSetMmThreadPriorityFunction setPriority = nullptr;
    int runningThreads = 0;
};

ClassState& State() {
    // Never destroyed: a stream thread may end while the process exits.
    static ClassState* const state = new ClassState;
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
        if (!s.library.IsLoaded()) {
            const std::string path = SystemLibraryPath("avrt");
            if (!path.empty() && s.library.Load(path)) {
                s.setCharacteristics =
                    s.library.ResolveFunction<AvSetMmThreadCharacteristicsAFunction>(kAvSetMmThreadCharacteristicsAName);
                s.revert =
                    s.library.ResolveFunction<AvRevertMmThreadCharacteristicsFunction>(kAvRevertMmThreadCharacteristicsName);
                s.setPriority = s.library.ResolveFunction<AvSetMmThreadPriorityFunction>(kAvSetMmThreadPriorityName);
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
    s.library.Unload();
    s.setCharacteristics = nullptr;
    s.revert = nullptr;
    s.setPriority = nullptr;
    EndTimerPeriod(kTimerPeriodMs);
}
