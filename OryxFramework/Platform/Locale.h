#pragma once
// The user's language, as a Windows language identifier (LANGID): the
// primary language in the low 10 bits, the sublanguage (country) above
// ("de_DE" is 0x0407, "zh_HK" 0x0C04).
#include <cstdint>
#include <string_view>

namespace Oryx::Platform {

// The language of the user interface: from LC_ALL, else LC_MESSAGES, else
// LANG (the first that is set and not empty). "C", "POSIX", an unset
// locale and an unknown language give English (United States), 0x0409.
// A value set with SetUserLanguageIdOverride takes precedence.
std::uint16_t GetUserLanguageId();

// The language identifier of a locale name such as "de_DE.UTF-8",
// "fr_CA", "zh_TW.Big5" or "pt". A country the table does not know gives
// the language's default sublanguage.
std::uint16_t LanguageIdFromLocaleName(std::string_view name);

// For tests: makes GetUserLanguageId return `languageId`; 0 removes the
// override.
void SetUserLanguageIdOverride(std::uint16_t languageId);

} // namespace Oryx::Platform
