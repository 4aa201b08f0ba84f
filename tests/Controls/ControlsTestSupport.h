#pragma once
// Helpers of the standard control tests: the control base's fakes, a fake
// application clock, a factory with the standard controls registered, and
// synthetic mouse and key input.
#include "ControlBase/ControlTestSupport.h"

#include "Controls/ApplicationClock.h"
#include "Controls/StandardControls.h"

namespace control_test {

// A clock the test moves by hand; installed while it lives.
class FakeClock : public IApplicationClock {
public:
    FakeClock() { LApplicationClock::Install(this); }
    ~FakeClock() { LApplicationClock::Install(nullptr); }
    FakeClock(const FakeClock&) = delete;
    FakeClock& operator=(const FakeClock&) = delete;
    double GetSeconds() const override { return now; }
    // Moves the clock on and ticks the controls that want ticks.
    void Advance(double seconds) {
        now += seconds;
        LIdleTicks::TickAll();
    }
    double now = 1000.0;
};

// The control-base test factory with the standard controls under their names.
class StandardFactory : public ScopedControlFactory {
public:
    StandardFactory() { EXPECT_EQ(RegisterStandardControls(*factory), S_OK); }
};

inline RCPtr<LMouseButtonParam> LeftAt(double x, double y) {
    return CreateMouseButtonParam(static_cast<std::int32_t>(x), static_cast<std::int32_t>(y), 0, 1, 0, 1);
}

// The centre of a control in window coordinates.
inline PointD Centre(const LControl& control) {
    const PointD origin = control.GetWindowPosition();
    const RectT<double> bounds = control.GetBounds();
    return {origin.x + bounds.width / 2, origin.y + bounds.height / 2};
}

// A left press and release over the control's centre.
inline void Click(LControl& control) {
    const PointD c = Centre(control);
    control.SetHover(true, c);
    control.OnMouseDown(LeftAt(c.x, c.y).Get());
    control.OnMouseUp(LeftAt(c.x, c.y).Get());
}

inline ORYXRESULT PressKey(LControl& control, std::uint32_t virtualKey, bool down = true, std::uint8_t repeat = 0) {
    const std::uint32_t code = (virtualKey << 16) | (down ? LKeyParam::kKeyDown : 0u);
    const RCPtr<LKeyParam> key = CreateKeyParam(code, 0, repeat, 1);
    return control.OnKey(key.Get());
}

} // namespace control_test
