#pragma once
// LStatusBar ("Framework.StatusBar"): a status line showing its label
// through its look (SetStatusText); never takes the focus.
//
// Thread rule: user-interface thread only.
#include "ControlBase/Control.h"

namespace Oryx {

class LStatusBar : public LControl {
public:
    LStatusBar(const RCPtr<LControl>& parent, const String& name) : LControl(parent, name) {
        LControl::SetNotFocusable(true);
    }
    static RCPtr<IControlFactoryTarget>& Create(RCPtr<IControlFactoryTarget>& result,
                                                const RCPtr<IControlFactoryTarget>& parent,
                                                const RCPtr<LControlDescriptor>& descriptor) {
        return CreateT<LStatusBar>(result, parent, descriptor);
    }
    void SetNotFocusable(bool) override { LControl::SetNotFocusable(true); }
    void SetStatusText(const String& text) {
        if (text != GetLabel()) {
            SetLabel(text);
            Invalidate();
        }
    }

protected:
    void PaintContent(LRenderer& renderer, const RectT<long>& dirty) override { DrawLabel(renderer, dirty); }
};

} // namespace Oryx
