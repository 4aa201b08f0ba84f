/*
 * Shows and edits the device's clock source, sample rate and buffer size, and keeps the latency
 * labels filled. Values arrive through SetParamValueLocal and are routed to the clock combo and
 * the two child panels. A buffer size or clock index that comes before its range or list is held
 * in a pending field and applied once, when that range or list first arrives. User changes come
 * back as notifications from the children and are written through the top-level control's
 * ParamValueChanged. A streaming notification from the application's center locks the rate and
 * clock controls.
 */
#include "UI/Common/DriverStandardPropertiesPanel.h"

#include "Controls/ComboBox.h"
#include "Controls/Label.h"
#include "Controls/ListBox.h"
#include "ObjectBase/Notification.h"
#include "ObjectBase/NotificationCenter.h"
#include "ObjectBase/NotificationCenterManager.h"
#include "UI/Common/BufferSizePanel.h"
#include "UI/Common/SampleRatePanel.h"
#include "UI/Common/ViewSupport.h"
#include "UI/ViewEngine.h"
#include "Utilities/Storage/Exception.h"
#include "Utilities/Storage/Holder.h"

using ControlPanelViews::ToInt32;
using Oryx::LNotification;
using Oryx::LNotificationDistributor;
using Oryx::ORYXRESULT;
using Oryx::RCPtr;
using Oryx::String;
using Oryx::Variant;

namespace {

constexpr const char* kMethod = "Oryx::LDriverStandardPropertiesPanel::Initialize";
constexpr const char* kOwner = "LDriverStandardPropertiesPanel";

// Packs four characters big-endian, first character in the top byte; each goes through uint8_t so
// a character above 0x7F does not sign-extend. Example: FourCC('a','b','c','d') is 0x61626364.
constexpr std::int32_t FourCC(char a, char b, char c, char d) {
    return static_cast<std::int32_t>((std::uint32_t(std::uint8_t(a)) << 24) | (std::uint32_t(std::uint8_t(b)) << 16) |
                                     (std::uint32_t(std::uint8_t(c)) << 8) | std::uint32_t(std::uint8_t(d)));
}

// The string ID of a clock kind; null for a kind the panel does not know.
const char16_t* ClockKindText(std::int32_t kind) {
    switch (kind) {
    case 0:
        return u"CLOCK_SOURCE_INTERNAL";
    case FourCC('s', 'p', 'd', 'f'):
    case FourCC('s', 'p', 'd', 'o'):
        return u"CLOCK_SOURCE_SPDIF";
    case FourCC('w', 'r', 'd', 'c'):
        return u"CLOCK_SOURCE_WORDCLOCK";
    case FourCC('a', 'd', 't', 'o'):
    case FourCC('a', 'd', 't', '9'):
        return u"CLOCK_SOURCE_ADAT";
    case FourCC('a', 's', 'b', 'u'):
        return u"CLOCK_SOURCE_AES";
    default:
        return nullptr;
    }
}

// A failed GetElement, such as an index past the end or a non-list, yields a reset Variant instead
// of an error, so callers can convert without checking.
Variant Element(const Variant& list, std::size_t index) {
    Variant element;
    if (list.GetElement(index, element) < 0)
        element.Reset();
    return element;
}

bool IsList(const Variant& value) {
    return value.GetType() == Oryx::VariantType::List;
}

} // namespace

LDriverStandardPropertiesPanel::LDriverStandardPropertiesPanel(const RCPtr<Oryx::LControl>& parent, const String& name)
    : LPanel(parent, name) {}

// Detaches the handler from this panel in case Destroy was never called.
LDriverStandardPropertiesPanel::~LDriverStandardPropertiesPanel() {
    if (m_handler)
        m_handler->DetachOwner();
}

RCPtr<Oryx::IControlFactoryTarget>& LDriverStandardPropertiesPanel::Create(
    RCPtr<Oryx::IControlFactoryTarget>& result, const RCPtr<Oryx::IControlFactoryTarget>& parent,
    const RCPtr<Oryx::LControlDescriptor>& descriptor) {
    return CreateT<LDriverStandardPropertiesPanel>(result, parent, descriptor);
}

