// The main control and the device view: the tree built from the shipped
// skin, the engine's values handed down it, the not-sent-back rule, the
// missing device interface library, the support link and the installed
// version read from the registry.
#include "PanelViewsTestSupport.h"

#include "Controls/ControlsTestSupport.h"

#include "Platform/Registry.h"
#include "Support/ScopedEnv.h"

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <unistd.h>

namespace views_test {
namespace {

using test_support::ScopedEnv;

using MainControlTest = ViewsFixture;

TEST_F(MainControlTest, ShippedSkinBuildsTheViewTreeAndAsksForTheFirstValues) {
    CreateShipped();
    EXPECT_EQ(Main().GetInitializeStatus(), S_OK);
    const RCPtr<IDevice> device = Main().GetDevice();
    ASSERT_TRUE(device);
    EXPECT_EQ(device->GetFirstParamID(), 0);
    ASSERT_TRUE(device->GetDriverStandardProperties());
    EXPECT_EQ(device->GetDriverStandardProperties()->GetFirstParamID(), 2);
    EXPECT_EQ(device->GetAudioStatus()->GetFirstParamID(), 9);
    EXPECT_EQ(Properties()->GetInitializeStatus(), S_OK);
    // The attached state first, then IDs 0 to 10.
    const std::vector<std::pair<std::int32_t, std::int32_t>> expected{{-2, 1}, {0, 11}};
    EXPECT_EQ(engine.refreshes, expected);
    // The string-table texts until values arrive.
    EXPECT_EQ(Text(u"viewDevice/labelProductName"), "Kestrel");
    EXPECT_EQ(Text(u"viewDevice/labelAttachedState"), "Hardware Not Connected");
    EXPECT_EQ(Text(u"viewDevice/labelStreamingStatus"), "Not Streaming");
    EXPECT_EQ(Text(u"viewDevice/labelVersionNumber"), "N/A");
    EXPECT_EQ(Main().GetApplyingParamID(), -1);
}

TEST_F(MainControlTest, AttachedAndStreamingStatesShowTheirTexts) {
    CreateShipped();
    Apply(-2, Bool(true));
    EXPECT_EQ(Text(u"viewDevice/labelAttachedState"), "Hardware Connected");
    EXPECT_TRUE(Properties()->IsEnabled());
    Apply(-2, Bool(false));
    EXPECT_EQ(Text(u"viewDevice/labelAttachedState"), "Hardware Not Connected");
    // A detached device's settings are greyed until it comes back.
    EXPECT_FALSE(Properties()->IsEnabled());
    EXPECT_FALSE(Get<LComboBox>(u"viewDevice/panelDriverStandardProperties/comboBoxClockSource")->IsEnabled());
    Apply(-2, Bool(true));
    EXPECT_TRUE(Properties()->IsEnabled());
    Apply(-2, Bool(false));
    // Values are converted to bool: integer 1 reads as streaming.
    Apply(9, Int32(1));
    EXPECT_EQ(Text(u"viewDevice/labelStreamingStatus"), "Streaming");
    Apply(9, Bool(false));
    EXPECT_EQ(Text(u"viewDevice/labelStreamingStatus"), "Not Streaming");
    // Versions and the second audio status are taken and not shown.
    Apply(0, Int32(0x10002));
    Apply(10, Int32(7));
    EXPECT_TRUE(boxes.boxes.empty());
    EXPECT_TRUE(engine.writes.empty());
}

TEST_F(MainControlTest, EngineNotificationsReachTheViewsThroughTheApplicationCenter) {
    CreateShipped();
    const RCPtr<LNotificationCenter> center = GetNotificationCenterManager()->GetCenter(u"application");
    center->Post(CreateNotification(NID_PARAM_MODULE_STATE_CHANGE,
                                    RCPtr<LParamValuePair>(new LParamValuePair(static_cast<unsigned>(-2), Bool(true)))));
    center->Post(CreateNotification(NID_PARAM_MODULE_STATE_CHANGE,
                                    RCPtr<LParamValuePair>(new LParamValuePair(9u, Bool(true)))));
    EXPECT_EQ(Text(u"viewDevice/labelAttachedState"), "Hardware Not Connected"); // not before delivery
    GetNotificationCenterManager()->ProcessAllCenters(true);
    EXPECT_EQ(Text(u"viewDevice/labelAttachedState"), "Hardware Connected");
    EXPECT_EQ(Text(u"viewDevice/labelStreamingStatus"), "Streaming");
}

TEST_F(MainControlTest, AValueBeingAppliedIsNotSentBackButALaterUserChangeIs) {
    CreateShipped();
    Apply(2, List({Int32(64), Int32(2048), Int32(-1)}));
    Apply(3, Int32(256));
    Apply(4, List({Int32(1), Int32(9), Double(44100.0), Double(48000.0)}));
    Apply(5, Double(48000.0));
    Apply(8, List({List({Int32(0), Int32(0)}), List({Int32(FourCC("spdf")), Int32(1)})}));
    Apply(6, Int32(1));
    // The combos echoed their new selections; none of them reached the engine.
    EXPECT_TRUE(engine.writes.empty());
    // The user picks 512 in the buffer size list: sent as a 32-bit integer.
    const RCPtr<LComboBox> buffer = Get<LComboBox>(u"viewDevice/panelDriverStandardProperties/panelBufferSize/comboBoxBuffer");
    ASSERT_TRUE(buffer);
    buffer->SetSelectedIndex(3);
    ASSERT_EQ(engine.writes.size(), 1u);
    EXPECT_EQ(engine.writes[0].id, 3);
    EXPECT_EQ(engine.writes[0].kind, static_cast<std::int32_t>(VariantType::Int32));
    EXPECT_EQ(engine.writes[0].number, 512.0);
    // The user picks 44100: sent as a double for ID 5.
    const RCPtr<LComboBox> rate = Get<LComboBox>(u"viewDevice/panelDriverStandardProperties/panelSampleRate/comboBoxSampleRate");
    ASSERT_TRUE(rate);
    rate->SetSelectedIndex(0);
    ASSERT_EQ(engine.writes.size(), 2u);
    EXPECT_EQ(engine.writes[1].id, 5);
    EXPECT_EQ(engine.writes[1].kind, static_cast<std::int32_t>(VariantType::Double));
    EXPECT_EQ(engine.writes[1].number, 44100.0);
    // And the clock source index for ID 6.
    const RCPtr<LComboBox> clock = Get<LComboBox>(u"viewDevice/panelDriverStandardProperties/comboBoxClockSource");
    clock->SetSelectedIndex(0);
    ASSERT_EQ(engine.writes.size(), 3u);
    EXPECT_EQ(engine.writes[2].id, 6);
    EXPECT_EQ(engine.writes[2].number, 0.0);
}

TEST_F(MainControlTest, EchoesOfEngineValuesAreNotSentBack) {
    CreateShipped();
    // Outside an engine change every user change goes to the engine.
    EXPECT_EQ(Main().ParamValueChanged(3, Int32(128)), S_OK);
    ASSERT_EQ(engine.writes.size(), 1u);
    engine.writes.clear();
    // A size before the range is held; the range (ID 2) then shows it. The
    // panel reports that size as a change of ID 3, which is not sent back
    // either: it came from the device.
    Apply(3, Int32(256));
    Apply(2, List({Int32(64), Int32(2048), Int32(-1)}));
    EXPECT_EQ(BufferPanel()->GetPosition(), 2);
    EXPECT_TRUE(engine.writes.empty());
    // The echo of ID 3 while 3 is applied is dropped (300 shows 512).
    Apply(3, Int32(300));
    EXPECT_TRUE(engine.writes.empty());
    EXPECT_EQ(BufferPanel()->GetPosition(), 3);
    EXPECT_EQ(Main().GetApplyingParamID(), -1);
}

TEST_F(MainControlTest, ARefusedChangeShowsTheEngineValueAgain) {
    CreateShipped();
    Apply(4, List({Int32(1), Int32(9), Double(44100.0), Double(48000.0)}));
    Apply(5, Double(48000.0));
    engine.values[5] = Double(48000.0);
    engine.writeResult = E_FAIL;
    const RCPtr<LComboBox> rate = Get<LComboBox>(u"viewDevice/panelDriverStandardProperties/panelSampleRate/comboBoxSampleRate");
    rate->SetSelectedIndex(0);
    ASSERT_EQ(engine.writes.size(), 1u);
    // The device kept 48000, and so does the panel; nothing more was sent.
    EXPECT_EQ(Narrow(rate->GetLabel()), "48000");
    EXPECT_EQ(engine.writes.size(), 1u);
}

TEST_F(MainControlTest, MissingDeviceLibraryShowsOneErrorBoxThenAsksToExit) {
    CreateShipped();
    const RCPtr<LNotificationCenter> center = GetNotificationCenterManager()->GetCenter(u"application");
    RCPtr<Listener> exits{new Listener};
    exits->Watch(center.Get(), u"NID_APP_EXIT_REQ");
    Apply(-2, Variant());
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].caption, "Error");
    EXPECT_EQ(boxes.boxes[0].text,
              "This control panel must exit because the Driver Interface process was not found. If this error "
              "persists, you may need to reinstall the driver package.");
    EXPECT_EQ(boxes.boxes[0].icon, Platform::MessageBoxIcon::Error);
    EXPECT_EQ(Text(u"viewDevice/labelAttachedState"), "Hardware Not Connected");
    // The values that follow are empty and change nothing; no second box.
    for (std::int32_t id = 0; id <= 10; ++id)
        Apply(id, Variant());
    Apply(-2, Variant());
    EXPECT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(Text(u"viewDevice/labelStreamingStatus"), "Not Streaming");
    GetNotificationCenterManager()->ProcessAllCenters(true);
    EXPECT_EQ(exits->ids, std::vector<std::string>{"NID_APP_EXIT_REQ"});
    EXPECT_TRUE(engine.writes.empty());
}

