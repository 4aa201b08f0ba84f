#pragma once
// LToolTip ("Framework.ToolTip"): the tool tip window that a control shows
// for its "TOOLTIP" text (LControl::ShowToolTip makes the skin's top-level
// "toolTip" under the control). It sizes itself to its text (the look's
// margins around it, one line of the font), sits below its owner (above it
// when there is no room), inside the root window, drawn over everything;
// the pointer and the keyboard pass through it.
//
// Thread rule: user-interface thread only.
#include "ControlBase/Control.h"

namespace Oryx {

class LToolTip : public LControl {
public:
    static constexpr double kGap = 2.0;

    LToolTip(const RCPtr<LControl>& parent, const String& name);
    static RCPtr<IControlFactoryTarget>& Create(RCPtr<IControlFactoryTarget>& result,
                                                const RCPtr<IControlFactoryTarget>& parent,
                                                const RCPtr<LControlDescriptor>& descriptor) {
        return CreateT<LToolTip>(result, parent, descriptor);
    }
    void OnCreateComplete() override;
    void SetNotFocusable(bool) override { LControl::SetNotFocusable(true); }
    // Takes the text, then sizes and places the tip.
    void SetLabel(const String& label) override;

protected:
    void PaintContent(LRenderer& renderer, const RectT<long>& dirty) override { DrawLabel(renderer, dirty); }

private:
    void Place();
};

} // namespace Oryx
