/*
 * Returns the user's default interface language ID, or 0x0409 when the system reports zero.
 */
#include "Platform/Common/SystemLocale.h"

#include <windows.h>

namespace Oryx::Platform {

std::uint16_t SystemUserLanguageId() {
    const LANGID language = GetUserDefaultUILanguage();
    return language != 0 ? static_cast<std::uint16_t>(language) : std::uint16_t{0x0409};
}

} // namespace Oryx::Platform