TEST_F(MainControlTest, DeviceViewTakesOnlyItsOwnValues) {
    CreateShipped();
    const RCPtr<IDevice> device = Main().GetDevice();
    try {
        device->SetParamValueChild(5, Double(48000.0));
        FAIL() << "no error";
    } catch (const LogicError& error) {
        const std::string text = error.what();
        EXPECT_EQ(text.substr(0, text.find(" : UI")), "Logic Error : Oryx::LDeviceView::SetParamValueChild");
    }
    EXPECT_EQ(device->SetParamValueChild(10, Int32(1)), S_OK);
}

TEST_F(MainControlTest, SupportLinkOpensTheSupportAddress) {
    CreateShipped();
    const RCPtr<LButton> support = Get<LButton>(u"viewDevice/buttonSupport");
    ASSERT_TRUE(support);
    EXPECT_EQ(Narrow(support->GetLabel()), "Support");
    // The pointer finds the link anywhere in its box, and a click opens it.
    const PointD centre = control_test::Centre(*support);
    EXPECT_EQ(main->HitTest(centre).Get(), static_cast<LControl*>(support.Get()));
    support->SetHover(true, centre);
    support->OnMouseDown(CreateMouseButtonParam(static_cast<std::int32_t>(centre.x), static_cast<std::int32_t>(centre.y), 0, 1, 0, 1).Get());
    support->OnMouseUp(CreateMouseButtonParam(static_cast<std::int32_t>(centre.x), static_cast<std::int32_t>(centre.y), 0, 1, 0, 1).Get());
    ASSERT_EQ(urls.urls.size(), 1u);
    EXPECT_EQ(urls.urls[0], "https://support.corvane.example/kestrel");
    // A click reported by another control is not the link's.
    Get<LLabel>(u"viewDevice/labelProductName")->Send(u"NID_LEFT_CLICK");
    EXPECT_EQ(urls.urls.size(), 1u);
}

