/*
 * Lets the user pick a buffer size from a range set by SetRange: a combo box of doubled sizes, or,
 * when the range has a fixed step, a slider with increment and decrement buttons. Every choice is
 * a position, an index into the range, and SizeAtPosition and PositionOfSize convert between
 * positions and sizes. MoveTo stores a position, updates the controls through ApplyPosition and
 * can send NID_BUFFER_SIZE_CHANGE. m_applying is set while the panel changes its own controls, so
 * the combo and slider handlers ignore the notifications this causes. Initialize finds the
 * children, registers the handlers and starts with a single position of size 0.
 */
#include "UI/Common/BufferSizePanel.h"

#include "Controls/Button.h"
#include "Controls/ComboBox.h"
#include "Controls/Label.h"
#include "Controls/Slider.h"
#include "UI/Common/ViewSupport.h"
#include "Utilities/Storage/Exception.h"
#include "Utilities/Storage/Holder.h"

#include <algorithm>
#include <cmath>

using Oryx::LNotification;
using Oryx::LNotificationDistributor;
using Oryx::ORYXRESULT;
using Oryx::RCPtr;
using Oryx::String;
using Oryx::Variant;

namespace {

// Method name passed to the find-child macro and to ORYX_RAISE_FAILED, so any error raised during
// set-up names Initialize.
constexpr const char* kMethod = "Oryx::LBufferSizePanel::Initialize";
constexpr const char* kOwner = "LBufferSizePanel";

// The next size after `size`: the step added, or doubled; never beyond the
// maximum (64-bit, so that it cannot wrap).
std::uint64_t NextSize(std::uint64_t size, bool stepMode, std::int32_t step, std::uint32_t maximum) {
    // In step mode the step is always positive, so the cast keeps its value. The 64-bit sum
    // matters: 3,000,000,000 doubled is 6,000,000,000, beyond 32 bits, and std::min brings it back
    // to the maximum, which SetRange keeps at INT32_MAX or less.
    const std::uint64_t next = stepMode ? size + static_cast<std::uint32_t>(step) : size * 2;
    return std::min<std::uint64_t>(next, maximum);
}

} // namespace

LBufferSizePanel::LBufferSizePanel(const RCPtr<Oryx::LControl>& parent, const String& name) : LPanel(parent, name) {}

LBufferSizePanel::~LBufferSizePanel() {
    // Detaches the handler from this panel if Destroy has not already reset it.
    if (m_handler)
        m_handler->DetachOwner();
}

RCPtr<Oryx::IControlFactoryTarget>& LBufferSizePanel::Create(RCPtr<Oryx::IControlFactoryTarget>& result,
                                                             const RCPtr<Oryx::IControlFactoryTarget>& parent,
                                                             const RCPtr<Oryx::LControlDescriptor>& descriptor) {
    return CreateT<LBufferSizePanel>(result, parent, descriptor);
}

ORYXRESULT LBufferSizePanel::Initialize() {
    const ORYXRESULT status = InitializePanel();
    // A failed InitializePanel becomes S_FALSE, so callers never see a failure code; success codes
    // pass through unchanged.
    return Oryx::Failed(status) ? Oryx::S_FALSE : status;
}

ORYXRESULT LBufferSizePanel::InitializePanel() {
    const ORYXRESULT base = LPanel::Initialize();
    // Stays false if base set-up fails, the handler cannot be ensured, a child is missing or a
    // registration fails; the empty range below is applied in every case.
    bool complete = false;
    if (Oryx::Succeeded(base)) {
        if (ControlPanelViews::EnsureHandler(m_handler, this)) {
            try {
                FindChildren();
                for (const RCPtr<Oryx::LButton>& button : {m_increment, m_decrement}) {
                    button->SetAutoRepeat(true);
                    button->SetRepeatTiming(kRepeatDelay, kRepeatInterval);
                }
                m_slider->SetSquareLaw(true);
                using Panel = LBufferSizePanel;
                const struct {
                    LNotificationDistributor* sender;
                    const char16_t* id;
                    Oryx::LNotificationHandler<Panel>::Method method;
                } registrations[] = {
                    {m_combo.Get(), u"NID_SELECTION_CHANGE", &Panel::OnComboSelection},
                    {m_increment.Get(), u"NID_BUTTON_AUTOREPEAT", &Panel::OnIncrement},
                    {m_decrement.Get(), u"NID_BUTTON_AUTOREPEAT", &Panel::OnDecrement},
                    {m_slider.Get(), u"NID_VALUE_CHANGE", &Panel::OnSliderValue},
                };
                // A failed Register raises a RuntimeError, caught below, so the entries after it
                // stay unregistered.
                for (const auto& entry : registrations) {
                    const ORYXRESULT registered = m_handler->Register(entry.sender, entry.id, entry.method);
                    if (Oryx::Failed(registered))
                        ORYX_RAISE_FAILED(registered, kMethod);
                }
                complete = true;
            } catch (const Oryx::RuntimeError&) {
                // The controls found before the missing one are used.
            }
        }
    }
    // An empty range: one position of size 0 in doubling mode.
    m_stepMode = false;
    m_step = 0;
    m_minimum = 0;
    m_maximum = 0;
    m_positionCount = 1;
    // The controls are set up for one position before that position is applied, so the combo holds
    // its single item "0" before index 0 is selected. Size 0 is sent even when set-up was
    // incomplete.
    SetUpControls(1);
    m_position = 0;
    ApplyPosition(0);
    SendSize(0);
    // When set-up is incomplete the base result is returned, and that may be a success code.
    return complete ? Oryx::S_OK : base;
}

