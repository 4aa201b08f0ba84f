#pragma once
// LKnob ("Framework.Knob"): turns its value (range 0..127, linear) by mouse
// gestures. Linear: dragging up (right) by "LINEAR_GESTURE_FULL_RANGE"
// pixels sweeps the whole range (200 when absent or 0). Radial (either of
// "RADIAL_GESTURE_START_ANGLE"/"RADIAL_GESTURE_END_ANGLE", degrees clockwise
// from straight up, non-zero): the pointer's angle round the centre
// between the two angles gives the value. Shift multiplies linear travel by
// "FINE_ADJUST_MULTIPLIER" (0.25 when absent or 0). Keys: arrows one unit
// of the range, Page Up/Down a tenth.
//
// Thread rule: user-interface thread only.
#include "ControlBase/Control.h"

namespace Oryx {

class LKnob : public LControl {
public:
    static constexpr double kDefaultFineAdjust = 0.25;
    static constexpr std::int32_t kDefaultFullRange = 200;
    // Shift in the mouse message's key-state flags.
    static constexpr std::uint32_t kMouseShift = 0x0004;

    LKnob(const RCPtr<LControl>& parent, const String& name);

    static RCPtr<IControlFactoryTarget>& Create(RCPtr<IControlFactoryTarget>& result,
                                                const RCPtr<IControlFactoryTarget>& parent,
                                                const RCPtr<LControlDescriptor>& descriptor) {
        return CreateT<LKnob>(result, parent, descriptor);
    }

    ORYXRESULT Initialize() override;
    ORYXRESULT OnKey(LKeyParam* key) override;

    std::int32_t GetLinearFullRange() const noexcept { return m_fullRange; }
    bool IsRadial() const noexcept { return m_radial; }
    // Radians.
    double GetStartAngle() const noexcept { return m_startAngle; }
    double GetEndAngle() const noexcept { return m_endAngle; }
    double GetFineAdjust() const noexcept { return m_fineAdjust; }
    // Degrees to radians.
    static double ToRadians(double degrees);

protected:
    // Three slots: normal, hovered, focused.
    void OnConditionsChanged(LConditionsParam* param) override;
    void OnLeftDown(LMouseButtonParam* param) override;
    void OnMouseMoved(LPointWithModifiersParam* param) override;

private:
    std::int32_t m_fullRange = 0;
    double m_startAngle = 0.0;
    double m_endAngle = 0.0;
    bool m_radial = false;
    double m_fineAdjust = kDefaultFineAdjust;
    PointD m_last;
    bool m_tracking = false;
};

} // namespace Oryx
