#pragma once
// The desktop's default user-interface font, as fontconfig resolves the
// generic family "sans-serif" with the user's configuration: its family
// name, its size in points and its style bits (1 bold, 2 italic).
// Any thread; fontconfig is initialised on first use.
#include <cstdint>
#include <optional>
#include <string>

namespace Oryx::Platform {

struct SystemFont {
    std::string family; // UTF-8
    float points = 0.0f;
    std::int32_t style = 0;
};

// Nullopt when fontconfig finds no font at all.
std::optional<SystemFont> GetSystemUiFont();

} // namespace Oryx::Platform
