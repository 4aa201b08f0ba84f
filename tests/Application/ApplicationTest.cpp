// The program's application object without a window: the renderer option,
// the renderer type and skin index in the settings files, the settings
// folders, and the exit request refused while CanExit says no.
#include "Application/Application.h"
#include "Application/Clipboard.h"
#include "Controls/TextClipboard.h"
#include "ObjectBase/Notification.h"
#include "Support/ScopedEnv.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

namespace {

using namespace Oryx;
using test_support::ScopedEnv;

TEST(RendererOption, TokensAfterDashOrSlash) {
    struct Case {
        const char16_t* line;
        bool expected;
    };
    const Case cases[] = {
        {u"-renderer_gdi", true},
        {u"/renderer_gdi", true},
        {u"Kestrel open -renderer_gdi now", true},
        {u"-renderer_gdi-and-more", true}, // the token ends at the next "-"
        {u"-RENDERER_GDI", false},
        {u"-Renderer_gdi", false},
        {u"-renderer_gdix", false},
        {u"renderer_gdi", false},
        {u"/usr/bin/renderer_gdi", true}, // "/" opens a token wherever it stands
        {u"", false},
        {u"- / -", false},
    };
    // Streaming the narrowed command line into the failure message names the failing case; by the
    // table, the match is case-sensitive, needs a "-" or "/" before it, and ends at the line's
    // end, a space or a "-".
    for (const Case& c : cases)
        EXPECT_EQ(HasRendererGdiOption(c.line), c.expected) << NarrowString(c.line).GetString();
}

// A file that cannot be opened gives no characters, so this returns an empty string and the find
// checks that use it fail instead of throwing.
std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A private home for the settings folders, the registry and the runtime
// folder; the shipped resources loaded into a factory.
class ApplicationTest : public ::testing::Test {
protected:
    // m_home is declared first, so it exists before the ScopedEnv members point the settings,
    // registry and runtime variables into it. m_refuse takes no value, so a refuse-exit hook set
    // outside the test doesn't reach these tests.
    ApplicationTest()
        : m_home(MakeHome()), m_config("XDG_CONFIG_HOME", m_home + "/config"),
          m_data("XDG_DATA_HOME", m_home + "/data"), m_registry("KESTREL_REGISTRY", m_home + "/registry"),
          m_runtime("XDG_RUNTIME_DIR", m_home + "/run"), m_refuse("KESTREL_TEST_REFUSE_EXIT", std::nullopt) {
        // The runtime folder is made owner-only, as the XDG base directory rules require of
        // XDG_RUNTIME_DIR.
        std::filesystem::create_directory(m_home + "/run");
        std::filesystem::permissions(m_home + "/run", std::filesystem::perms::owner_all);
        SetProgramVersionInfo(&LApplication::GetVersionInfo());
        // The renderer type is cached across LApplication objects (one read per run), so every
        // test starts and ends with an empty cache.
        LApplication::ResetRendererTypeCache();
        m_factory = RCPtr<LControlFactory>(new LControlFactory(String(u"Kestrel Control Panel")));
        // EXPECT rather than ASSERT, because a fatal gtest assertion cannot be used inside a
        // constructor.
        EXPECT_EQ(m_factory->Load(String(u"::"), 0x0409), S_OK);
    }
    ~ApplicationTest() override {
        LApplication::ResetRendererTypeCache();
        // Errors are swallowed so that a failed cleanup never throws from the destructor.
        std::error_code ignored;
        std::filesystem::remove_all(m_home, ignored);
    }

