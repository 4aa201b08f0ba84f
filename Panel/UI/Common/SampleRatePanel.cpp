/*
 * Shows the device's sample rates in a combo box, in radio buttons tied to fixed rates, or in
 * both. The parent feeds it through SetRates, SetCurrentRate and SetExternalClock; a combo pick or
 * button click sends NID_SAMPLE_RATE_CHANGE with the chosen rate. m_suppress, set through
 * FlagScope while the panel changes the combo itself, keeps those echoes from being sent as user
 * choices. With neither combo nor buttons, the setters return E_NOTIMPL.
 */
#include "UI/Common/SampleRatePanel.h"

#include "Controls/Button.h"
#include "Controls/ComboBox.h"
#include "UI/Common/ViewSupport.h"
#include "Utilities/Storage/Exception.h"
#include "Utilities/Storage/Holder.h"

using Oryx::LNotification;
using Oryx::LNotificationDistributor;
using Oryx::ORYXRESULT;
using Oryx::RCPtr;
using Oryx::String;

namespace {

constexpr const char* kMethod = "Oryx::LSampleRatePanel::Initialize";
constexpr const char16_t* kButtonNames[] = {u"button8000",  u"button22050", u"button44100",  u"button48000",
                                            u"button88200", u"button96000", u"button176400", u"button192000"};

// Temporarily sets a flag.
class FlagScope {
public:
    // Saves the previous value and restores it rather than clearing it, so nested scopes, as with
    // ShowComboText inside SetRates, leave the flag set until the outer one ends.
    explicit FlagScope(bool& flag) noexcept : m_flag(flag), m_before(flag) { m_flag = true; }
    ~FlagScope() { m_flag = m_before; }
    FlagScope(const FlagScope&) = delete;
    FlagScope& operator=(const FlagScope&) = delete;

private:
    bool& m_flag;
    bool m_before;
};

} // namespace

LSampleRatePanel::LSampleRatePanel(const RCPtr<Oryx::LControl>& parent, const String& name) : LPanel(parent, name) {}

LSampleRatePanel::~LSampleRatePanel() {
    if (m_handler)
        m_handler->DetachOwner();
}

RCPtr<Oryx::IControlFactoryTarget>& LSampleRatePanel::Create(RCPtr<Oryx::IControlFactoryTarget>& result,
                                                             const RCPtr<Oryx::IControlFactoryTarget>& parent,
                                                             const RCPtr<Oryx::LControlDescriptor>& descriptor) {
    return CreateT<LSampleRatePanel>(result, parent, descriptor);
}

ORYXRESULT LSampleRatePanel::Initialize() {
    const ORYXRESULT status = InitializePanel();
    return Oryx::Failed(status) ? Oryx::S_FALSE : status;
}

// When no handler can be made the base result is returned and no children are looked up, so the
// panel has no controls and the setters return E_NOTIMPL. Missing children are skipped; only a
// failed registration raises.
ORYXRESULT LSampleRatePanel::InitializePanel() {
    const ORYXRESULT status = LPanel::Initialize();
    if (Oryx::Failed(status))
        return status;
    if (!ControlPanelViews::EnsureHandler(m_handler, this))
        return status;
    m_combo = ControlPanelViews::FindChildAs<Oryx::LComboBox>(*this, u"comboBoxSampleRate");
    if (m_combo) {
        const ORYXRESULT registered =
            m_handler->Register(m_combo.Get(), u"NID_SELECTION_CHANGE", &LSampleRatePanel::OnComboSelection);
        if (Oryx::Failed(registered))
            ORYX_RAISE_FAILED(registered, kMethod);
    }
    for (std::size_t i = 0; i < m_buttons.size(); ++i) {
        // Button i is paired with kButtonNames[i] here and with kButtonRates[i] in UpdateButtons
        // and OnButtonClick, so the three must share one order.
        m_buttons[i] = ControlPanelViews::FindChildAs<Oryx::LButton>(*this, kButtonNames[i]);
        if (!m_buttons[i])
            continue;
        m_buttons[i]->SetRadio(true);
        const ORYXRESULT registered =
            m_handler->Register(m_buttons[i].Get(), u"NID_LEFT_CLICK", &LSampleRatePanel::OnButtonClick);
        if (Oryx::Failed(registered))
            ORYX_RAISE_FAILED(registered, kMethod);
    }
    return status;
}

void LSampleRatePanel::Destroy() {
    if (m_handler)
        m_handler->DetachOwner();
    m_handler.Reset();
    m_combo.Reset();
    for (RCPtr<Oryx::LButton>& button : m_buttons)
        button.Reset();
    LPanel::Destroy();
}

bool LSampleRatePanel::HasRateButtons() const noexcept {
    for (const RCPtr<Oryx::LButton>& button : m_buttons) {
        if (button)
            return true;
    }
    return false;
}

