#pragma once
// LLabel ("Framework.Label"): a text or an image shown through its looks.
// It never takes the keyboard focus. For "Expand"/"Wrap" layouts it
// measures its text with its font through LFontText.
//
// Thread rule: user-interface thread only.
#include "ControlBase/Control.h"
#include "Utilities/Graphics/FontText.h"

namespace Oryx {

class LLabel : public LControl {
public:
    LLabel(const RCPtr<LControl>& parent, const String& name);

    static RCPtr<IControlFactoryTarget>& Create(RCPtr<IControlFactoryTarget>& result,
                                                const RCPtr<IControlFactoryTarget>& parent,
                                                const RCPtr<LControlDescriptor>& descriptor) {
        return CreateT<LLabel>(result, parent, descriptor);
    }

    void OnCreateComplete() override;
    // Labels stay out of the tab order whatever the skin says.
    void SetNotFocusable(bool) override { LControl::SetNotFocusable(true); }
    PointD MeasureLabelText(double width) const override;
    void SetLabel(const String& label) override;

protected:
    void PaintContent(LRenderer& renderer, const RectT<long>& dirty) override;
    void OnFontChanged() override;

private:
    RCPtr<LFontText> m_text;
};

} // namespace Oryx
