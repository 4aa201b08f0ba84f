// The platform's resource look-up and the user's language.
#include "Platform/Locale.h"
#include "Platform/Resources.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace Oryx::Platform {
namespace {

// Only a path that starts with two colons counts. The rest is upper-cased, with spaces and dots
// turned into underscores. "::" alone gives an empty name.
TEST(Resources, NamesFromResourcePaths) {
    EXPECT_TRUE(IsResourcePath("::Kestrel.png"));
    EXPECT_FALSE(IsResourcePath(":Kestrel.png"));
    EXPECT_FALSE(IsResourcePath("/skins/Kestrel.png"));
    EXPECT_EQ(ResourceNameFromPath("::Kestrel.png"), "KESTREL_PNG");
    EXPECT_EQ(ResourceNameFromPath("::App Skins.xml"), "APP_SKINS_XML");
    EXPECT_EQ(ResourceNameFromPath("::APP_SKINS"), "APP_SKINS");
    EXPECT_EQ(ResourceNameFromPath("::"), "");
}

TEST(Resources, FoundByTypeAndNameWithTheFirstTableWinning) {
    // The literals hold a trailing null. The entries give sizes 3 and 6, which leave it out.
    static const unsigned char one[] = "one";
    static const unsigned char two[] = "second";
    static const ResourceEntry first[] = {{"ORYXXML", "RES_TEST_A", one, 3}};
    static const ResourceEntry second[] = {{"ORYXXML", "RES_TEST_A", two, 6},
                                           {"GDIPLUS", "RES_TEST_B", two, 6}};
    RegisterResourceTable(first, 1);
    RegisterResourceTable(second, 2);
    // Registering a table a second time is ignored. Among the other two, the table registered
    // first wins for a type and name they share, so RES_TEST_A gives "one".
    RegisterResourceTable(first, 1); // no second registration

    // Type and name are matched without regard to case in either argument.
    const ResourceData a = FindResource("ORYXXML", "res_test_a");
    ASSERT_TRUE(a);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(a.data), a.size), "one");
    ASSERT_TRUE(FindResource("gdiplus", "RES_TEST_B"));
    EXPECT_EQ(FindResource("GDIPLUS", "RES_TEST_B").size, 6u);
    // The name must match in full and under its own type. Neither another type's name nor a prefix
    // is found.
    EXPECT_FALSE(FindResource("ORYXXML", "RES_TEST_B"));
    EXPECT_FALSE(FindResource("ORYXXML", "RES_TEST"));
}

// The encoding after '.' and the modifier after '@' are ignored, and letter case doesn't matter
// ("DE_de"). A bare language or an unlisted region ("de_BE") gets that language's default id.
// Empty, unknown, C and POSIX names all give the same id as en_US.
TEST(Locale, LanguageIdsOfLocaleNames) {
    struct Case {
        const char* name;
        std::uint16_t id;
    };
    const Case cases[] = {
        {"de_DE.UTF-8", 0x0407},  {"de_CH", 0x0807},      {"de", 0x0407},          {"de_BE.UTF-8", 0x0407},
        {"en_US.UTF-8", 0x0409},  {"en_GB", 0x0809},      {"zh_HK.UTF-8", 0x0C04}, {"zh_TW.Big5", 0x0404},
        {"zh_CN.GB2312", 0x0804}, {"zh_MO", 0x1404},      {"zh", 0x0804},          {"ja_JP.eucJP", 0x0411},
        {"ko_KR", 0x0412},        {"fr_FR@euro", 0x040C}, {"fr_CA", 0x0C0C},       {"es_ES", 0x0C0A},
        {"es_MX", 0x080A},        {"es", 0x0C0A},         {"it_IT", 0x0410},       {"ru_RU.KOI8-R", 0x0419},
        {"pt_BR", 0x0416},        {"pt_PT", 0x0816},      {"C", 0x0409},           {"POSIX", 0x0409},
        {"C.UTF-8", 0x0409},      {"", 0x0409},           {"xx_YY", 0x0409},       {"DE_de", 0x0407},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LanguageIdFromLocaleName(c.name), c.id) << c.name;
}

// Sets or clears an environment variable for one test.
class ScopedVariable {
public:
    // The current value, if any, is saved first so the destructor can put it back. A null value
    // removes the variable.
    ScopedVariable(const char* name, const char* value) : m_name(name) {
        if (const char* old = std::getenv(name))
            m_previous = old;
        if (value != nullptr)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedVariable() {
        if (m_previous)
            setenv(m_name, m_previous->c_str(), 1);
        else
            unsetenv(m_name);
    }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    // Only the pointer is kept, so the name must outlive the object; the tests pass string
    // literals.
    const char* m_name;
    std::optional<std::string> m_previous;
};

// LC_ALL wins over LC_MESSAGES, which wins over LANG, and an empty LC_ALL counts as unset. A
// non-zero override beats the environment, and 0 removes it.
TEST(Locale, UserLanguageFromTheEnvironmentAndTheOverride) {
    {
        ScopedVariable all("LC_ALL", nullptr);
        ScopedVariable messages("LC_MESSAGES", nullptr);
        ScopedVariable lang("LANG", "de_DE.UTF-8");
        EXPECT_EQ(GetUserLanguageId(), 0x0407);
        ScopedVariable messagesSet("LC_MESSAGES", "zh_HK.UTF-8");
        EXPECT_EQ(GetUserLanguageId(), 0x0C04);
        ScopedVariable allSet("LC_ALL", "ja_JP.UTF-8");
        EXPECT_EQ(GetUserLanguageId(), 0x0411);
        ScopedVariable allEmpty("LC_ALL", "");
        EXPECT_EQ(GetUserLanguageId(), 0x0C04);

        SetUserLanguageIdOverride(0x0419);
        EXPECT_EQ(GetUserLanguageId(), 0x0419);
        SetUserLanguageIdOverride(0);
        EXPECT_EQ(GetUserLanguageId(), 0x0C04);
    }
    // The inner block's variables were restored in reverse order on leaving it. With all three
    // unset now, the result is the en_US id.
    ScopedVariable all("LC_ALL", nullptr);
    ScopedVariable messages("LC_MESSAGES", nullptr);
    ScopedVariable lang("LANG", nullptr);
    EXPECT_EQ(GetUserLanguageId(), 0x0409);
}

} // namespace
} // namespace Oryx::Platform
