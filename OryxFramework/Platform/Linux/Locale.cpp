#include "Platform/Common/SystemLocale.h"
#include "Platform/Locale.h"

#include <cstdlib>

namespace Oryx::Platform {

namespace {

const char* LocaleEnvironment() {
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && *value != '\0')
            return value;
    }
    return nullptr;
}

} // namespace

std::uint16_t SystemUserLanguageId() {
    // "C", "POSIX" and unknown names give English (United States).
    const char* locale = LocaleEnvironment();
    return locale == nullptr ? std::uint16_t{0x0409} : LanguageIdFromLocaleName(locale);
}

} // namespace Oryx::Platform
