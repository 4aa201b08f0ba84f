#pragma once
// The look slot of controls whose look lists have few slots (the buttons
// and combo boxes choose their own):
// - 2 slots (list boxes, scroll bars, pop-up menus): 0 normal, 1 with the
//   keyboard focus in the control or below it;
// - 3 slots (scroll channels, slider tracks, knobs): 0 normal, 1 hovered,
//   2 with the keyboard focus (focus shows over hover).
// Other look lists keep slot 0.
//
// Thread rule: user-interface thread only.
#include "ControlBase/Control.h"

namespace Oryx {

inline std::int32_t ComputeStateLookIndex(const LControl& control) {
    const std::uint32_t conditions = control.GetConditions();
    const bool focus = (conditions & (kHasFocus | kContainsFocus)) != 0;
    switch (control.GetLookCount()) {
    case 2:
        return focus ? 1 : 0;
    case 3:
        return focus ? 2 : ((conditions & kHover) != 0 ? 1 : 0);
    default:
        return 0;
    }
}

// Shows the slot of the current state (the control repaints when it changed).
inline void UpdateStateLook(LControl& control) {
    if (control.GetLookCount() < 2)
        return;
    const std::int32_t index = ComputeStateLookIndex(control);
    if (index != control.GetCurrentLookIndex())
        control.SetLookIndex(index);
}

} // namespace Oryx
