/*
 * Turns a locale name such as "pt_BR.UTF-8" into a 16-bit language identifier. Its language code
 * is looked up in kLanguages, and its country in kCountries for a sublanguage that differs from
 * the language's default; any name whose language is unknown gives English (United States).
 * GetUserLanguageId returns the override when one is set and otherwise asks the system, so an
 * override set through SetUserLanguageIdOverride hides the system's value until it is set back to
 * zero.
 */
#include "Platform/Locale.h"

#include "Platform/Common/SystemLocale.h"

#include <atomic>
#include <string>

namespace Oryx::Platform {

namespace {

// Equals MakeLanguageId(0x09, 1): (1 << 10) | 0x09 = 0x0409. It is returned for any unknown
// language, an empty name included.
constexpr std::uint16_t kEnglishUnitedStates = 0x0409;

// Zero means no override, so SetUserLanguageIdOverride(0) clears it. Relaxed ordering is enough
// because only this one value is shared.
std::atomic<std::uint16_t> g_override{0};

// The sublanguage goes above bit 10 and the primary identifier into the low ten bits. For example,
// MakeLanguageId(0x0A, 3) = 0x0C00 | 0x0A = 0x0C0A.
constexpr std::uint16_t MakeLanguageId(std::uint16_t primary, std::uint16_t sublanguage) {
    return static_cast<std::uint16_t>((sublanguage << 10) | primary);
}

struct Language {
    const char* code;          // ISO 639 code
    std::uint16_t primary;     // primary language identifier
    std::uint16_t sublanguage; // default sublanguage
};

// Languages with their Windows primary identifier and default sublanguage.
constexpr Language kLanguages[] = {
    {"ar", 0x01, 1}, {"bg", 0x02, 1}, {"ca", 0x03, 1}, {"zh", 0x04, 2}, {"cs", 0x05, 1}, {"da", 0x06, 1},
    {"de", 0x07, 1}, {"el", 0x08, 1}, {"en", 0x09, 1}, {"es", 0x0A, 3}, {"fi", 0x0B, 1}, {"fr", 0x0C, 1},
    {"he", 0x0D, 1}, {"hu", 0x0E, 1}, {"is", 0x0F, 1}, {"it", 0x10, 1}, {"ja", 0x11, 1}, {"ko", 0x12, 1},
    {"nl", 0x13, 1}, {"nb", 0x14, 1}, {"no", 0x14, 1}, {"nn", 0x14, 2}, {"pl", 0x15, 1}, {"pt", 0x16, 1},
    {"rm", 0x17, 1}, {"ro", 0x18, 1}, {"ru", 0x19, 1}, {"hr", 0x1A, 1}, {"sk", 0x1B, 1}, {"sq", 0x1C, 1},
    {"sv", 0x1D, 1}, {"th", 0x1E, 1}, {"tr", 0x1F, 1}, {"ur", 0x20, 1}, {"id", 0x21, 1}, {"uk", 0x22, 1},
    {"be", 0x23, 1}, {"sl", 0x24, 1}, {"et", 0x25, 1}, {"lv", 0x26, 1}, {"lt", 0x27, 1}, {"fa", 0x29, 1},
    {"vi", 0x2A, 1}, {"hy", 0x2B, 1}, {"eu", 0x2D, 1}, {"mk", 0x2F, 1}, {"af", 0x36, 1}, {"ka", 0x37, 1},
    {"hi", 0x39, 1}, {"ms", 0x3E, 1}, {"kk", 0x3F, 1}, {"sw", 0x41, 1}, {"bn", 0x45, 1}, {"ta", 0x49, 1},
    {"gl", 0x56, 1},
};

// Consulted only after a language has matched. The primary field ties each country to its
// language, so "CH" gives sublanguage 2 for German but 4 for French.
struct Country {
    std::uint16_t primary;
    const char* country; // ISO 3166 code
    std::uint16_t sublanguage;
};

// Sublanguages that differ from the language's default.
constexpr Country kCountries[] = {
    {0x01, "SA", 1},  {0x01, "IQ", 2},  {0x01, "EG", 3},  {0x01, "MA", 6}, {0x01, "AE", 14}, {0x04, "TW", 1},
    {0x04, "CN", 2},  {0x04, "HK", 3},  {0x04, "SG", 4},  {0x04, "MO", 5}, {0x07, "DE", 1},  {0x07, "CH", 2},
    {0x07, "AT", 3},  {0x07, "LU", 4},  {0x07, "LI", 5},  {0x09, "US", 1}, {0x09, "GB", 2},  {0x09, "AU", 3},
    {0x09, "CA", 4},  {0x09, "NZ", 5},  {0x09, "IE", 6},  {0x09, "ZA", 7}, {0x09, "IN", 16}, {0x09, "SG", 18},
    {0x0A, "ES", 3},  {0x0A, "MX", 2},  {0x0A, "GT", 4},  {0x0A, "VE", 8}, {0x0A, "CO", 9},  {0x0A, "PE", 10},
    {0x0A, "AR", 11}, {0x0A, "CL", 13}, {0x0A, "US", 21}, {0x0C, "FR", 1}, {0x0C, "BE", 2},  {0x0C, "CA", 3},
    {0x0C, "CH", 4},  {0x0C, "LU", 5},  {0x10, "IT", 1},  {0x10, "CH", 2}, {0x13, "NL", 1},  {0x13, "BE", 2},
    {0x16, "BR", 1},  {0x16, "PT", 2},  {0x1D, "SE", 1},  {0x1D, "FI", 2},
};

char ToLowerAscii(char ch) noexcept {
    return ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch - 'A' + 'a') : ch;
}

char ToUpperAscii(char ch) noexcept {
    return ch >= 'a' && ch <= 'z' ? static_cast<char>(ch - 'a' + 'A') : ch;
}

} // namespace

