#pragma once
// LSplitterBase and its two kinds: LSplitterV ("Framework.SplitterV", a
// vertical bar that moves left and right) and LSplitterH
// ("Framework.SplitterH", a horizontal bar that moves up and down). The
// bar divides the sibling just before it (in storage order) from the one
// just after it; dragging the bar, or Left/Right (Up/Down) with the focus
// (one pixel, ten with Ctrl), moves it and gives the two areas the space
// on either side, each keeping at least "MIN_AREA" pixels (create
// parameter, default kDefaultMinArea). The value is the bar's place
// between the two limits (0..1) and sends the base's "NID_VALUE_CHANGE".
//
// Thread rule: user-interface thread only.
#include "ControlBase/Control.h"

namespace Oryx {

class LSplitterBase : public LControl {
public:
    static constexpr double kDefaultMinArea = 16.0;

    LSplitterBase(const RCPtr<LControl>& parent, const String& name, bool vertical);

    ORYXRESULT Initialize() override;
    ORYXRESULT OnKey(LKeyParam* key) override;

    bool IsVerticalBar() const noexcept { return m_vertical; }
    double GetMinArea() const noexcept { return m_minArea; }
    // Moves the bar's leading edge to `position` (parent client
    // coordinates along its axis), held to the limits; the new position.
    double MoveTo(double position);

protected:
    void OnLeftDown(LMouseButtonParam* param) override;
    void OnMouseMoved(LPointWithModifiersParam* param) override;
    void OnConditionsChanged(LConditionsParam* param) override;

private:
    bool Neighbours(RCPtr<LControl>& first, RCPtr<LControl>& second) const;
    double Along(const RectT<double>& r) const { return m_vertical ? r.x : r.y; }
    double Length(const RectT<double>& r) const { return m_vertical ? r.width : r.height; }
    void Place(LControl& control, double start, double length) const;

    bool m_vertical;
    double m_minArea = kDefaultMinArea;
    double m_grab = 0.0;
};

class LSplitterV : public LSplitterBase {
public:
    LSplitterV(const RCPtr<LControl>& parent, const String& name) : LSplitterBase(parent, name, true) {}
    static RCPtr<IControlFactoryTarget>& Create(RCPtr<IControlFactoryTarget>& result,
                                                const RCPtr<IControlFactoryTarget>& parent,
                                                const RCPtr<LControlDescriptor>& descriptor) {
        return CreateT<LSplitterV>(result, parent, descriptor);
    }
};

class LSplitterH : public LSplitterBase {
public:
    LSplitterH(const RCPtr<LControl>& parent, const String& name) : LSplitterBase(parent, name, false) {}
    static RCPtr<IControlFactoryTarget>& Create(RCPtr<IControlFactoryTarget>& result,
                                                const RCPtr<IControlFactoryTarget>& parent,
                                                const RCPtr<LControlDescriptor>& descriptor) {
        return CreateT<LSplitterH>(result, parent, descriptor);
    }
};

} // namespace Oryx
