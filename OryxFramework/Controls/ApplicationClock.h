#pragma once
// The application clock the controls time themselves with (seconds), and
// the list of controls that want idle ticks. A control is on the list only
// while it has timed work (a held auto-repeat button, a simulated click),
// so the application ticks only then and never polls an idle window.
//
// Thread rule: user-interface thread only. The clock may be replaced (tests
// install a fake one) while no control is timing anything.
#include "ObjectBase/RefCountedObject.h"

#include <vector>

namespace Oryx {

class LControl;

class IApplicationClock {
public:
    virtual ~IApplicationClock() = default;
    virtual double GetSeconds() const = 0;
};

class LApplicationClock {
public:
    // The current clock (a monotonic system clock unless one is installed).
    static double Now();
    // Installs `clock` (null: the system clock again). Not owned.
    static void Install(const IApplicationClock* clock) noexcept;
};

// A control that takes idle ticks.
class IIdleTickTarget {
public:
    virtual ~IIdleTickTarget() = default;
    virtual void OnIdleTick(double now) = 0;
};

class LIdleTicks {
public:
    static void Add(IIdleTickTarget* target);
    static void Remove(IIdleTickTarget* target);
    static bool IsEmpty() noexcept;
    // Ticks every registered target once with the clock's time.
    static void TickAll();
};

} // namespace Oryx
