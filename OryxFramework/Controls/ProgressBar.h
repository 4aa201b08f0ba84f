#pragma once
// LProgressBar ("Framework.ProgressBar"): the control value (0..1) is the
// part done. The child "activeOverlay" covers that part of the bar's
// client area from the left; the label "percentCompleteLabel" shows it as
// a whole percentage ("42%"); the label "timeRemainingLabel" shows the
// time still to go, estimated from the time since Start (the application
// clock) and the part done, in the framework's words: the two largest
// units, each with its singular or plural string ("HOURS_SINGULAR",
// "HOURS_PLURAL", "MINUTES_...", "SECONDS_..."), then "REMAINING"
// ("1 Minute 5 Seconds Remaining"). Before any progress and when done the
// label is empty.
//
// Thread rule: user-interface thread only.
#include "ControlBase/Control.h"

namespace Oryx {

class LProgressBar : public LControl {
public:
    LProgressBar(const RCPtr<LControl>& parent, const String& name);
    static RCPtr<IControlFactoryTarget>& Create(RCPtr<IControlFactoryTarget>& result,
                                                const RCPtr<IControlFactoryTarget>& parent,
                                                const RCPtr<LControlDescriptor>& descriptor) {
        return CreateT<LProgressBar>(result, parent, descriptor);
    }
    void OnCreateComplete() override;

    // Starts timing (and sets the value to 0).
    void Start();
    void SetProgress(double fraction) { SetValue(fraction); }
    // Whole seconds still to go; -1 when unknown.
    double GetSecondsRemaining() const;
    // "1 Hour 5 Minutes Remaining" for a number of seconds (rounded up).
    static String WordTime(double seconds);

protected:
    void OnValueChanged() override;
    void OnBoundsChanged() override;

private:
    void Update();

    RCPtr<LControl> m_overlay;
    RCPtr<LControl> m_percent;
    RCPtr<LControl> m_remaining;
    double m_start = 0.0;
};

} // namespace Oryx
