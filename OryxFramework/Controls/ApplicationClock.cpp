// Application clock and idle-tick list.
#include "Controls/ApplicationClock.h"

#include <algorithm>
#include <chrono>

namespace Oryx {

namespace {
const IApplicationClock* g_clock = nullptr;
std::vector<IIdleTickTarget*>& Targets() {
    static std::vector<IIdleTickTarget*> targets;
    return targets;
}
} // namespace

// Without an installed clock, seconds since the steady clock's epoch are returned; only
// differences between readings carry meaning.
double LApplicationClock::Now() {
    if (g_clock != nullptr)
        return g_clock->GetSeconds();
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

void LApplicationClock::Install(const IApplicationClock* clock) noexcept { g_clock = clock; }

void LIdleTicks::Add(IIdleTickTarget* target) {
    auto& targets = Targets();
    // Null and already-listed targets are ignored, so each target appears at most once.
    if (target != nullptr && std::find(targets.begin(), targets.end(), target) == targets.end())
        targets.push_back(target);
}

void LIdleTicks::Remove(IIdleTickTarget* target) {
    auto& targets = Targets();
    targets.erase(std::remove(targets.begin(), targets.end(), target), targets.end());
}

bool LIdleTicks::IsEmpty() noexcept { return Targets().empty(); }

void LIdleTicks::TickAll() {
    // All targets ticked in one pass receive the same time.
    const double now = LApplicationClock::Now();
    // A tick may add or remove targets: tick a copy, skipping removed ones.
    const std::vector<IIdleTickTarget*> snapshot = Targets();
    for (IIdleTickTarget* target : snapshot) {
        const auto& current = Targets();
        // A target removed by an earlier tick in this pass is skipped; one added during the pass
        // waits for the next pass.
        if (std::find(current.begin(), current.end(), target) != current.end())
            target->OnIdleTick(now);
    }
}

} // namespace Oryx