// Trace of "pt_BR.UTF-8": the codeset is cut off, language "pt" and country "BR" are found, giving
// entry 0x16 with sublanguage 1, and the result is (1 << 10) | 0x16 = 0x0416.
std::uint16_t LanguageIdFromLocaleName(std::string_view name) {
    // language[_COUNTRY][.codeset][@modifier]
    const std::size_t end = name.find_first_of(".@");
    if (end != std::string_view::npos)
        name = name.substr(0, end);
    // Both '_' and '-' separate. With neither, the whole name is the language and the country
    // stays empty; an empty country matches no kCountries entry, so "de" gives the default 0x0407.
    const std::size_t underscore = name.find_first_of("_-");
    std::string language(name.substr(0, underscore));
    std::string country(underscore == std::string_view::npos ? std::string_view()
                                                             : name.substr(underscore + 1));
    // Case is folded so that "PT-br" finds the same entries as "pt_BR".
    for (char& ch : language)
        ch = ToLowerAscii(ch);
    for (char& ch : country)
        ch = ToUpperAscii(ch);

    // The first entry with the code decides and returns, whether or not its country matched.
    for (const Language& entry : kLanguages) {
        if (language != entry.code)
            continue;
        for (const Country& sub : kCountries) {
            if (sub.primary == entry.primary && country == sub.country)
                return MakeLanguageId(entry.primary, sub.sublanguage);
        }
        return MakeLanguageId(entry.primary, entry.sublanguage);
    }
    return kEnglishUnitedStates;
}

// A non-zero override wins over the system's language.
std::uint16_t GetUserLanguageId() {
    const std::uint16_t forced = g_override.load(std::memory_order_relaxed);
    if (forced != 0)
        return forced;
    return SystemUserLanguageId();
}

void SetUserLanguageIdOverride(std::uint16_t languageId) {
    g_override.store(languageId, std::memory_order_relaxed);
}

} // namespace Oryx::Platform