void LBufferSizePanel::FindChildren() {
    CONTROL_PANEL_FIND_CHILD(m_combo, Oryx::LComboBox, u"comboBoxBuffer", kOwner, kMethod);
    CONTROL_PANEL_FIND_CHILD(m_value, Oryx::LLabel, u"labelValue", kOwner, kMethod);
    CONTROL_PANEL_FIND_CHILD(m_captionDoubling, Oryx::LLabel, u"labelBufferSize", kOwner, kMethod);
    CONTROL_PANEL_FIND_CHILD(m_captionStep, Oryx::LLabel, u"labelBufferSizePow2", kOwner, kMethod);
    CONTROL_PANEL_FIND_CHILD(m_increment, Oryx::LButton, u"buttonInc", kOwner, kMethod);
    CONTROL_PANEL_FIND_CHILD(m_decrement, Oryx::LButton, u"buttonDec", kOwner, kMethod);
    CONTROL_PANEL_FIND_CHILD(m_slider, Oryx::LSlider, u"slider", kOwner, kMethod);
}

void LBufferSizePanel::OnCreateComplete() {
    LPanel::OnCreateComplete();
    ShowModeControls();
}

void LBufferSizePanel::Destroy() {
    // The handler is detached before the references are dropped, and the base class is destroyed
    // last.
    if (m_handler)
        m_handler->DetachOwner();
    m_handler.Reset();
    m_combo.Reset();
    m_slider.Reset();
    m_increment.Reset();
    m_decrement.Reset();
    m_value.Reset();
    m_captionStep.Reset();
    m_captionDoubling.Reset();
    LPanel::Destroy();
}

std::uint32_t LBufferSizePanel::SizeAtPosition(std::uint32_t position) const noexcept {
    // Empty or single-size ranges have only position 0, which holds the minimum.
    if (m_minimum >= m_maximum)
        return m_minimum;
    if (m_stepMode) {
        // Example: minimum 64, step 100, maximum 1000: position 3 gives 364; position 10 gives
        // 1064, clamped to 1000.
        const std::uint64_t size = m_minimum + std::uint64_t{position} * static_cast<std::uint32_t>(m_step);
        return static_cast<std::uint32_t>(std::min<std::uint64_t>(size, m_maximum));
    }
    std::uint64_t size = m_minimum;
    // Doubling example: minimum 64, maximum 1000 gives 64, 128, 256, 512 and then 1000, because
    // NextSize clamps the last step to the maximum.
    for (std::uint32_t i = 0; i < position && size < m_maximum; ++i)
        size = NextSize(size, false, 0, m_maximum);
    return static_cast<std::uint32_t>(size);
}

std::uint32_t LBufferSizePanel::PositionOfSize(std::uint32_t size) const noexcept {
    if (m_minimum >= m_maximum || size <= m_minimum)
        return 0;
    if (m_stepMode) {
        const std::uint64_t step = static_cast<std::uint32_t>(m_step);
        // Rounds up, so a size between two positions maps to the higher one: minimum 64, step 100,
        // size 200 gives (136 + 99) / 100 = 2, and the maximum 1000 gives last = 10.
        const std::uint64_t wanted = (std::uint64_t{size} - m_minimum + step - 1) / step;
        const std::uint64_t last = (std::uint64_t{m_maximum} - m_minimum + step - 1) / step;
        return static_cast<std::uint32_t>(std::min(wanted, last));
    }
    std::uint64_t current = m_minimum;
    std::uint32_t count = 0;
    // Counts doublings until the size is reached, rounding up: minimum 64, size 300 passes 128 and
    // 256 and stops at 512, giving 3. This relies on SetRange refusing a doubling range whose
    // minimum is 0, since doubling 0 never grows.
    while (size > current) {
        current = NextSize(current, false, 0, m_maximum);
        ++count;
        if (current >= m_maximum)
            break;
    }
    return count;
}