// The real result is kept for GetInitializeStatus, while the caller sees S_FALSE in place of any
// failure code.
ORYXRESULT LDriverStandardPropertiesPanel::Initialize() {
    m_initializeStatus = InitializePanel();
    return Oryx::Failed(m_initializeStatus) ? Oryx::S_FALSE : m_initializeStatus;
}

// A raised RuntimeError from a missing child or a failed registration skips the remaining
// registrations and leaves status as the base result (or E_FAIL); only a full run sets S_OK. The
// latency labels are hidden in every case, even when the base initialization failed.
ORYXRESULT LDriverStandardPropertiesPanel::InitializePanel() {
    ORYXRESULT status = LPanel::Initialize();
    if (Oryx::Succeeded(status)) {
        if (!ControlPanelViews::EnsureHandler(m_handler, this))
            status = Oryx::E_FAIL;
        if (m_handler) {
            try {
                FindChildren();
                using Panel = LDriverStandardPropertiesPanel;
                ORYXRESULT registered = m_handler->Register(m_bufferSizePanel.Get(), NID_BUFFER_SIZE_CHANGE,
                                                            &Panel::OnBufferSizeChange);
                if (Oryx::Failed(registered))
                    ORYX_RAISE_FAILED(registered, kMethod);
                registered = m_handler->Register(m_sampleRatePanel.Get(), NID_SAMPLE_RATE_CHANGE,
                                                 &Panel::OnSampleRateChange);
                if (Oryx::Failed(registered))
                    ORYX_RAISE_FAILED(registered, kMethod);
                registered = m_handler->Register(m_clockSource.Get(), u"NID_SELECTION_CHANGE",
                                                 &Panel::OnClockSourceSelection);
                if (Oryx::Failed(registered))
                    ORYX_RAISE_FAILED(registered, kMethod);
                // Streaming changes come from the application-wide center, not from a child, so
                // this registration needs that center rather than a control.
                const RCPtr<Oryx::LNotificationCenter> center =
                    Oryx::GetNotificationCenterManager()->GetCenter(u"application");
                registered = m_handler->Register(center.Get(), NID_GLOBAL_STREAMING_STATUS_CHANGED,
                                                 &Panel::OnStreamingStatus);
                if (Oryx::Failed(registered))
                    ORYX_RAISE_FAILED(registered, kMethod);
                status = Oryx::S_OK;
            } catch (const Oryx::RuntimeError&) {
                // The children found before the missing one are used.
            }
        }
    }
    // The latencies are kept up to date but not shown.
    for (const RCPtr<Oryx::LLabel>& label : {m_inputLatencyLabel, m_inputLatency, m_outputLatencyLabel,
                                             m_outputLatency, m_roundTripLatencyLabel, m_roundTripLatency}) {
        if (label)
            label->SetVisible(false);
    }
    return status;
}

void LDriverStandardPropertiesPanel::FindChildren() {
    CONTROL_PANEL_FIND_CHILD(m_clockSource, Oryx::LComboBox, u"comboBoxClockSource", kOwner, kMethod);
    CONTROL_PANEL_FIND_CHILD(m_bufferSizePanel, LBufferSizePanel, u"panelBufferSize", kOwner, kMethod);
    CONTROL_PANEL_FIND_CHILD(m_sampleRatePanel, LSampleRatePanel, u"panelSampleRate", kOwner, kMethod);
    CONTROL_PANEL_FIND_CHILD(m_bufferInfo, Oryx::LLabel, u"labelBufferInfo", kOwner, kMethod);
    CONTROL_PANEL_FIND_CHILD(m_clockAbsent, Oryx::LLabel, u"labelClockExternalAbsent", kOwner, kMethod);
    CONTROL_PANEL_FIND_CHILD(m_clockMismatch, Oryx::LLabel, u"labelClockRateMismatch", kOwner, kMethod);
    CONTROL_PANEL_FIND_CHILD(m_inputLatencyLabel, Oryx::LLabel, u"labelInputLatencyLabel", kOwner, kMethod);
    CONTROL_PANEL_FIND_CHILD(m_inputLatency, Oryx::LLabel, u"labelInputLatency", kOwner, kMethod);
    CONTROL_PANEL_FIND_CHILD(m_outputLatencyLabel, Oryx::LLabel, u"labelOutputLatencyLabel", kOwner, kMethod);
    CONTROL_PANEL_FIND_CHILD(m_outputLatency, Oryx::LLabel, u"labelOutputLatency", kOwner, kMethod);
    CONTROL_PANEL_FIND_CHILD(m_roundTripLatencyLabel, Oryx::LLabel, u"labelRoundTripLatencyLabel", kOwner, kMethod);
    CONTROL_PANEL_FIND_CHILD(m_roundTripLatency, Oryx::LLabel, u"labelRoundTripLatency", kOwner, kMethod);
}

