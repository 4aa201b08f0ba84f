#pragma once
// LSlider ("Framework.Slider"): a thumb button moved along a straight track
// from the place of the hidden marker "thumbStart" to that of the hidden
// marker "thumbEnd". The moving "thumb" is created from the descriptor of
// "thumbStart". The value (0..1) maps to the travel linearly, or with the
// square law (value = travel fraction squared) when that is switched on.
//
// Notifications besides the base's "NID_VALUE_CHANGE" of every value set:
// "NID_VALUE_CHANGE_CAPTURE" when a thumb drag begins and ends,
// "NID_VALUE_CHANGE" once more at the end of a drag that changed the value,
// "NID_VALUE_CHANGE_KEY_DOWN" at the first arrow key of a run and
// "NID_VALUE_CHANGE_KEY_UP" when an arrow key is released. A press on the
// track beside the thumb moves the value one page step towards the press.
//
// Thread rule: user-interface thread only.
#include "Controls/Panel.h"

namespace Oryx {

class LSlider : public LPanel {
public:
    LSlider(const RCPtr<LControl>& parent, const String& name);
    ~LSlider() override;

    static RCPtr<IControlFactoryTarget>& Create(RCPtr<IControlFactoryTarget>& result,
                                                const RCPtr<IControlFactoryTarget>& parent,
                                                const RCPtr<LControlDescriptor>& descriptor) {
        return CreateT<LSlider>(result, parent, descriptor);
    }

    void OnCreateComplete() override;
    ORYXRESULT OnKey(LKeyParam* key) override;
    void Destroy() override;

    void SetSquareLaw(bool on);
    bool IsSquareLaw() const noexcept { return m_squareLaw; }
    void SetPageStep(double fraction) noexcept { m_pageStep = fraction; }
    double GetPageStep() const noexcept { return m_pageStep; }
    const RCPtr<LControl>& GetThumb() const noexcept { return m_thumb; }
    // Value for a point in the slider's client coordinates (the thumb's
    // top-left corner), and the thumb's corner for a value.
    double ValueAt(PointD corner) const;
    PointD CornerFor(double value) const;
    // One step of the value range (1 on the scaled value; 1/100 without a range).
    void StepValue(int direction);

protected:
    void OnValueChanged() override;
    void OnBoundsChanged() override;
    void OnLeftDown(LMouseButtonParam* param) override;

private:
    ORYXRESULT OnThumbDrag(LNotificationDistributor* sender, LNotification* notification);
    ORYXRESULT OnThumbMove(LNotificationDistributor* sender, LNotification* notification);
    ORYXRESULT OnThumbDown(LNotificationDistributor* sender, LNotification* notification);
    ORYXRESULT OnThumbClick(LNotificationDistributor* sender, LNotification* notification);
    void PlaceThumb();
    bool Track(PointD& start, PointD& end) const;

    RCPtr<LNotificationHandler<LSlider>> m_handler;
    RCPtr<LControl> m_thumbStart;
    RCPtr<LControl> m_thumbEnd;
    RCPtr<LControl> m_thumb;
    bool m_squareLaw = false;
    double m_pageStep = 0.1;
    bool m_dragging = false;
    PointD m_grab;
    bool m_pressSeen = false;
    double m_dragStartValue = -1.0;
    bool m_keyRun = false;
    bool m_placing = false;
};

} // namespace Oryx
