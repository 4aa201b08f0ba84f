#pragma once
// LLevelMeter ("Framework.LevelMeter"): a level display. The control value
// (0..1) is the level; the child "activeOverlay" covers that part of the
// client area, from the bottom when the meter is taller than wide, else
// from the left. A level at or above kClipLevel latches the clip light,
// the child "peakHi", which stays lit until a left click on the meter
// ("NID_LEFT_CLICK", also from the light itself) or Unlatch puts it out
// and sends "NID_CLIPLIGHT_UNLATCHED". The meter moves only when its value
// is set (no timer of its own).
//
// Thread rule: user-interface thread only.
#include "ControlBase/Control.h"
#include "ObjectBase/NotificationHandler.h"

namespace Oryx {

class LLevelMeter : public LControl {
public:
    static constexpr double kClipLevel = 1.0;

    LLevelMeter(const RCPtr<LControl>& parent, const String& name);
    ~LLevelMeter() override;
    static RCPtr<IControlFactoryTarget>& Create(RCPtr<IControlFactoryTarget>& result,
                                                const RCPtr<IControlFactoryTarget>& parent,
                                                const RCPtr<LControlDescriptor>& descriptor) {
        return CreateT<LLevelMeter>(result, parent, descriptor);
    }
    void OnCreateComplete() override;
    void Destroy() override;

    void SetLevel(double level) { SetValue(level); }
    bool IsClipLatched() const noexcept { return m_latched; }
    void Unlatch();

protected:
    void OnValueChanged() override;
    void OnBoundsChanged() override;
    void OnLeftClick(LMouseButtonParam* param) override;

private:
    ORYXRESULT OnLightClick(LNotificationDistributor* sender, LNotification* notification);
    void Update();

    RCPtr<LNotificationHandler<LLevelMeter>> m_meterHandler;
    RCPtr<LControl> m_overlay;
    RCPtr<LControl> m_light;
    bool m_latched = false;
};

} // namespace Oryx