// An engine without a clock status gives an empty value, treated as 0, so the "absent" warning is
// shown until a real status arrives.
void LDriverStandardPropertiesPanel::OnCreateComplete() {
    LPanel::OnCreateComplete();
    Variant status;
    GetViewEngine().GetParamValue(PARAM_CLOCK_STATUS, status);
    ShowClockStatus(status.IsEmpty() ? 0 : ToInt32(status));
    if (m_bufferInfo)
        m_bufferInfo->SetVisible(true);
}

// Releases every child reference before the base Destroy so the panel no longer reaches controls
// that are being torn down.
void LDriverStandardPropertiesPanel::Destroy() {
    if (m_handler)
        m_handler->DetachOwner();
    m_handler.Reset();
    m_clockSource.Reset();
    m_bufferInfo.Reset();
    m_clockAbsent.Reset();
    m_clockMismatch.Reset();
    m_inputLatencyLabel.Reset();
    m_inputLatency.Reset();
    m_outputLatencyLabel.Reset();
    m_outputLatency.Reset();
    m_roundTripLatencyLabel.Reset();
    m_roundTripLatency.Reset();
    m_sampleRatePanel.Reset();
    m_bufferSizePanel.Reset();
    LPanel::Destroy();
}

// The difference is taken in 64 bits so a paramID far from the first ID cannot overflow the
// subtraction.
ORYXRESULT LDriverStandardPropertiesPanel::SetParamValueLocal(std::int32_t paramID, const Variant& value) {
    const std::int64_t d = std::int64_t{paramID} - GetFirstParamID();
    switch (d) {
    case PARAM_BUFFER_SIZE_RANGE - kDriverStandardPropertiesParamOffset: {
        // A rejected range is ignored and does not mark the range known, so a held size waits for
        // a valid one.
        if (!m_bufferSizePanel || Oryx::Failed(m_bufferSizePanel->SetRange(value)))
            return Oryx::S_OK;
        // The held size is applied only when the first valid range arrives. SetSize sends
        // NID_BUFFER_SIZE_CHANGE when the position moves, which OnBufferSizeChange writes back.
        // Example: doubling range 64 to 2048 and held size 100 show position 128, and 128 is
        // written.
        if (!m_bufferRangeKnown && m_pendingBufferSize > 0)
            m_bufferSizePanel->SetSize(static_cast<std::uint32_t>(m_pendingBufferSize));
        m_bufferRangeKnown = true;
        return Oryx::S_OK;
    }
    // Before any range the size is only stored; a size of 0 or below is never applied later.
    case PARAM_BUFFER_SIZE - kDriverStandardPropertiesParamOffset:
        if (m_bufferRangeKnown && m_bufferSizePanel)
            m_bufferSizePanel->SetSize(static_cast<std::uint32_t>(ToInt32(value)));
        else
            m_pendingBufferSize = ToInt32(value);
        UpdateLatencies();
        return Oryx::S_OK;
    // Layout: element 0 the selected index, element 1 the locked index, elements 2 on the rates.
    // Example: [1, 0, 44100, 48000] gives rates {44100, 48000} and locked index 0.
    case PARAM_SAMPLE_RATE_LIST - kDriverStandardPropertiesParamOffset: {
        const std::size_t count = IsList(value) ? value.GetCount() : 0;
        std::vector<double> rates;
        for (std::size_t i = 2; i < count; ++i)
            rates.push_back(Element(value, i).ToDouble());
        const std::int32_t selected = ToInt32(Element(value, 0));
        const std::int32_t lockedIndex = ToInt32(Element(value, 1));
        if (m_sampleRatePanel) {
            // A negative locked index turns into a huge unsigned value and fails this test, so the
            // list is shown unlocked at the selected index.
            if (static_cast<std::uint32_t>(lockedIndex) < rates.size())
                m_sampleRatePanel->SetRates(rates, lockedIndex, true);
            else
                m_sampleRatePanel->SetRates(rates, selected, false);
        }
        return Oryx::S_OK;
    }
    case PARAM_SAMPLE_RATE - kDriverStandardPropertiesParamOffset: {
        const double rate = value.ToDouble();
        if (m_sampleRatePanel)
            m_sampleRatePanel->SetCurrentRate(rate);
        UpdateLatencies();
        // Clients of this panel learn the rate only after the child panel and the latencies have
        // been updated.
        Send(NID_SAMPLE_RATE_CHANGED, RCPtr<Oryx::LHolder<double>>(new Oryx::LHolder<double>(rate)));
        return Oryx::S_OK;
    }
    case PARAM_CLOCK_SOURCE - kDriverStandardPropertiesParamOffset:
        // Before the list arrives the index is held; the initial kNoPendingClockIndex never falls
        // inside a list of up to 20 items, so nothing is selected from it.
        if (m_clockListKnown)
            SelectClockSource(ToInt32(value));
        else
            m_pendingClockIndex = ToInt32(value);
        return Oryx::S_OK;
    case PARAM_CLOCK_STATUS - kDriverStandardPropertiesParamOffset:
        ShowClockStatus(ToInt32(value));
        return Oryx::S_OK;
    case PARAM_CLOCK_SOURCE_LIST - kDriverStandardPropertiesParamOffset: {
        // Captured before filling, so the held index is applied only on the first successful list.
        const bool wasKnown = m_clockListKnown;
        // On a kind without a text the list is still stored and the combo filled, but the list
        // stays unknown, so the held index waits for a later list.
        if (Oryx::Failed(FillClockSources(value)))
            return Oryx::S_OK;
        if (!wasKnown && m_clockSource && m_pendingClockIndex >= 0 && m_clockSource->GetListBox() != nullptr &&
            m_pendingClockIndex < m_clockSource->GetListBox()->GetItemCount())
            SelectClockSource(m_pendingClockIndex);
        m_clockListKnown = true;
        return Oryx::S_OK;
    }
    default:
        // Only the parameters named above belong to this panel; any other ID raises a LogicError
        // rather than being ignored.
        ORYX_RAISE(Oryx::LogicError, "", "Oryx::LDriverStandardPropertiesPanel::SetParamValueLocal");
    }
}