std::uint32_t LBufferSizePanel::CountPositions() const noexcept {
    if (m_minimum >= m_maximum)
        return 1;
    // The last position is that of the maximum; the step example above has 11 positions.
    return PositionOfSize(m_maximum) + 1;
}

ORYXRESULT LBufferSizePanel::SetRange(const Variant& range) {
    // The current size is read before the range changes, so the nearest position to it is chosen
    // in the new range.
    const std::uint32_t remembered = SizeAtPosition(static_cast<std::uint32_t>(m_position));
    if (range.GetType() != Oryx::VariantType::List || range.GetCount() != 3)
        return Oryx::E_INVALIDARG;
    Variant element;
    std::int64_t values[3] = {0, 0, 0};
    for (std::size_t i = 0; i < 3; ++i) {
        if (range.GetElement(i, element) < 0)
            return Oryx::E_INVALIDARG;
        values[i] = element.ToInt64();
    }
    const std::int64_t minimum = values[0];
    const std::int64_t maximum = values[1];
    const std::int64_t step = values[2];
    // values are minimum, maximum and step, with step -1 meaning doubling mode; every accepted
    // value fits in 32 bits.
    if (step < -1 || minimum > maximum || minimum < 0 || maximum > std::int64_t{INT32_MAX} || step > INT32_MAX)
        return Oryx::E_INVALIDARG;
    // Ranges that would never reach their maximum.
    if (minimum < maximum && (step == 0 || (step == -1 && minimum == 0)))
        return Oryx::E_INVALIDARG;
    const auto min32 = static_cast<std::uint32_t>(minimum);
    const auto max32 = static_cast<std::uint32_t>(maximum);
    // S_FALSE when the range is unchanged: same bounds, and either doubling is asked for and
    // already used, or the step is the same.
    if (min32 == m_minimum && max32 == m_maximum && ((step == -1 && !m_stepMode) || step == m_step))
        return Oryx::S_FALSE;
    m_minimum = min32;
    m_maximum = max32;
    m_stepMode = step != -1;
    m_step = m_stepMode ? static_cast<std::int32_t>(step) : 0;
    // A range with a single size is always shown in doubling mode.
    if (m_minimum >= m_maximum) {
        m_stepMode = false;
        m_step = 0;
    }
    m_positionCount = CountPositions();
    SetUpControls(m_positionCount);
    const std::uint32_t p = PositionOfSize(remembered);
    // Normalised through the size, so the stored position matches what SizeAtPosition and
    // ApplyPosition produce. No size is sent here.
    m_position = static_cast<std::int32_t>(PositionOfSize(SizeAtPosition(p)));
    ApplyPosition(p);
    return Oryx::S_OK;
}

ORYXRESULT LBufferSizePanel::SetSize(std::uint32_t size) {
    const std::uint32_t p = PositionOfSize(size);
    // Already at that position: nothing moves and no size is sent.
    if (static_cast<std::int32_t>(p) == m_position)
        return Oryx::S_FALSE;
    MoveTo(p, true);
    return Oryx::S_OK;
}

void LBufferSizePanel::SetUpControls(std::uint32_t count) {
    // Keeps OnComboSelection and OnSliderValue from treating the item and range changes below as
    // user input.
    m_applying = true;
    if (m_stepMode) {
        if (m_slider) {
            // One page step moves the slider by one position.
            m_slider->SetPageStep(1.0 / count);
            m_slider->SetValueRange(0.0, static_cast<double>(count) - 1.0, 0);
        }
    } else if (m_combo) {
        std::vector<String> items;
        items.reserve(count);
        // Items are the doubled minimum, not clamped to the maximum.
        std::uint64_t size = m_minimum;
        for (std::uint32_t i = 0; i < count; ++i) {
            items.push_back(String::Format(u"%llu", static_cast<unsigned long long>(size)));
            size *= 2;
        }
        ControlPanelViews::SetComboItems(*m_combo, items);
    }
    m_applying = false;
    ShowModeControls();
}

