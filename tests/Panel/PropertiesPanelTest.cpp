// The driver standard properties panel and the sample rate panel: values in
// any order, pending sizes and clock indexes, the clock list and warnings,
// locked and unlocked rate lists, and rate buttons from a test skin.
#include "PanelViewsTestSupport.h"

namespace views_test {
namespace {

using PropertiesPanelTest = ViewsFixture;

// Paths from the shipped main control down to the three combo boxes these tests inspect.
const char16_t* kClockCombo = u"viewDevice/panelDriverStandardProperties/comboBoxClockSource";
const char16_t* kRateCombo = u"viewDevice/panelDriverStandardProperties/panelSampleRate/comboBoxSampleRate";
const char16_t* kBufferCombo = u"viewDevice/panelDriverStandardProperties/panelBufferSize/comboBoxBuffer";

// A buffer size that arrives before its range is held as pending. Once the range {64, 2048, -1}
// arrives, it is shown at index 2, which is 256 if the positions double from 64: 64, 128, 256.
TEST_F(PropertiesPanelTest, BufferSizeBeforeTheRangeIsShownWhenTheRangeArrives) {
    CreateShipped();
    Apply(3, Int32(256));
    EXPECT_EQ(Properties()->GetPendingBufferSize(), 256);
    // With no range yet, the panel has a single position.
    EXPECT_EQ(BufferPanel()->GetPositionCount(), 1u); // nothing to show yet
    Apply(2, List({Int32(64), Int32(2048), Int32(-1)}));
    EXPECT_TRUE(Properties()->IsBufferRangeKnown());
    EXPECT_EQ(Get<LComboBox>(kBufferCombo)->GetSelectedIndex(), 2);
    EXPECT_EQ(Text(kBufferCombo), "256");
    // Later sizes apply at once.
    Apply(3, Int32(1024));
    EXPECT_EQ(Text(kBufferCombo), "1024");
}

// The range's third element -2 is refused: the range stays unknown and the pending 256 survives
// until a valid range arrives.
TEST_F(PropertiesPanelTest, ARejectedRangeLeavesTheSizePending) {
    CreateShipped();
    Apply(3, Int32(256));
    Apply(2, List({Int32(64), Int32(2048), Int32(-2)}));
    EXPECT_FALSE(Properties()->IsBufferRangeKnown());
    EXPECT_EQ(Properties()->GetPendingBufferSize(), 256);
    Apply(2, List({Int32(64), Int32(2048), Int32(-1)}));
    EXPECT_EQ(Text(kBufferCombo), "256");
}

// The clock index 1 arrives before the clock list, so it waits as pending. Each clock entry is a
// pair whose first element the test pairs with a name: kind 0 gives "Internal".
TEST_F(PropertiesPanelTest, ClockIndexBeforeTheListSelectsWhenTheListArrives) {
    CreateShipped();
    Apply(4, List({Int32(0), Int32(9), Double(44100.0), Double(48000.0)}));
    Apply(6, Int32(1));
    EXPECT_EQ(Properties()->GetPendingClockIndex(), 1);
    // Once the list is known, the pending index selects the second entry.
    Apply(8, List({List({Int32(0), Int32(0)}), List({Int32(FourCC("adt9")), Int32(3)})}));
    const RCPtr<LComboBox> clock = Get<LComboBox>(kClockCombo);
    EXPECT_EQ(Items(*clock), (std::vector<std::string>{"Internal", "ADAT"}));
    EXPECT_EQ(clock->GetSelectedIndex(), 1);
    EXPECT_EQ(Narrow(clock->GetLabel()), "ADAT");
    // An external clock: the rate panel is disabled and follows the device.
    EXPECT_FALSE(RatePanel()->IsEnabled());
    EXPECT_TRUE(RatePanel()->IsFollowingDevice());
    // While following the device, a rate from the engine shows as the combo's text.
    Apply(5, Double(48000.0));
    EXPECT_EQ(Text(kRateCombo), "48000");
    // Back to the internal clock.
    Apply(6, Int32(0));
    EXPECT_TRUE(RatePanel()->IsEnabled());
    EXPECT_FALSE(RatePanel()->IsFollowingDevice());
    // No engine value pushed in is ever echoed back as a write.
    EXPECT_TRUE(engine.writes.empty());
}

// The panel starts with a pending clock index of 20, and the four-entry list that follows does not
// apply it, so nothing is selected.
TEST_F(PropertiesPanelTest, ThePendingIndexTwentyIsNeverApplied) {
    CreateShipped();
    EXPECT_EQ(Properties()->GetPendingClockIndex(), 20);
    Apply(8, List({List({Int32(0), Int32(0)}), List({Int32(FourCC("wrdc")), Int32(1)}),
                   List({Int32(FourCC("asbu")), Int32(2)}), List({Int32(FourCC("spdo")), Int32(4)})}));
    const RCPtr<LComboBox> clock = Get<LComboBox>(kClockCombo);
    EXPECT_EQ(Items(*clock), (std::vector<std::string>{"Internal", "Word Clock", "AES", "S/PDIF Coax"}));
    EXPECT_EQ(clock->GetSelectedIndex(), -1);
    EXPECT_TRUE(Properties()->IsClockListKnown());
    // An index outside the known list selects nothing and keeps the rate
    // panel enabled.
    Apply(6, Int32(7));
    Apply(6, Int32(-1));
    EXPECT_EQ(clock->GetSelectedIndex(), -1);
    EXPECT_TRUE(RatePanel()->IsEnabled());
    EXPECT_TRUE(engine.writes.empty());
}

// An unrecognised kind blanks its own entry and every later one. The list is marked unknown, and
// the pending index 0 is not applied.
TEST_F(PropertiesPanelTest, UnknownClockKindStopsTheListAndKeepsItUnknown) {
    CreateShipped();
    Apply(6, Int32(0));
    Apply(8, List({List({Int32(0), Int32(0)}), List({Int32(FourCC("xxxx")), Int32(1)}),
                   List({Int32(FourCC("adto")), Int32(2)})}));
    const RCPtr<LComboBox> clock = Get<LComboBox>(kClockCombo);
    EXPECT_EQ(Items(*clock), (std::vector<std::string>{"Internal", "", ""}));
    EXPECT_FALSE(Properties()->IsClockListKnown());
    EXPECT_EQ(clock->GetSelectedIndex(), -1); // the pending index was not applied
    // Not a list, or an empty one: no entries, no crash.
    Apply(8, Int32(5));
    EXPECT_TRUE(Items(*clock).empty());
    Apply(8, List({}));
    EXPECT_TRUE(Items(*clock).empty());
    EXPECT_TRUE(Properties()->IsClockListKnown());
}

TEST_F(PropertiesPanelTest, ClockStatusShowsTheWarnings) {
    // Set before creation because the panel reads the clock status from the engine while it is
    // being created.
    engine.values[PARAM_CLOCK_STATUS] = Int32(1);
    CreateShipped();
    const RCPtr<LLabel> absent = Get<LLabel>(u"viewDevice/panelDriverStandardProperties/labelClockExternalAbsent");
    const RCPtr<LLabel> mismatch = Get<LLabel>(u"viewDevice/panelDriverStandardProperties/labelClockRateMismatch");
    // Read at creation from the engine: 1, the clock is good.
    EXPECT_FALSE(absent->GetLayout()->visible);
    EXPECT_FALSE(mismatch->GetLayout()->visible);
    const struct {
        std::int32_t status;
        bool absent;
        bool mismatch;
    } steps[] = {{0, true, false}, {3, true, false}, {2, false, true}, {-1, false, true}, {1, false, false}};
    for (const auto& step : steps) {
        Apply(7, Int32(step.status));
        EXPECT_EQ(absent->GetLayout()->visible, step.absent) << step.status;
        EXPECT_EQ(mismatch->GetLayout()->visible, step.mismatch) << step.status;
    }
    // The label's text comes from the shipped string table.
    EXPECT_EQ(Narrow(absent->GetLabel()), "External clock not detected");
}

// With no status in the table, the engine answers an empty variant, which shows the absent
// warning; the buffer info label is visible from the start.
TEST_F(PropertiesPanelTest, AnEmptyClockStatusAtCreationCountsAsAbsent) {
    CreateShipped();
    EXPECT_TRUE(Get<LLabel>(u"viewDevice/panelDriverStandardProperties/labelClockExternalAbsent")->GetLayout()->visible);
    EXPECT_TRUE(Get<LLabel>(u"viewDevice/panelDriverStandardProperties/labelBufferInfo")->GetLayout()->visible);
}

// A rate list is {selected index, locked index, rates...}. A locked index outside the rates leaves
// the list unlocked and the first element selects; inside, it selects that rate and disables the
// combo.
TEST_F(PropertiesPanelTest, RateListsLockedAndUnlocked) {
    CreateShipped();
    const RCPtr<LComboBox> rate = Get<LComboBox>(kRateCombo);
    // The locked index 5 names no rate: unlocked, the selected 48000 shown.
    Apply(4, List({Int32(1), Int32(5), Double(44100.0), Double(48000.0)}));
    EXPECT_EQ(Items(*rate), (std::vector<std::string>{"44100", "48000"}));
    EXPECT_EQ(rate->GetSelectedIndex(), 1);
    EXPECT_EQ(Narrow(rate->GetLabel()), "48000");
    EXPECT_TRUE(rate->IsEnabled());
    // Locked at index 0: 44100 shown, the combo disabled.
    Apply(4, List({Int32(1), Int32(0), Double(44100.0), Double(48000.0)}));
    EXPECT_EQ(rate->GetSelectedIndex(), 0);
    EXPECT_FALSE(rate->IsEnabled());
    // A list that names no rate, or an index outside it, changes nothing.
    Apply(4, List({Int32(0), Int32(9)}));
    Apply(4, List({Int32(4), Int32(9), Double(44100.0)}));
    Apply(4, Double(1.0));
    EXPECT_EQ(Items(*rate), (std::vector<std::string>{"44100", "48000"}));
    EXPECT_TRUE(engine.writes.empty());
}

TEST_F(PropertiesPanelTest, LatenciesFollowTheEngine) {
    // The latencies are read from the engine table, not pushed. Here they are read again after a
    // rate change, and below after a buffer size change.
    engine.values[PARAM_LATENCIES] = List({Double(280.0), Double(296.4)});
    CreateShipped();
    Apply(5, Double(48000.0));
    EXPECT_EQ(Text(u"viewDevice/panelDriverStandardProperties/labelInputLatency"), "280");
    EXPECT_EQ(Text(u"viewDevice/panelDriverStandardProperties/labelOutputLatency"), "296");
    // The round trip is 280 + 296.4 = 576.4, shown as "576"; the output's 296.4 shows as "296".
    // The label gets its text while staying hidden.
    EXPECT_EQ(Text(u"viewDevice/panelDriverStandardProperties/labelRoundTripLatency"), "576");
    EXPECT_FALSE(Get<LLabel>(u"viewDevice/panelDriverStandardProperties/labelRoundTripLatency")->GetLayout()->visible);
    // Missing elements count as 0.
    engine.values[PARAM_LATENCIES] = List({Double(64.0)});
    Apply(3, Int32(128));
    // With one element, the output counts as 0, so the round trip is 64 + 0.
    EXPECT_EQ(Text(u"viewDevice/panelDriverStandardProperties/labelRoundTripLatency"), "64");
}

TEST_F(PropertiesPanelTest, SampleRateChangedIsReportedToThePanelsClients) {
    CreateShipped();
    RCPtr<Listener> listener{new Listener};
    // The listener watches the properties panel itself, so this checks that the rate from the
    // engine is passed on with its value as the number.
    listener->Watch(Properties().Get(), NID_SAMPLE_RATE_CHANGED);
    Apply(5, Double(96000.0));
    EXPECT_EQ(listener->numbers, std::vector<double>{96000.0});
}

TEST_F(PropertiesPanelTest, StreamingStatusFromTheApplicationDisablesRateAndClock) {
    CreateShipped();
    const RCPtr<LNotificationCenter> center = GetNotificationCenterManager()->GetCenter(u"application");
    // Posted to the "application" center; nothing reaches the views until ProcessAllCenters
    // delivers it.
    center->Post(CreateNotification(NID_GLOBAL_STREAMING_STATUS_CHANGED, RCPtr<LHolder<bool>>(new LHolder<bool>(true))));
    GetNotificationCenterManager()->ProcessAllCenters(true);
    EXPECT_FALSE(RatePanel()->IsEnabled());
    EXPECT_FALSE(Get<LComboBox>(kClockCombo)->IsEnabled());
    center->Post(CreateNotification(NID_GLOBAL_STREAMING_STATUS_CHANGED, RCPtr<LHolder<bool>>(new LHolder<bool>(false))));
    GetNotificationCenterManager()->ProcessAllCenters(true);
    EXPECT_TRUE(RatePanel()->IsEnabled());
}

// SetParamValueLocal with id 9 throws LogicError. Only the part of the message before " : UI" is
// compared, so the rest of the text is not pinned.
TEST_F(PropertiesPanelTest, OtherIdsAreALogicError) {
    CreateShipped();
    try {
        Properties()->SetParamValueLocal(9, Bool(true));
        FAIL() << "no error";
    } catch (const LogicError& error) {
        const std::string text = error.what();
        EXPECT_EQ(text.substr(0, text.find(" : UI")),
                  "Logic Error : Oryx::LDriverStandardPropertiesPanel::SetParamValueLocal");
    }
}

// ---- The sample rate panel on its own --------------------------------------

TEST_F(PropertiesPanelTest, SetRatesReportsChangesAndSendsNothing) {
    // SetRates returns S_OK on a change and S_FALSE for the same rates and index. It returns
    // E_INVALIDARG for no rates, an index past the end, or a negative index.
    CreateShipped();
    LSampleRatePanel& panel = *RatePanel();
    RCPtr<Listener> listener{new Listener};
    listener->Watch(&panel, NID_SAMPLE_RATE_CHANGE);
    EXPECT_EQ(panel.SetRates({44100.0, 48000.0}, 1, false), S_OK);
    EXPECT_EQ(panel.SetRates({44100.0, 48000.0}, 1, false), S_FALSE);
    EXPECT_EQ(panel.SetRates({}, 0, false), E_INVALIDARG);
    EXPECT_EQ(panel.SetRates({44100.0}, 1, false), E_INVALIDARG);
    EXPECT_EQ(panel.SetRates({44100.0}, -1, false), E_INVALIDARG);
    EXPECT_EQ(panel.SetCurrentRate(44100.0), S_OK);
    EXPECT_EQ(Text(kRateCombo), "44100");
    // Neither SetRates nor SetCurrentRate posts a change to clients; only the combo's selection
    // below does, once, carrying the chosen rate.
    EXPECT_TRUE(listener->ids.empty());
    // The user's choice is sent once.
    Get<LComboBox>(kRateCombo)->SetSelectedIndex(0);
    EXPECT_EQ(listener->numbers, std::vector<double>{44100.0});
}

// The combo is enabled only with two or more rates and no lock: three locked rates, or one
// unlocked rate, leave it disabled.
TEST_F(PropertiesPanelTest, ComboIsEnabledForTwoOrMoreUnlockedRates) {
    CreateShipped();
    LSampleRatePanel& panel = *RatePanel();
    const RCPtr<LComboBox> combo = Get<LComboBox>(kRateCombo);
    const struct {
        std::vector<double> rates;
        bool locked;
        bool enabled;
    } cases[] = {{{44100.0, 48000.0, 96000.0}, true, false}, {{44100.0}, false, false}, {{44100.0, 48000.0}, false, true}};
    for (const auto& c : cases) {
        panel.SetRates(c.rates, 0, c.locked);
        EXPECT_EQ(combo->IsEnabled(), c.enabled) << c.rates.size() << " rates, locked " << c.locked;
    }
}

// A skin with rate buttons for 44100 and 48000 only.
class RateButtonsTest : public ViewsFixture {
protected:
    // A minimal skin whose top-level control "rates" is the sample rate panel, holding two buttons
    // and no combo. Look list "B" has 14 indexed looks and "P" has one.
    void SetUp() override {
        ViewsFixture::SetUp();
        const std::string button = "<LookList Name=\"B\" NumLooks=\"14\">";
        std::string looks = "<Looks><Look Name=\"L\"/></Looks><LookLists>" + button;
        for (int i = 0; i < 14; ++i)
            looks += "<Look Name=\"L\" Index=\"" + std::to_string(i) + "\"/>";
        looks += "</LookList><LookList Name=\"P\" NumLooks=\"1\"><Look Name=\"L\" Index=\"0\"/></LookList></LookLists>";
        const std::string document =
            "<Corvane_Skin_Definitions><Application Name=\"Test\"/>" + looks +
            "<Skins><Skin Name=\"S\">"
            "<SubControl Class=\"ControlPanel.Panel.SampleRate\" Name=\"rates\" XSizeAbs=\"200\" YSizeAbs=\"40\">"
            "<Skin Name=\"rates\" LookList=\"P\">"
            "<SubControl Class=\"Framework.Button\" Name=\"button44100\" XSizeAbs=\"50\" YSizeAbs=\"20\">"
            "<Skin Name=\"button44100\" LookList=\"B\"/></SubControl>"
            "<SubControl Class=\"Framework.Button\" Name=\"button48000\" XPositionAbs=\"60\" XSizeAbs=\"50\" YSizeAbs=\"20\">"
            "<Skin Name=\"button48000\" LookList=\"B\"/></SubControl>"
            "</Skin></SubControl></Skin></Skins></Corvane_Skin_Definitions>";
        ASSERT_EQ(factory->ParseXml(document.c_str(), document.size()), S_OK) << Narrow(factory->GetLastErrorText());
        // The string table's ID carries the application name set just below. Its three strings
        // give the error caption and the two halves of the unsupported-rate message.
        const std::string strings =
            "<Corvane_StringTable_Definitions><Application Name=\"Test\"/><StringTable ID=\"|Test\">"
            "<String ID=\"PANEL_ERROR_CAPTION\"><Locale LCID=\"0x0009\">Vireo Control Panel Error</Locale></String>"
            "<String ID=\"SAMPLE_RATE_NOT_SUPPORTED_MESSAGE_SEGMENT_1\"><Locale LCID=\"0x0009\">The Sample Rate</Locale></String>"
            "<String ID=\"SAMPLE_RATE_NOT_SUPPORTED_MESSAGE_SEGMENT_2\"><Locale LCID=\"0x0009\">is not supported.</Locale></String>"
            "</StringTable></Corvane_StringTable_Definitions>";
        factory->SetApplicationName(String(u"Test"));
        ASSERT_EQ(factory->ParseStringTables(strings.c_str(), strings.size(), 9), S_OK);
        // The panel is the top-level control here, so child paths are just the button names.
        Create(u"rates");
    }
    // Throws std::bad_cast if the created control is not a sample rate panel.
    LSampleRatePanel& Panel() { return dynamic_cast<LSampleRatePanel&>(*main); }
    RCPtr<LButton> Button(const char16_t* name) { return Get<LButton>(name); }
};

// 96000 has no button, so one box reports it. The text is segment 1, the rate printed with six
// decimals, then segment 2.
TEST_F(RateButtonsTest, ButtonsFollowTheListAndMissingOnesAreReported) {
    ASSERT_TRUE(Panel().HasRateButtons());
    EXPECT_TRUE(Button(u"button44100")->IsRadio());
    EXPECT_EQ(Panel().SetRates({44100.0, 48000.0, 96000.0}, 1, false), S_OK);
    EXPECT_TRUE(Button(u"button44100")->IsEnabled());
    EXPECT_TRUE(Button(u"button48000")->IsEnabled());
    EXPECT_TRUE(Button(u"button48000")->IsOn());
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].caption, "Vireo Control Panel Error");
    EXPECT_EQ(boxes.boxes[0].text, "The Sample Rate 96000.000000 is not supported.");
    // Locked: only the selected rate's button stays enabled.
    boxes.boxes.clear();
    // Locked at index 0: only the 44100 button stays enabled.
    Panel().SetRates({44100.0, 48000.0}, 0, true);
    EXPECT_TRUE(Button(u"button44100")->IsEnabled());
    EXPECT_FALSE(Button(u"button48000")->IsEnabled());
    // 32000 is none of the eight: nothing is said about it.
    Panel().SetRates({32000.0, 44100.0}, 1, false);
    EXPECT_TRUE(boxes.boxes.empty());
    EXPECT_FALSE(Button(u"button48000")->IsEnabled());
}

// Clicking a button reports that button's own rate, 48000, even though index 0 (44100) is
// selected.
TEST_F(RateButtonsTest, AButtonSendsItsFixedRate) {
    RCPtr<Listener> listener{new Listener};
    listener->Watch(&Panel(), NID_SAMPLE_RATE_CHANGE);
    Panel().SetRates({44100.0, 48000.0}, 0, false);
    Button(u"button48000")->Send(u"NID_LEFT_CLICK");
    EXPECT_EQ(listener->numbers, std::vector<double>{48000.0});
    // With buttons an external clock does not make the text follow the device.
    Panel().SetExternalClock(true);
    EXPECT_FALSE(Panel().IsFollowingDevice());
}

} // namespace
} // namespace views_test