// 0 shows only the "absent" warning, 2 only the "mismatch" warning, 1 hides both.
void LDriverStandardPropertiesPanel::ShowClockStatus(std::int32_t status) {
    if (status < 0 || status > 2)
        return;
    if (m_clockAbsent)
        m_clockAbsent->SetVisible(status == 0);
    if (m_clockMismatch)
        m_clockMismatch->SetVisible(status == 2);
}

void LDriverStandardPropertiesPanel::SelectClockSource(std::int32_t index) {
    // An index that names no source of the list shows nothing and leaves
    // the rate panel as it is.
    if (index < 0 || static_cast<std::size_t>(index) >= m_clockSources.size())
        return;
    if (m_clockSource)
        m_clockSource->SetSelectedIndex(index);
    if (!m_sampleRatePanel)
        return;
    // Index 0 is the first entry, the internal clock of the shipped device;
    // any other is an external clock, which sets the rate itself.
    const bool external = index > 0;
    m_sampleRatePanel->SetExternalClock(external);
    m_sampleRatePanel->SetEnabled(!external);
}

ORYXRESULT LDriverStandardPropertiesPanel::FillClockSources(const Variant& list) {
    // A value that is not a list counts as an empty list, which clears the sources and empties the
    // combo.
    const std::size_t count = IsList(list) ? list.GetCount() : 0;
    m_clockSources.clear();
    for (std::size_t i = 0; i < count; ++i) {
        const Variant entry = Element(list, i);
        DeviceValue::ClockSourceID source;
        source.index = static_cast<std::int32_t>(i);
        // Each entry is itself a list of kind and identifier; a missing element yields a reset
        // Variant.
        source.kind = ToInt32(Element(entry, 0));
        source.identifier = ToInt32(Element(entry, 1));
        m_clockSources.push_back(source);
    }
    // Items up to an unknown kind get their texts; the rest stay empty.
    std::vector<String> items(count);
    ORYXRESULT status = Oryx::S_OK;
    for (const DeviceValue::ClockSourceID& source : m_clockSources) {
        const char16_t* id = ClockKindText(source.kind);
        if (id == nullptr) {
            status = Oryx::E_FAIL;
            break;
        }
        items[static_cast<std::size_t>(source.index)] = ControlPanelViews::ApplicationText(id);
    }
    if (m_clockSource)
        ControlPanelViews::SetComboItems(*m_clockSource, items);
    return status;
}