void LBufferSizePanel::ShowModeControls() {
    // The two modes never show together: the combo and its caption for doubling; the slider,
    // buttons, value label and step caption for step mode.
    const bool step = m_stepMode;
    for (const RCPtr<Oryx::LControl>& control :
         {RCPtr<Oryx::LControl>(m_combo.Get()), RCPtr<Oryx::LControl>(m_captionDoubling.Get())}) {
        if (control)
            control->SetVisible(!step);
    }
    for (const RCPtr<Oryx::LControl>& control :
         {RCPtr<Oryx::LControl>(m_slider.Get()), RCPtr<Oryx::LControl>(m_increment.Get()),
          RCPtr<Oryx::LControl>(m_decrement.Get()), RCPtr<Oryx::LControl>(m_value.Get()),
          RCPtr<Oryx::LControl>(m_captionStep.Get())}) {
        if (control)
            control->SetVisible(step);
    }
}

void LBufferSizePanel::ApplyPosition(std::uint32_t position) {
    // A step past the last position shows the last one.
    position = std::min(position, m_positionCount - 1);
    m_applying = true;
    if (m_slider)
        m_slider->SetValue(m_slider->GetNormalizedValue(static_cast<double>(position)));
    if (m_value)
        ControlPanelViews::SetControlText(*m_value, String::Format(u"%u", SizeAtPosition(position)));
    // The combo selection is left alone while the slider thumb is being dragged.
    if (m_combo && !IsSliderDragged())
        m_combo->SetSelectedIndex(static_cast<std::int32_t>(position));
    m_applying = false;
}

void LBufferSizePanel::MoveTo(std::uint32_t position, bool send) {
    const std::uint32_t size = SizeAtPosition(position);
    // Normalises positions past the end: the last position 10 plus one gives size 1000, and
    // PositionOfSize(1000) is 10 again.
    m_position = static_cast<std::int32_t>(PositionOfSize(size));
    ApplyPosition(position);
    if (send)
        SendSize(size);
}

void LBufferSizePanel::SendSize(std::uint32_t size) {
    // The size travels as an LHolder<long> with the notification.
    Send(NID_BUFFER_SIZE_CHANGE, RCPtr<Oryx::LHolder<long>>(new Oryx::LHolder<long>(static_cast<long>(size))));
}

bool LBufferSizePanel::IsSliderDragged() const {
    if (!m_slider || !m_slider->GetThumb())
        return false;
    // The thumb counts as dragged only while its conditions include kLeftDrag.
    return (m_slider->GetThumb()->GetConditions() & Oryx::kLeftDrag) != 0;
}

ORYXRESULT LBufferSizePanel::OnComboSelection(LNotificationDistributor*, LNotification*) {
    if (m_applying || !m_combo)
        return Oryx::kNotificationHandled;
    const std::int32_t index = m_combo->GetSelectedIndex();
    // A negative index means no item is selected, and nothing is moved.
    if (index >= 0)
        MoveTo(static_cast<std::uint32_t>(index), true);
    return Oryx::kNotificationHandled;
}

ORYXRESULT LBufferSizePanel::OnIncrement(LNotificationDistributor*, LNotification*) {
    if (m_stepMode)
        MoveTo(static_cast<std::uint32_t>(m_position) + 1, true);
    return Oryx::kNotificationHandled;
}

ORYXRESULT LBufferSizePanel::OnDecrement(LNotificationDistributor*, LNotification*) {
    // The m_position > 0 test keeps the unsigned subtraction from wrapping below position 0.
    if (m_stepMode && m_position > 0)
        MoveTo(static_cast<std::uint32_t>(m_position) - 1, true);
    return Oryx::kNotificationHandled;
}

ORYXRESULT LBufferSizePanel::OnSliderValue(LNotificationDistributor*, LNotification*) {
    if (m_applying || !m_slider)
        return Oryx::kNotificationHandled;
    // Rounds the scaled value to the nearest position; values below 0 become position 0.
    const double value = std::round(m_slider->GetScaledValue(m_slider->GetValue()));
    const auto position = static_cast<std::uint32_t>(std::max(0.0, value));
    // While the thumb is dragged the display follows, but the size is sent only for changes that
    // arrive without a drag.
    MoveTo(position, !IsSliderDragged());
    return Oryx::kNotificationHandled;
}
