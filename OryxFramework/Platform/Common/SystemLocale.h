#pragma once
// The system's part of the user's language, for Common/Locale.cpp.
#include <cstdint>

namespace Oryx::Platform {

// The user's interface language as the system tells it (Linux: LC_ALL,
// LC_MESSAGES or LANG; Windows: GetUserDefaultUILanguage), 0x0409 when it
// tells nothing usable.
std::uint16_t SystemUserLanguageId();

} // namespace Oryx::Platform