// The engine's latency list gives input at 0 and output at 1; anything else shows 0. The round
// trip is their sum, e.g. 128 and 160 show 288.
void LDriverStandardPropertiesPanel::UpdateLatencies() {
    Variant latencies;
    GetViewEngine().GetParamValue(PARAM_LATENCIES, latencies);
    const bool isList = IsList(latencies);
    const double input = isList ? Element(latencies, 0).ToDouble() : 0.0;
    const double output = isList ? Element(latencies, 1).ToDouble() : 0.0;
    if (m_inputLatency)
        ControlPanelViews::SetControlText(*m_inputLatency, ControlPanelViews::FormatWhole(input));
    if (m_outputLatency)
        ControlPanelViews::SetControlText(*m_outputLatency, ControlPanelViews::FormatWhole(output));
    if (m_roundTripLatency)
        ControlPanelViews::SetControlText(*m_roundTripLatency, ControlPanelViews::FormatWhole(input + output));
}

// Offsets are relative to the root's first parameter ID; when the top-level control is not an
// IRootModule the value is dropped.
void LDriverStandardPropertiesPanel::SendToMainControl(std::int32_t offset, const Variant& value) {
    auto* root = dynamic_cast<IRootModule*>(GetTopLevelControl());
    if (root != nullptr)
        root->ParamValueChanged(root->GetFirstParamID() + offset, value);
}

// A notification without an LHolder<long> parameter is ignored but still reported as handled.
ORYXRESULT LDriverStandardPropertiesPanel::OnBufferSizeChange(LNotificationDistributor*, LNotification* notification) {
    const auto* size = notification != nullptr ? notification->GetParamAs<Oryx::LHolder<long>>() : nullptr;
    if (size != nullptr) {
        Variant value;
        // The size is narrowed from long to 32 bits for the parameter.
        value.SetInt32(static_cast<std::int32_t>(size->GetValue()));
        SendToMainControl(PARAM_BUFFER_SIZE, value);
    }
    return Oryx::kNotificationHandled;
}

ORYXRESULT LDriverStandardPropertiesPanel::OnSampleRateChange(LNotificationDistributor*, LNotification* notification) {
    const auto* rate = notification != nullptr ? notification->GetParamAs<Oryx::LHolder<double>>() : nullptr;
    if (rate != nullptr) {
        Variant value;
        value.SetDouble(rate->GetValue());
        SendToMainControl(PARAM_SAMPLE_RATE, value);
    }
    return Oryx::kNotificationHandled;
}

ORYXRESULT LDriverStandardPropertiesPanel::OnClockSourceSelection(LNotificationDistributor*, LNotification*) {
    if (m_clockSource) {
        Variant value;
        // Writes the combo's current index, whatever caused the selection.
        value.SetInt32(m_clockSource->GetSelectedIndex());
        SendToMainControl(PARAM_CLOCK_SOURCE, value);
    }
    return Oryx::kNotificationHandled;
}

ORYXRESULT LDriverStandardPropertiesPanel::OnStreamingStatus(LNotificationDistributor*, LNotification* notification) {
    const auto* streaming = notification != nullptr ? notification->GetParamAs<Oryx::LHolder<bool>>() : nullptr;
    // A missing or non-bool parameter counts as streaming off and enables the controls.
    const bool on = streaming != nullptr && streaming->GetValue();
    if (m_sampleRatePanel)
        m_sampleRatePanel->SetEnabled(!on);
    if (m_clockSource)
        m_clockSource->SetEnabled(!on);
    return Oryx::kNotificationHandled;
}
