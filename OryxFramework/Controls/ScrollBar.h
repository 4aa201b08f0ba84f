#pragma once
// LScrollbar ("Framework.ScrollBar"): the scroll bar of scroll views and
// list boxes. Children of the skin: "channel" (a panel) holding the
// "thumb" button, and the arrow buttons "dec" and "inc" (auto-repeating;
// zero-size in the shipped skin, so the keys and the channel do the work).
// The value is the position 0..1; the line and page steps are fractions of
// the travel; the thumb proportion (visible part / whole) sizes the thumb.
// Vertical when taller than wide.
//
// Paging and thumb rules: a press in the channel before (after) the thumb
// moves the value one page down (up); the thumb is the proportion of the
// channel long, never shorter than kMinThumbFraction of the channel nor
// than kMinThumbPixels. Keys: arrows one line, Page Up/Down one page,
// Home/End to the ends.
//
// Thread rule: user-interface thread only.
#include "ControlBase/Control.h"
#include "ControlBase/ScrollBarInterface.h"
#include "ObjectBase/NotificationHandler.h"

namespace Oryx {

class LButton;

class LScrollbar : public LControl, public IScrollBar {
public:
    static constexpr double kDefaultLineStep = 0.02;
    static constexpr double kDefaultPageStep = 0.1;
    static constexpr double kDefaultThumbProportion = 0.2;
    static constexpr double kMinThumbFraction = 0.02;
    static constexpr double kMinThumbPixels = 10.0;

    LScrollbar(const RCPtr<LControl>& parent, const String& name);
    ~LScrollbar() override;

    static RCPtr<IControlFactoryTarget>& Create(RCPtr<IControlFactoryTarget>& result,
                                                const RCPtr<IControlFactoryTarget>& parent,
                                                const RCPtr<LControlDescriptor>& descriptor) {
        return CreateT<LScrollbar>(result, parent, descriptor);
    }

    void OnCreateComplete() override;
    ORYXRESULT OnKey(LKeyParam* key) override;
    void Destroy() override;

    double GetLineStep() const override { return m_lineStep; }
    void SetLineStep(double step) override { m_lineStep = step; }
    double GetPageStep() const override { return m_pageStep; }
    void SetPageStep(double step) override { m_pageStep = step; }
    double GetThumbProportion() const override { return m_proportion; }
    void SetThumbProportion(double proportion) override;

    bool IsVertical() const noexcept;
    // Moves the value by `steps` lines or pages (negative: towards 0).
    void StepBy(double fraction);
    const RCPtr<LControl>& GetChannel() const noexcept { return m_channel; }
    const RCPtr<LControl>& GetThumb() const noexcept { return m_thumb; }
    // The thumb's offset and length along the channel for the current state.
    void ComputeThumb(double& offset, double& length) const;

protected:
    // Slot 1 of a two-slot look list while the bar holds the focus.
    void OnConditionsChanged(LConditionsParam* param) override;
    void OnValueChanged() override;
    void OnBoundsChanged() override;

private:
    ORYXRESULT OnArrowRepeat(LNotificationDistributor* sender, LNotification* notification);
    ORYXRESULT OnChannelDown(LNotificationDistributor* sender, LNotification* notification);
    ORYXRESULT OnThumbDrag(LNotificationDistributor* sender, LNotification* notification);
    ORYXRESULT OnThumbMove(LNotificationDistributor* sender, LNotification* notification);
    void PlaceThumb();
    double ChannelLength() const;

    RCPtr<LNotificationHandler<LScrollbar>> m_handler;
    RCPtr<LControl> m_channel;
    RCPtr<LControl> m_thumb;
    RCPtr<LControl> m_dec;
    RCPtr<LControl> m_inc;
    double m_lineStep = kDefaultLineStep;
    double m_pageStep = kDefaultPageStep;
    double m_proportion = kDefaultThumbProportion;
    bool m_dragging = false;
    // Pointer offset inside the thumb along the bar at drag start (-1: none).
    double m_grab = -1.0;
    bool m_placing = false;
};

} // namespace Oryx