ORYXRESULT LSampleRatePanel::SetRates(const std::vector<double>& rates, std::int32_t index, bool locked) {
    // A negative index becomes a huge unsigned value and is rejected like one past the end, e.g.
    // -1 with two rates.
    if (rates.empty() || static_cast<std::uint32_t>(index) >= rates.size())
        return Oryx::E_INVALIDARG;
    if (!m_combo && !HasRateButtons())
        return Oryx::E_NOTIMPL;
    const bool listChanged = rates != m_rates;
    m_rates = rates;
    // A new list counts as a new selection even at the same index, so the combo is reselected
    // after its items are replaced.
    const bool selectionChanged = index != m_selectedIndex || listChanged;
    m_selectedIndex = index;
    // While following an external clock, the rate reported by the device is kept; only the first
    // list (rate still 0) sets it from the list.
    if (!m_followDevice || m_currentRate == 0.0)
        m_currentRate = m_rates[static_cast<std::size_t>(index)];
    if (m_combo) {
        FlagScope suppress(m_suppress);
        if (listChanged) {
            std::vector<String> items;
            items.reserve(m_rates.size());
            for (const double rate : m_rates)
                items.push_back(ControlPanelViews::FormatWhole(rate));
            ControlPanelViews::SetComboItems(*m_combo, items);
        }
        if (selectionChanged) {
            m_combo->SetSelectedIndex(index);
            ShowComboText(m_currentRate);
        }
        // A locked list, or one with fewer than two rates, leaves nothing to choose, so the combo
        // is disabled.
        m_combo->SetEnabled(!locked && m_rates.size() >= 2);
    }
    if (HasRateButtons())
        UpdateButtons(locked);
    return listChanged || selectionChanged ? Oryx::S_OK : Oryx::S_FALSE;
}

ORYXRESULT LSampleRatePanel::SetCurrentRate(double rate) {
    m_currentRate = rate;
    if (!m_combo && !HasRateButtons())
        return Oryx::E_NOTIMPL;
    // The combo text shows the reported rate only while following the device; otherwise it keeps
    // the selected entry.
    if (m_followDevice && !m_rates.empty())
        ShowComboText(rate);
    return Oryx::S_OK;
}

void LSampleRatePanel::SetExternalClock(bool external) {
    // Following the device is possible only without rate buttons; otherwise the selected entry is
    // shown again as the current rate.
    if (external && !HasRateButtons()) {
        m_followDevice = true;
        return;
    }
    m_followDevice = false;
    if (m_selectedIndex >= 0 && static_cast<std::size_t>(m_selectedIndex) < m_rates.size()) {
        m_currentRate = m_rates[static_cast<std::size_t>(m_selectedIndex)];
        ShowComboText(m_currentRate);
    }
}

void LSampleRatePanel::ShowComboText(double rate) {
    if (!m_combo)
        return;
    FlagScope suppress(m_suppress);
    ControlPanelViews::SetControlText(*m_combo, ControlPanelViews::FormatWhole(rate));
}

void LSampleRatePanel::UpdateButtons(bool locked) {
    if (!HasRateButtons())
        return;
    for (const RCPtr<Oryx::LButton>& button : m_buttons) {
        // All buttons start disabled so rates missing from the list stay unavailable; when locked,
        // only the selected rate's button is enabled again.
        if (button)
            button->SetEnabled(false);
    }
    for (std::size_t i = 0; i < m_rates.size(); ++i) {
        const double rate = m_rates[i];
        std::size_t slot = kButtonRates.size();
        for (std::size_t b = 0; b < kButtonRates.size(); ++b) {
            // Rates are matched exactly as doubles; the last matching slot wins.
            if (kButtonRates[b] == rate)
                slot = b;
        }
        if (slot == kButtonRates.size())
            continue; // not one of the eight: nothing to say about it
        const RCPtr<Oryx::LButton>& button = m_buttons[slot];
        if (!button) {
            // A rate with a slot but no button raises an error box on each call of UpdateButtons.
            ShowNotSupported(rate);
            continue;
        }
        const bool selected = static_cast<std::int32_t>(i) == m_selectedIndex;
        if (!locked || selected)
            button->SetEnabled(true);
        if (selected) {
            button->SetValue(1.0);
            if (ContainsFocus())
                button->SetFocus();
        }
    }
}

void LSampleRatePanel::ShowNotSupported(double rate) {
    const String text = ControlPanelViews::ApplicationText(u"SAMPLE_RATE_NOT_SUPPORTED_MESSAGE_SEGMENT_1") + u" " +
                        String::Format(u"%lf", rate) + u" " +
                        ControlPanelViews::ApplicationText(u"SAMPLE_RATE_NOT_SUPPORTED_MESSAGE_SEGMENT_2");
    ControlPanelViews::ShowErrorBox(ControlPanelViews::ApplicationText(u"PANEL_ERROR_CAPTION"), text);
}

ORYXRESULT LSampleRatePanel::OnComboSelection(LNotificationDistributor*, LNotification*) {
    // Changes made by the panel itself arrive with m_suppress set and are not sent as choices.
    if (m_suppress || !m_combo)
        return Oryx::kNotificationHandled;
    const std::int32_t index = m_combo->GetSelectedIndex();
    if (index >= 0 && static_cast<std::size_t>(index) < m_rates.size())
        Send(NID_SAMPLE_RATE_CHANGE,
             RCPtr<Oryx::LHolder<double>>(new Oryx::LHolder<double>(m_rates[static_cast<std::size_t>(index)])));
    return Oryx::kNotificationHandled;
}

ORYXRESULT LSampleRatePanel::OnButtonClick(LNotificationDistributor* sender, LNotification*) {
    for (std::size_t i = 0; i < m_buttons.size(); ++i) {
        // The clicked button is found by comparing the sender; a click sends its rate even when
        // that rate is already selected.
        if (m_buttons[i] && sender == static_cast<LNotificationDistributor*>(m_buttons[i].Get())) {
            Send(NID_SAMPLE_RATE_CHANGE, RCPtr<Oryx::LHolder<double>>(new Oryx::LHolder<double>(kButtonRates[i])));
            break;
        }
    }
    return Oryx::kNotificationHandled;
}