TEST(OpenUrl, OnlyHttpAndHttpsAddressesAreOpened) {
    const struct {
        const char* url;
        bool accepted;
    } cases[] = {
        {"https://support.corvane.example/kestrel", true},
        {"HTTP://example.com", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"https://", false},
        {"https:///path", false},
        {"https://example.com/a b", false},
        {"https://example.com/\n--help", false},
        {"-https://example.com", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Platform::IsOpenableUrl(c.url), c.accepted) << c.url;
    std::string error;
    EXPECT_FALSE(Platform::OpenUrl("file:///etc/passwd", &error));
    EXPECT_FALSE(error.empty());
}

TEST(OpenUrl, TheDefaultOpenerWritesTheLogInsteadOfStartingABrowser) {
    const std::filesystem::path log = std::filesystem::temp_directory_path() / ("views_urls_" + std::to_string(::getpid()));
    std::filesystem::remove(log);
    ScopedEnv env(std::string(Platform::kOpenUrlLogVariable).c_str(), log.string());
    EXPECT_TRUE(Platform::OpenUrl("https://example.com/x"));
    std::FILE* file = std::fopen(log.c_str(), "r");
    ASSERT_NE(file, nullptr);
    char line[128] = {};
    ASSERT_NE(std::fgets(line, sizeof line, file), nullptr);
    std::fclose(file);
    EXPECT_STREQ(line, "https://example.com/x\n");
    std::filesystem::remove(log);
}

// The installed version comes from the uninstall entry named by the
// driver key's "ProductCode"; without them the label keeps "N/A".
class VersionTest : public ViewsFixture {
protected:
    void SetUp() override {
        folder = std::filesystem::temp_directory_path() / ("views_registry_" + std::to_string(::getpid()));
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        env.emplace("KESTREL_REGISTRY", folder.string());
        ViewsFixture::SetUp();
    }
    void TearDown() override {
        ViewsFixture::TearDown();
        env.reset();
        std::filesystem::remove_all(folder);
    }
    std::filesystem::path folder;
    std::optional<ScopedEnv> env;
};

TEST_F(VersionTest, InstalledVersionIsShown) {
    using Platform::RegistryRoot;
    const char* code = "{C4D2E8B1-5A3F-4E7C-8B19-7F0A2D6E3C54}";
    ASSERT_TRUE(Platform::Registry::SetString(RegistryRoot::LocalMachine,
                                              "Software\\Tarnwell\\Audio\\Drivers\\{6A3F0C1E-4B27-4D9A-9E5C-2F81B7D04A63}",
                                              "ProductCode", code));
    ASSERT_TRUE(Platform::Registry::SetString(RegistryRoot::LocalMachine,
                                              std::string("Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\") + code,
                                              "DisplayVersion", "1.2.3"));
    CreateShipped();
    EXPECT_EQ(Text(u"viewDevice/labelVersionNumber"), "1.2.3");
    EXPECT_EQ(Get<LDeviceView>(u"viewDevice")->GetInitializeStatus(), S_OK);
}

TEST_F(VersionTest, MissingProductCodeLeavesNotAvailable) {
    CreateShipped();
    EXPECT_EQ(Text(u"viewDevice/labelVersionNumber"), "N/A");
    EXPECT_LT(Get<LDeviceView>(u"viewDevice")->GetInitializeStatus(), 0);
}

} // namespace
} // namespace views_test
