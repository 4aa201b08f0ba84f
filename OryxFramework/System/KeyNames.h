#pragma once
// The framework's key vocabulary: "VKEY_" names (used in hot-key
// descriptions) with their virtual-key codes, English display names of the
// keys, and key labels for menu texts.
//
// The tables are process-wide, built on first use (thread-safe static
// initialisation) and read-only afterwards.
#include "Utilities/Storage/String.h"

#include <cstdint>

namespace Oryx {

// The virtual-key code of a "VKEY_" name (compared exactly); 0 when unknown.
std::uint32_t LookupKeyName(const String& name);
// The number of "VKEY_" names known.
std::int32_t GetKeyNameCount();
// The English display text of a virtual key; empty when it has none.
String GetKeyDisplayName(std::uint32_t virtualKey);
// The label of a key code: "Ctrl+", "Alt+", "Shift+", "Cmd+" for the
// modifier bits present, then the key's display text, or for a character
// code 1 to 26 "Ctrl+" and the letter, or a character from 33 to 126 itself.
String GetKeyLabel(std::uint32_t keyCode);

} // namespace Oryx