    static std::string MakeHome() {
        std::string pattern = (std::filesystem::temp_directory_path() / "kestrel-app-XXXXXX").string();
        // mkdtemp rewrites the trailing XXXXXX in place, which is why the string's own buffer is
        // passed; a failure throws and ends the test before any environment is changed.
        if (mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("mkdtemp failed");
        return pattern;
    }

    RCPtr<LApplication> MakeApplication(const char* commandLine = "") {
        return RCPtr<LApplication>(new LApplication(m_factory, m_factory->GetFrameworkStrings(), commandLine));
    }

    // The common folder lies under XDG_CONFIG_HOME and the user folder under XDG_DATA_HOME, each
    // as the company name and then a fixed identifier.
    std::filesystem::path CommonFolder() const {
        return std::filesystem::path(m_home) / "config/Corvane/{6A3F0C1E-4B27-4D9A-9E5C-2F81B7D04A63}";
    }
    std::filesystem::path UserFolder() const {
        return std::filesystem::path(m_home) / "data/Corvane/{6A3F0C1E-4B27-4D9A-9E5C-2F81B7D04A63}";
    }

    std::string m_home;
    ScopedEnv m_config;
    ScopedEnv m_data;
    ScopedEnv m_registry;
    ScopedEnv m_runtime;
    ScopedEnv m_refuse;
    RCPtr<LControlFactory> m_factory;
};

TEST_F(ApplicationTest, SettingsFoldersAndVersionTexts) {
    const RCPtr<LApplication> application = MakeApplication();
    // Without the settings library next to the test binary the store does not load, and every
    // check below would be meaningless.
    ASSERT_TRUE(application->GetSettingsStore() && application->GetSettingsStore()->IsLoaded())
        << "libInivault.so beside the test";
    // GetFolder(2) is compared with the common folder and GetFolder(3) with the user folder; the
    // next checks show that merely constructing the application creates both folders.
    EXPECT_EQ(std::string(NarrowString(application->GetFolder(2).GetString()).GetString()), CommonFolder().string());
    EXPECT_EQ(std::string(NarrowString(application->GetFolder(3).GetString()).GetString()), UserFolder().string());
    EXPECT_TRUE(std::filesystem::is_directory(CommonFolder()));
    EXPECT_TRUE(std::filesystem::is_directory(UserFolder()));
    EXPECT_EQ(std::string(NarrowString(application->GetCompanyName().GetString()).GetString()), "Corvane");
    EXPECT_EQ(std::string(NarrowString(application->GetProductName().GetString()).GetString()),
              "Kestrel Control Panel");
    EXPECT_EQ(LFrameworkApp::GetCurrent(), application.Get());
}

// The first application sees nothing stored and reports 1. The second stores 0, and its first
// GetRendererType reads that 0 and caches it.
TEST_F(ApplicationTest, RendererTypeFromTheSettingsAndTheOption) {
    {
        // Nothing stored: the raster renderer.
        const RCPtr<LApplication> application = MakeApplication();
        EXPECT_EQ(application->GetRendererType(), 1);
    }
    LApplication::ResetRendererTypeCache();
    {
        const RCPtr<LApplication> application = MakeApplication();
        ASSERT_TRUE(application->SetRendererType(0));
        EXPECT_EQ(application->GetRendererType(), 0); // read once
        // The option stores 1 for later runs; this run keeps what it read.
        application->ParseCommandLine(String(u"Kestrel /renderer_gdi"));
        EXPECT_EQ(application->GetRendererType(), 0);
        // The uppercase spelling is not the option, so it changes nothing.
        application->ParseCommandLine(String(u"Kestrel -RENDERER_GDI"));
    }
    EXPECT_NE(ReadFile(CommonFolder() / "AppSettings.ini").find("RendererType=1"), std::string::npos)
        << ReadFile(CommonFolder() / "AppSettings.ini");
    // With the cache cleared, a fresh application reads the stored 1.
    LApplication::ResetRendererTypeCache();
    EXPECT_EQ(MakeApplication()->GetRendererType(), 1);
}

// The stored index 5 is reported unchanged until startup. With only one skin, startup picks the
// last index, 0, and writes CurrentSkinIndex=0 back to UserSettings.ini.
TEST_F(ApplicationTest, StoredSkinIndexBeyondTheSkinsSelectsTheLastAndIsWrittenBack) {
    std::filesystem::create_directories(UserFolder());
    std::ofstream(UserFolder() / "UserSettings.ini") << "CurrentSkinIndex=5\n";
    const RCPtr<LApplication> application = MakeApplication();
    EXPECT_EQ(application->GetCurrentSkinIndex(), 5);
    ASSERT_EQ(m_factory->GetTopLevelSkinCount(), 1);
    ASSERT_EQ(application->RunApplicationStartup(), S_OK) << application->GetStartupError();
    EXPECT_EQ(m_factory->GetCurrentSkinIndex(), 0);
    EXPECT_EQ(application->GetCurrentSkinIndex(), 0);
    EXPECT_NE(ReadFile(UserFolder() / "UserSettings.ini").find("CurrentSkinIndex=0"), std::string::npos);
    // The skin's default font ("Arial", 9 points) replaced the system font.
    ASSERT_TRUE(application->GetDefaultFont());
    EXPECT_FLOAT_EQ(application->GetDefaultFont()->GetSize(), 9.0f);
    application->ShutDown();
}

// Startup installs an LClipboard as the text controls' clipboard, and shutdown puts back the one
// that was there before; both checks compare addresses.
TEST_F(ApplicationTest, TheTextControlsUseTheApplicationsClipboardWhileItRuns) {
    ITextClipboard& before = LTextClipboard::Get();
    const RCPtr<LApplication> application = MakeApplication();
    ASSERT_EQ(application->RunApplicationStartup(), S_OK) << application->GetStartupError();
    EXPECT_NE(&LTextClipboard::Get(), &before);
    EXPECT_NE(dynamic_cast<LClipboard*>(&LTextClipboard::Get()), nullptr);
    application->ShutDown();
    EXPECT_EQ(&LTextClipboard::Get(), &before);
}

// While the file named by KESTREL_TEST_REFUSE_EXIT exists, CanExit says no, so the exit request
// handled in the idle pass does not start a shutdown. Once the file is removed, CanExit says yes.
TEST_F(ApplicationTest, RefusedExitRequestChangesNothing) {
    const std::string refuse = m_home + "/refuse";
    std::ofstream(refuse) << "no";
    // This overrides, for this test only, the unset value that m_refuse gave the variable.
    ScopedEnv hook("KESTREL_TEST_REFUSE_EXIT", refuse);
    const RCPtr<LApplication> application = MakeApplication();
    ASSERT_EQ(application->RunApplicationStartup(), S_OK) << application->GetStartupError();
    EXPECT_FALSE(application->CanExit());
    ASSERT_EQ(application->GetApplicationCenter()->Post(CreateNotification(kExitRequestId)), S_OK);
    application->DoIdleProcessing(true);
    EXPECT_FALSE(application->IsShuttingDown());
    std::filesystem::remove(refuse);
    EXPECT_TRUE(application->CanExit());
    application->ShutDown();
}

} // namespace
