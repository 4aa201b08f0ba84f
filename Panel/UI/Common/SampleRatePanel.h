#pragma once
// LSampleRatePanel ("ControlPanel.Panel.SampleRate"): picks the sample rate
// from a drop-down list ("comboBoxSampleRate") and/or one radio button per
// fixed rate ("button8000" ... "button192000"); a skin may carry either or
// both. Its parent gives it the device's rate list and current rate and
// turns its "NID_SAMPLE_RATE_CHANGE" (LHolder<double>) into a parameter
// write. Texts the panel writes itself send nothing.
//
// Thread rule: user-interface thread only.
#include "Controls/Panel.h"
#include "ObjectBase/NotificationHandler.h"

#include <array>
#include <cstdint>
#include <vector>

namespace Oryx {
class LButton;
class LComboBox;
} // namespace Oryx

// Sent to the panel's clients with the chosen rate (LHolder<double>).
inline constexpr const char16_t* NID_SAMPLE_RATE_CHANGE = u"NID_SAMPLE_RATE_CHANGE";

class LSampleRatePanel : public Oryx::LPanel {
public:
    // The rates of the eight buttons, in the order of their names.
    static constexpr std::array<double, 8> kButtonRates{8000.0,  22050.0, 44100.0,  48000.0,
                                                        88200.0, 96000.0, 176400.0, 192000.0};

    LSampleRatePanel(const Oryx::RCPtr<Oryx::LControl>& parent, const Oryx::String& name);
    ~LSampleRatePanel() override;

    static Oryx::RCPtr<Oryx::IControlFactoryTarget>& Create(Oryx::RCPtr<Oryx::IControlFactoryTarget>& result,
                                                            const Oryx::RCPtr<Oryx::IControlFactoryTarget>& parent,
                                                            const Oryx::RCPtr<Oryx::LControlDescriptor>& descriptor);

    Oryx::ORYXRESULT Initialize() override;
    void Destroy() override;

    // The device's rates and the index to show. E_INVALIDARG for an empty
    // list or an index outside it, E_NOTIMPL without combo and buttons;
    // 0 when the list or the selection changed, else 1. The combo is
    // disabled while locked or with fewer than two rates; the buttons of
    // rates the device lacks are disabled.
    Oryx::ORYXRESULT SetRates(const std::vector<double>& rates, std::int32_t index, bool locked);
    // The rate the device reports; shown while following the device.
    Oryx::ORYXRESULT SetCurrentRate(double rate);
    // An external clock is in use: the text follows the device's rate
    // (combo-only skins); otherwise it shows the selected list entry.
    void SetExternalClock(bool external);

    const std::vector<double>& GetRates() const noexcept { return m_rates; }
    std::int32_t GetSelectedIndex() const noexcept { return m_selectedIndex; }
    double GetCurrentRate() const noexcept { return m_currentRate; }
    bool IsFollowingDevice() const noexcept { return m_followDevice; }
    bool HasRateButtons() const noexcept;

private:
    Oryx::ORYXRESULT InitializePanel();
    void UpdateButtons(bool locked);
    void ShowComboText(double rate);
    void ShowNotSupported(double rate);
    Oryx::ORYXRESULT OnComboSelection(Oryx::LNotificationDistributor* sender, Oryx::LNotification* notification);
    Oryx::ORYXRESULT OnButtonClick(Oryx::LNotificationDistributor* sender, Oryx::LNotification* notification);

    Oryx::RCPtr<Oryx::LNotificationHandler<LSampleRatePanel>> m_handler;
    Oryx::RCPtr<Oryx::LComboBox> m_combo;
    std::array<Oryx::RCPtr<Oryx::LButton>, 8> m_buttons;
    std::vector<double> m_rates;
    std::int32_t m_selectedIndex = 0;
    double m_currentRate = 0.0;
    bool m_followDevice = true;
    bool m_suppress = false;
};
