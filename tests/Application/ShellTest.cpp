// The shell's pieces that need no window: folder names and folders, the
// version values with their translation choice and errors.
#include "Application/FrameworkApp.h"
#include "Application/Version.h"
#include "ControlBase/Control.h"
#include "Utilities/Storage/Exception.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace Oryx {
namespace {

// Narrows a framework String to a std::string, so results can be compared with narrow literals in
// EXPECT_EQ and printed when a check fails.
std::string Narrow(const String& text) {
    return NarrowString(text.GetString()).GetString();
}

// Every character in the second input that is not a letter becomes an underscore, one for one. The
// third input shows that braces, hyphens and hex digits pass through unchanged.
TEST(ShellFolders, FolderNamesAreCleaned) {
    EXPECT_EQ(Narrow(CleanFolderName(String(u"Corvane"))), "Corvane");
    EXPECT_EQ(Narrow(CleanFolderName(String(u"a\\b/c:d*e?f\"g<h>i|j&k;l,m^n(o)p"))),
              "a_b_c_d_e_f_g_h_i_j_k_l_m_n_o_p");
    EXPECT_EQ(Narrow(CleanFolderName(String(u"{6A3F0C1E-4B27-4D9A-9E5C-2F81B7D04A63}"))),
              "{6A3F0C1E-4B27-4D9A-9E5C-2F81B7D04A63}");
}

// Kind 1 gives the folder set through SetResourceFolder and falls back to "::" when that is empty.
// The folder is reset afterwards so that later tests see the default. Kind 0 is non-empty, kind 2
// is empty, and the kinds tried outside those raise OutOfRangeError.
TEST(ShellFolders, ResourcesFolderAndUnknownKinds) {
    EXPECT_EQ(Narrow(GetShellFolder(1)), "::");
    LFrameworkApp::SetResourceFolder(String(u"/tmp/skins"));
    EXPECT_EQ(Narrow(GetShellFolder(1)), "/tmp/skins");
    LFrameworkApp::SetResourceFolder(String());
    EXPECT_EQ(Narrow(GetShellFolder(1)), "::");
    EXPECT_FALSE(GetShellFolder(0).IsEmpty());
    EXPECT_TRUE(GetShellFolder(2).IsEmpty()); // the application's
    for (std::int32_t kind : {-1, 5, 100}) {
        try {
            GetShellFolder(kind);
            ADD_FAILURE() << "kind " << kind << " did not raise";
        } catch (const OutOfRangeError& error) {
            // rfind with position 0 returns 0 only when the message starts with the expected text,
            // so this checks a prefix and lets anything after the function name vary.
            EXPECT_EQ(std::string(error.what()).rfind(
                          "Out of Range : Unknown Path ID. : Oryx::MFCFrameworkApp<class LApplication>::GetFolder", 0),
                      0u)
                << error.what();
        }
    }
}

// Builds one translation with a fixed code page and a CompanyName value. TranslationChoice gives
// "chosen" only to the entry it expects to win, so the queried value shows which translation was
// picked.
VersionTranslation Translation(std::uint16_t language, const char16_t* company) {
    VersionTranslation t;
    t.language = language;
    t.codePage = 0x04B0;
    t.values[String(u"CompanyName")] = String(company);
    return t;
}

TEST(VersionValues, TranslationChoice) {
    struct Case {
        std::vector<std::uint16_t> listed;
        std::uint16_t user;
        std::uint16_t system;
        std::uint16_t chosen;
    };
    // The expected choices fall through in order: a listed entry that matches the user language,
    // or shares its primary language as in the first case, then the system's, then an English
    // entry, and finally the first listed entry. In the last case nothing matches the user, and
    // 0x0407 wins through the system's primary language.
    const Case cases[] = {
        {{0x0407, 0x0409}, 0x0807, 0x0409, 0x0407}, // Swiss German user: the German entry
        {{0x0407, 0x0409}, 0x040C, 0x0409, 0x0409}, // French user, English system
        {{0x0407, 0x0809}, 0x040C, 0x040C, 0x0809}, // nothing matches: English
        {{0x0407, 0x0410}, 0x040C, 0x040C, 0x0407}, // no English either: the first
        {{0x0410, 0x0407}, 0x040C, 0x0C07, 0x0407}, // the system's primary language
    };
    for (const Case& c : cases) {
        VersionInfo info;
        for (std::uint16_t language : c.listed)
            info.translations.push_back(Translation(language, language == c.chosen ? u"chosen" : u"other"));
        const Version version(&info, c.user, c.system);
        EXPECT_EQ(version.GetLanguage(), c.chosen) << std::hex << c.user;
        EXPECT_EQ(version.GetCodePage(), 0x04B0);
        EXPECT_EQ(Narrow(version.QueryValue(String(u"CompanyName"))), "chosen");
        // A name that no translation holds gives an empty String rather than raising.
        EXPECT_TRUE(version.QueryValue(String(u"NoSuchValue")).IsEmpty());
    }
}

// Uses 0x0409 as both the user and the system language. The constructed Version is discarded; only
// the thrown text, or "no error", is returned.
std::string VersionErrorOf(const VersionInfo* info) {
    try {
        Version version(info, 0x0409, 0x0409);
    } catch (const RuntimeError& error) {
        return error.what();
    }
    return "no error";
}

// A null info raises error code 902 and an info without translations raises 900. Once a string
// table is installed, its EXCEPTION_ID format replaces the default sentence, with %d receiving the
// code. The setting is cleared at the end so later tests get the default text.
TEST(VersionValues, MissingValuesRaiseTheStartupErrors) {
    const VersionInfo empty;
    EXPECT_EQ(VersionErrorOf(nullptr).rfind("Runtime Error : The application encountered problems during startup and "
                                            "will now close.  (Error code = 902) : Oryx::Version::Version",
                                            0),
              0u)
        << VersionErrorOf(nullptr);
    EXPECT_NE(VersionErrorOf(&empty).find("(Error code = 900) : Oryx::Version::Version"), std::string::npos);

    // With the framework strings, their "EXCEPTION_ID" text carries the number.
    RCPtr<LStringTable> strings(new LStringTable());
    strings->Set(String(u"EXCEPTION_ID"), String(u"Fehler %d beim Start"));
    SetVersionErrorStrings(strings);
    EXPECT_EQ(VersionErrorOf(&empty).rfind("Runtime Error : Fehler 900 beim Start : Oryx::Version::Version", 0), 0u)
        << VersionErrorOf(&empty);
    SetVersionErrorStrings(RCPtr<LStringTable>());
}

// The application's clock and detached controls, on the program's skin.
TEST(FrameworkApplication, UtcTimeAndDetachedControls) {
    RCPtr<LControlFactory> factory(new LControlFactory(String(u"Kestrel Control Panel")));
    ASSERT_EQ(factory->Load(String(u"::"), 0x0409), S_OK);
    RegisterFrameworkControlClasses(*factory);
    RegisterSkinLookFallbacks(*factory, u"ControlPanel.");
    RCPtr<LFrameworkApp> application(new LFrameworkApp(factory, factory->GetFrameworkStrings(), ""));
    // Going by the ranges checked, the eight parts are year, month, weekday from 0 to 6, day,
    // hour, minute, second (below 61, so 60 is allowed) and milliseconds.
    std::array<std::int32_t, 8> parts{};
    application->GetUtcTime(parts);
    EXPECT_GE(parts[0], 2024);
    EXPECT_TRUE(parts[1] >= 1 && parts[1] <= 12);
    EXPECT_TRUE(parts[2] >= 0 && parts[2] <= 6);
    EXPECT_TRUE(parts[3] >= 1 && parts[3] <= 31);
    EXPECT_TRUE(parts[4] < 24 && parts[5] < 60 && parts[6] < 61 && parts[7] < 1000);

    // The static factory is a raw pointer into this test's factory. It is set only around the call
    // and cleared at once, so it never refers to the factory after this test releases it.
    LControl::SetFactory(factory.Get());
    const RCPtr<LControl> control = application->CreateDetachedControl(String(u"mainControl"));
    LControl::SetFactory(nullptr);
    ASSERT_TRUE(control);
    EXPECT_EQ(control->GetRootWindow(), nullptr);
    control->Destroy();
    // An unknown control name gives a null pointer rather than raising.
    EXPECT_FALSE(application->CreateDetachedControl(String(u"noSuchControl")));
    EXPECT_EQ(application->OnPowerBroadcast(4, 0), 1);
}

} // namespace
} // namespace Oryx
