#pragma once
// LDriverStandardPropertiesPanel ("ControlPanel.Panel.DriverStandardProperties"):
// the clock source, the clock warnings, the sample rate and buffer size
// panels and the latencies. In the view-side module tree it owns
// parameters 2 to 8 and shows them (SetParamValueLocal); values may come in
// any order: a buffer size or clock index that arrives before its list is
// held and applied when the list arrives. The user's changes in it and its
// two child panels go to the main control's ParamValueChanged.
//
// Thread rule: user-interface thread only.
#include "Controls/Panel.h"
#include "Engine/ModuleInterfaces.h"
#include "ObjectBase/NotificationHandler.h"

#include <cstdint>
#include <vector>

namespace Oryx {
class LComboBox;
class LLabel;
} // namespace Oryx

class LBufferSizePanel;
class LSampleRatePanel;

// Sent to the panel's clients with the new sample rate (LHolder<double>).
inline constexpr const char16_t* NID_SAMPLE_RATE_CHANGED = u"NID_SAMPLE_RATE_CHANGED";
// From the application's center: streaming started or stopped (LHolder<bool>).
inline constexpr const char16_t* NID_GLOBAL_STREAMING_STATUS_CHANGED = u"NID_GLOBAL_STREAMING_STATUS_CHANGED";

namespace DeviceValue {
// One entry of the clock source list.
struct ClockSourceID {
    std::int32_t index = 0;
    std::int32_t kind = 0;       // four-character code; 0 the internal clock
    std::int32_t identifier = 0; // as supplied; not used further
};
} // namespace DeviceValue

class LDriverStandardPropertiesPanel : public Oryx::LPanel, public IDriverStandardProperties {
public:
    // The clock index held before any list arrived: names no entry of a
    // list of up to 20 sources.
    static constexpr std::int32_t kNoPendingClockIndex = 20;

    LDriverStandardPropertiesPanel(const Oryx::RCPtr<Oryx::LControl>& parent, const Oryx::String& name);
    ~LDriverStandardPropertiesPanel() override;

    static Oryx::RCPtr<Oryx::IControlFactoryTarget>& Create(Oryx::RCPtr<Oryx::IControlFactoryTarget>& result,
                                                            const Oryx::RCPtr<Oryx::IControlFactoryTarget>& parent,
                                                            const Oryx::RCPtr<Oryx::LControlDescriptor>& descriptor);

    Oryx::ORYXRESULT Initialize() override;
    Oryx::ORYXRESULT GetInitializeStatus() const noexcept { return m_initializeStatus; }
    // Shows the clock status the engine has and the buffer info label.
    void OnCreateComplete() override;
    void Destroy() override;

    // Parameters 2 to 8 (relative to the device); others are a logic error.
    Oryx::ORYXRESULT SetParamValueLocal(std::int32_t paramID, const Oryx::Variant& value) override;

    // For tests and the window: what is held before the lists arrive.
    std::int32_t GetPendingBufferSize() const noexcept { return m_pendingBufferSize; }
    bool IsBufferRangeKnown() const noexcept { return m_bufferRangeKnown; }
    std::int32_t GetPendingClockIndex() const noexcept { return m_pendingClockIndex; }
    bool IsClockListKnown() const noexcept { return m_clockListKnown; }
    const std::vector<DeviceValue::ClockSourceID>& GetClockSources() const noexcept { return m_clockSources; }

    // The clock status warnings: 0 absent, 1 good, 2 rate mismatch; other
    // values change nothing.
    void ShowClockStatus(std::int32_t status);

private:
    Oryx::ORYXRESULT InitializePanel();
    void FindChildren();
    void SelectClockSource(std::int32_t index);
    Oryx::ORYXRESULT FillClockSources(const Oryx::Variant& list);
    void UpdateLatencies();
    void SendToMainControl(std::int32_t offset, const Oryx::Variant& value);

    Oryx::ORYXRESULT OnBufferSizeChange(Oryx::LNotificationDistributor* sender, Oryx::LNotification* notification);
    Oryx::ORYXRESULT OnSampleRateChange(Oryx::LNotificationDistributor* sender, Oryx::LNotification* notification);
    Oryx::ORYXRESULT OnClockSourceSelection(Oryx::LNotificationDistributor* sender, Oryx::LNotification* notification);
    Oryx::ORYXRESULT OnStreamingStatus(Oryx::LNotificationDistributor* sender, Oryx::LNotification* notification);

    Oryx::RCPtr<Oryx::LNotificationHandler<LDriverStandardPropertiesPanel>> m_handler;
    Oryx::RCPtr<Oryx::LComboBox> m_clockSource;
    Oryx::RCPtr<Oryx::LLabel> m_bufferInfo;
    Oryx::RCPtr<Oryx::LLabel> m_clockAbsent;
    Oryx::RCPtr<Oryx::LLabel> m_clockMismatch;
    Oryx::RCPtr<Oryx::LLabel> m_inputLatencyLabel;
    Oryx::RCPtr<Oryx::LLabel> m_inputLatency;
    Oryx::RCPtr<Oryx::LLabel> m_outputLatencyLabel;
    Oryx::RCPtr<Oryx::LLabel> m_outputLatency;
    Oryx::RCPtr<Oryx::LLabel> m_roundTripLatencyLabel;
    Oryx::RCPtr<Oryx::LLabel> m_roundTripLatency;
    Oryx::RCPtr<LSampleRatePanel> m_sampleRatePanel;
    Oryx::RCPtr<LBufferSizePanel> m_bufferSizePanel;
    std::int32_t m_pendingBufferSize = 0;
    bool m_bufferRangeKnown = false;
    std::int32_t m_pendingClockIndex = kNoPendingClockIndex;
    bool m_clockListKnown = false;
    std::vector<DeviceValue::ClockSourceID> m_clockSources;
    Oryx::ORYXRESULT m_initializeStatus = Oryx::S_OK;
};
