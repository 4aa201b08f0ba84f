#pragma once
// LButton ("Framework.Button"): push, toggle and radio buttons, the
// auto-repeating arrow buttons and the thumbs of sliders and scroll bars.
// Its look slot (14 looks) follows its state: off 0..6, on 7..13; normal,
// hover, pressed; +3 with the keyboard focus; 6 and 13 disabled.
//
// Thread rule: user-interface thread only. Timed work (auto repeat and the
// hold of a simulated click) runs on idle ticks of LIdleTicks with the
// application clock; the button is on the tick list only while it has such
// work.
#include "ControlBase/Control.h"
#include "Controls/ApplicationClock.h"
#include "ObjectBase/NotificationHandler.h"

namespace Oryx {

class LButton : public LControl, public IIdleTickTarget {
public:
    // Key codes of the key-down form (virtual key in bits 16..23).
    static constexpr std::uint32_t kEnterKey = 0x200D0000u;
    static constexpr std::uint32_t kSpaceKey = 0x20200000u;
    static constexpr double kRepeatDelay = 0.3;
    static constexpr double kRepeatInterval = 0.1;
    static constexpr double kSimulatedClickHold = 0.15;

    LButton(const RCPtr<LControl>& parent, const String& name);
    ~LButton() override;

    static RCPtr<IControlFactoryTarget>& Create(RCPtr<IControlFactoryTarget>& result,
                                                const RCPtr<IControlFactoryTarget>& parent,
                                                const RCPtr<LControlDescriptor>& descriptor) {
        return CreateT<LButton>(result, parent, descriptor);
    }

    ORYXRESULT Initialize() override;
    void OnCreateComplete() override;
    ORYXRESULT OnKey(LKeyParam* key) override;
    void Destroy() override;
    void OnIdleTick(double now) override;

    bool IsOn() const noexcept { return GetValue() >= 0.5; }
    bool IsRadio() const noexcept { return m_radio; }
    bool IsAutoValueSet() const noexcept { return m_autoValueSet; }
    bool IsSimulatedClickPending() const noexcept { return m_simulatedClickPending; }
    bool IsRepeatActive() const noexcept { return m_repeatActive; }
    bool IsPassive() const noexcept { return m_passive; }
    void SetAutoRepeat(bool on) noexcept { m_autoRepeat = on; }
    // The wait before the first repeat and between later ones (seconds).
    void SetRepeatTiming(double delay, double interval) noexcept {
        m_repeatDelay = delay;
        m_repeatInterval = interval;
    }
    double GetRepeatDelay() const noexcept { return m_repeatDelay; }
    double GetRepeatInterval() const noexcept { return m_repeatInterval; }
    void SetPassive(bool on);
    void SetDragHandle(bool on) noexcept { m_dragHandle = on; }
    void SetRadio(bool on) noexcept { m_radio = on; }
    void SetAutoValueSet(bool on) noexcept { m_autoValueSet = on; }
    // Shows the pressed look for a moment, then clicks (Enter and Space,
    // "NID_SIMULATE_CLICK").
    void SimulateClick();
    // The look slot the state asks for (-1: keep the current one).
    std::int32_t ComputeLookIndex() const;
    void UpdateLook();

protected:
    void OnConditionsChanged(LConditionsParam* param) override;
    void OnValueChanged() override;
    void OnLeftClick(LMouseButtonParam* param) override;
    void OnLeftDown(LMouseButtonParam* param) override;
    // Text buttons (links, step buttons) show their label through the look.
    void PaintContent(LRenderer& renderer, const RectT<long>& dirty) override { DrawLabel(renderer, dirty); }

private:
    ORYXRESULT OnSimulateClick(LNotificationDistributor* sender, LNotification* notification);
    void DeliverClick();
    void EndRepeat();
    void UpdateTicking();

    RCPtr<LNotificationHandler<LButton>> m_handler;
    bool m_autoValueSet = false;
    bool m_radio = false;
    bool m_autoRepeat = false;
    bool m_passive = false;
    bool m_dragHandle = false;
    bool m_repeatActive = false;
    double m_repeatDelay = kRepeatDelay;
    double m_repeatInterval = kRepeatInterval;
    double m_lastRepeatCheck = 0.0;
    double m_repeatCountdown = 0.0;
    bool m_simulatedClickPending = false;
    double m_simulatedClickStart = 0.0;
    bool m_ticking = false;
};

} // namespace Oryx
