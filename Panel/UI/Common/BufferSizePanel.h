#pragma once
// LBufferSizePanel ("ControlPanel.Panel.BufferSize"): picks the preferred
// buffer size among the sizes the device offers. Ranges that grow by a
// step show a slider with decrement and increment buttons and the value
// ("step mode"); ranges that double show a drop-down list ("doubling
// mode"); the controls of the other mode are hidden. Its parent gives it
// the range and the current size and turns its "NID_BUFFER_SIZE_CHANGE"
// (LHolder<long>) into a parameter write.
//
// Positions: 0 is the minimum; each next one adds the step or doubles, up
// to the maximum (a size between two positions belongs to the higher).
//
// Thread rule: user-interface thread only.
#include "Controls/Panel.h"
#include "ObjectBase/NotificationHandler.h"
#include "Utilities/Storage/Variant.h"

#include <cstdint>

namespace Oryx {
class LButton;
class LComboBox;
class LLabel;
class LSlider;
} // namespace Oryx

// Sent to the panel's clients with the chosen size (LHolder<long>).
inline constexpr const char16_t* NID_BUFFER_SIZE_CHANGE = u"NID_BUFFER_SIZE_CHANGE";

class LBufferSizePanel : public Oryx::LPanel {
public:
    // Timing of the step buttons' auto repeat, in seconds.
    static constexpr double kRepeatDelay = 0.3;
    static constexpr double kRepeatInterval = 0.25;

    LBufferSizePanel(const Oryx::RCPtr<Oryx::LControl>& parent, const Oryx::String& name);
    ~LBufferSizePanel() override;

    static Oryx::RCPtr<Oryx::IControlFactoryTarget>& Create(Oryx::RCPtr<Oryx::IControlFactoryTarget>& result,
                                                            const Oryx::RCPtr<Oryx::IControlFactoryTarget>& parent,
                                                            const Oryx::RCPtr<Oryx::LControlDescriptor>& descriptor);

    Oryx::ORYXRESULT Initialize() override;
    // Shows the controls of the current mode.
    void OnCreateComplete() override;
    void Destroy() override;

    // The range: a list of exactly three integers, minimum, maximum and
    // step (-1: sizes double). E_INVALIDARG for anything else, for a step
    // below -1, a negative or inverted range, a step of 0 or a doubling
    // range from 0 (neither would reach the maximum); the previous range
    // stays. 1 when nothing changed, else 0. Sends nothing.
    Oryx::ORYXRESULT SetRange(const Oryx::Variant& range);
    // Shows the position of `size`; 1 when it is already shown, else 0
    // after sending "NID_BUFFER_SIZE_CHANGE" with the size of that position.
    Oryx::ORYXRESULT SetSize(std::uint32_t size);

    // The size at a position and the position of a size, over the range.
    std::uint32_t SizeAtPosition(std::uint32_t position) const noexcept;
    std::uint32_t PositionOfSize(std::uint32_t size) const noexcept;

    std::int32_t GetPosition() const noexcept { return m_position; }
    std::uint32_t GetPositionCount() const noexcept { return m_positionCount; }
    bool IsStepMode() const noexcept { return m_stepMode; }
    std::int32_t GetStep() const noexcept { return m_step; }
    std::uint32_t GetMinimum() const noexcept { return m_minimum; }
    std::uint32_t GetMaximum() const noexcept { return m_maximum; }

private:
    Oryx::ORYXRESULT InitializePanel();
    void FindChildren();
    std::uint32_t CountPositions() const noexcept;
    void SetUpControls(std::uint32_t count);
    void ShowModeControls();
    void ApplyPosition(std::uint32_t position);
    // Moves to `position`: stores the position of its size, applies it and,
    // when `send`, sends the size.
    void MoveTo(std::uint32_t position, bool send);
    void SendSize(std::uint32_t size);
    bool IsSliderDragged() const;

    Oryx::ORYXRESULT OnComboSelection(Oryx::LNotificationDistributor* sender, Oryx::LNotification* notification);
    Oryx::ORYXRESULT OnIncrement(Oryx::LNotificationDistributor* sender, Oryx::LNotification* notification);
    Oryx::ORYXRESULT OnDecrement(Oryx::LNotificationDistributor* sender, Oryx::LNotification* notification);
    Oryx::ORYXRESULT OnSliderValue(Oryx::LNotificationDistributor* sender, Oryx::LNotification* notification);

    Oryx::RCPtr<Oryx::LNotificationHandler<LBufferSizePanel>> m_handler;
    std::int32_t m_position = 0;
    bool m_stepMode = false;
    std::int32_t m_step = 0;
    std::uint32_t m_minimum = 0;
    std::uint32_t m_maximum = 0;
    std::uint32_t m_positionCount = 1;
    Oryx::RCPtr<Oryx::LComboBox> m_combo;
    Oryx::RCPtr<Oryx::LSlider> m_slider;
    Oryx::RCPtr<Oryx::LButton> m_increment;
    Oryx::RCPtr<Oryx::LButton> m_decrement;
    Oryx::RCPtr<Oryx::LLabel> m_value;
    Oryx::RCPtr<Oryx::LLabel> m_captionStep;
    Oryx::RCPtr<Oryx::LLabel> m_captionDoubling;
    // Set while the panel itself moves its controls: their echoes
    // (selection and value notifications) are not user changes.
    bool m_applying = false;
};
