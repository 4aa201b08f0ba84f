/*
 * Maps "VKEY_" names to virtual-key codes and codes to English display texts, and builds menu
 * labels from key codes. One fixed table of entries feeds both lookups. KeyTables turns it into a
 * name-to-code map and a 256-slot display array, held in a function-local static that Tables()
 * builds on its first call and that is only read afterwards. LookupKeyName, GetKeyNameCount and
 * GetKeyDisplayName read those tables. GetKeyLabel puts modifier names in front of either the
 * display text from GetKeyDisplayName or, when the code holds no virtual key, a character.
 */
#include "System/KeyNames.h"

#include "System/KeyCodes.h"

#include <array>
#include <map>

namespace Oryx {

namespace {

// One row of the table; several rows may carry the same code, as VKEY_KANA, VKEY_HANGEUL and
// VKEY_HANGUL all do with 0x15.
struct KeyNameEntry {
    const char16_t* name;
    // A single byte, so every code is a valid index into the 256-slot display array without a
    // range check.
    std::uint8_t code;
    // Null for keys without a display text; for names that share a code
    // only the first carries the text.
    const char16_t* display;
};

// clang-format off
constexpr KeyNameEntry kKeyNames[] = {
    {u"VKEY_BACK", 0x08, nullptr},
    {u"VKEY_TAB", 0x09, nullptr},
    {u"VKEY_CLEAR", 0x0C, u"Clear"},
    {u"VKEY_RETURN", 0x0D, u"Return"},
    {u"VKEY_SHIFT", 0x10, u"Shift"},
    {u"VKEY_CONTROL", 0x11, u"Control"},
    {u"VKEY_MENU", 0x12, u"Menu"},
    {u"VKEY_PAUSE", 0x13, u"Pause"},
    {u"VKEY_CAPITAL", 0x14, u"Capital"},
    {u"VKEY_KANA", 0x15, u"Kana"},
    {u"VKEY_HANGEUL", 0x15, nullptr},
    {u"VKEY_HANGUL", 0x15, nullptr},
    {u"VKEY_JUNJA", 0x17, u"Junja"},
    {u"VKEY_FINAL", 0x18, u"Final"},
    {u"VKEY_HANJA", 0x19, u"Hanja"},
    {u"VKEY_KANJI", 0x19, nullptr},
    {u"VKEY_ESCAPE", 0x1B, u"Escape"},
    {u"VKEY_CONVERT", 0x1C, u"Convert"},
    {u"VKEY_NONCONVERT", 0x1D, u"Non-convert"},
    {u"VKEY_ACCEPT", 0x1E, u"Accept"},
    {u"VKEY_MODECHANGE", 0x1F, u"Mode Change"},
    {u"VKEY_SPACE", 0x20, u"Space"},
    {u"VKEY_PAGEUP", 0x21, u"Page Up"},
    {u"VKEY_PAGEDN", 0x22, u"Page Down"},
    {u"VKEY_END", 0x23, u"End"},
    {u"VKEY_HOME", 0x24, u"Home"},
    {u"VKEY_LEFT", 0x25, u"Left Arrow"},
    {u"VKEY_UP", 0x26, u"Up Arrow"},
    {u"VKEY_RIGHT", 0x27, u"Right Arrow"},
    {u"VKEY_DOWN", 0x28, u"Down Arrow"},
    {u"VKEY_SELECT", 0x29, u"Select"},
    {u"VKEY_PRINT", 0x2A, u"Print"},
    {u"VKEY_EXECUTE", 0x2B, u"Execute"},
    {u"VKEY_SNAPSHOT", 0x2C, u"Snapshot"},
    {u"VKEY_INSERT", 0x2D, u"Insert"},
    {u"VKEY_DELETE", 0x2E, u"Del"},
    {u"VKEY_HELP", 0x2F, u"Help"},
    {u"VKEY_0", 0x30, u"0"},
    {u"VKEY_1", 0x31, u"1"},
    {u"VKEY_2", 0x32, u"2"},
    {u"VKEY_3", 0x33, u"3"},
    {u"VKEY_4", 0x34, u"4"},
    {u"VKEY_5", 0x35, u"5"},
    {u"VKEY_6", 0x36, u"6"},
    {u"VKEY_7", 0x37, u"7"},
    {u"VKEY_8", 0x38, u"8"},
    {u"VKEY_9", 0x39, u"9"},
    {u"VKEY_A", 0x41, u"A"},
    {u"VKEY_B", 0x42, u"B"},
    {u"VKEY_C", 0x43, u"C"},
    {u"VKEY_D", 0x44, u"D"},
    {u"VKEY_E", 0x45, u"E"},
    {u"VKEY_F", 0x46, u"F"},
    {u"VKEY_G", 0x47, u"G"},
    {u"VKEY_H", 0x48, u"H"},
    {u"VKEY_I", 0x49, u"I"},
    {u"VKEY_J", 0x4A, u"J"},
    {u"VKEY_K", 0x4B, u"K"},
    {u"VKEY_L", 0x4C, u"L"},
    {u"VKEY_M", 0x4D, u"M"},
    {u"VKEY_N", 0x4E, u"N"},
    {u"VKEY_O", 0x4F, u"O"},
    {u"VKEY_P", 0x50, u"P"},
    {u"VKEY_Q", 0x51, u"Q"},
    {u"VKEY_R", 0x52, u"R"},
    {u"VKEY_S", 0x53, u"S"},
    {u"VKEY_T", 0x54, u"T"},
    {u"VKEY_U", 0x55, u"U"},
    {u"VKEY_V", 0x56, u"V"},
    {u"VKEY_W", 0x57, u"W"},
    {u"VKEY_X", 0x58, u"X"},
    {u"VKEY_Y", 0x59, u"Y"},
    {u"VKEY_Z", 0x5A, u"Z"},
    {u"VKEY_LWIN", 0x5B, u"Left Win"},
    {u"VKEY_RWIN", 0x5C, u"Right Win"},
    {u"VKEY_APPS", 0x5D, u"Apps"},
    {u"VKEY_SLEEP", 0x5F, u"Sleep"},
    {u"VKEY_NUMPAD0", 0x60, u"Numpad 0"},
    {u"VKEY_NUMPAD1", 0x61, u"Numpad 1"},
    {u"VKEY_NUMPAD2", 0x62, u"Numpad 2"},
    {u"VKEY_NUMPAD3", 0x63, u"Numpad 3"},
    {u"VKEY_NUMPAD4", 0x64, u"Numpad 4"},
    {u"VKEY_NUMPAD5", 0x65, u"Numpad 5"},
    {u"VKEY_NUMPAD6", 0x66, u"Numpad 6"},
    {u"VKEY_NUMPAD7", 0x67, u"Numpad 7"},
    {u"VKEY_NUMPAD8", 0x68, u"Numpad 8"},
    {u"VKEY_NUMPAD9", 0x69, u"Numpad 9"},
    {u"VKEY_MULTIPLY", 0x6A, u"*"},
    {u"VKEY_ADD", 0x6B, u"+"},
    {u"VKEY_SEPARATOR", 0x6C, u"Separator"},
    {u"VKEY_SUBTRACT", 0x6D, u"-"},
    {u"VKEY_DECIMAL", 0x6E, u"."},
    {u"VKEY_DIVIDE", 0x6F, u"/"},
    {u"VKEY_F1", 0x70, u"F1"},
    {u"VKEY_F2", 0x71, u"F2"},
    {u"VKEY_F3", 0x72, u"F3"},
    {u"VKEY_F4", 0x73, u"F4"},
    {u"VKEY_F5", 0x74, u"F5"},
    {u"VKEY_F6", 0x75, u"F6"},
    {u"VKEY_F7", 0x76, u"F7"},
    {u"VKEY_F8", 0x77, u"F8"},
    {u"VKEY_F9", 0x78, u"F9"},
    {u"VKEY_F10", 0x79, u"F10"},
    {u"VKEY_F11", 0x7A, u"F11"},
    {u"VKEY_F12", 0x7B, u"F12"},
    {u"VKEY_F13", 0x7C, u"F13"},
    {u"VKEY_F14", 0x7D, u"F14"},
    {u"VKEY_F15", 0x7E, u"F15"},
    {u"VKEY_F16", 0x7F, u"F16"},
    {u"VKEY_F17", 0x80, u"F17"},
    {u"VKEY_F18", 0x81, u"F18"},
    {u"VKEY_F19", 0x82, u"F19"},
    {u"VKEY_F20", 0x83, u"F20"},
    {u"VKEY_F21", 0x84, u"F21"},
    {u"VKEY_F22", 0x85, u"F22"},
    {u"VKEY_F23", 0x86, u"F23"},
    {u"VKEY_F24", 0x87, u"F24"},
    {u"VKEY_NUMLOCK", 0x90, u"Numlock"},
    {u"VKEY_SCROLL", 0x91, u"Scroll"},
    {u"VKEY_OEM_NEC_EQUAL", 0x92, u"NEC Equal"},
    {u"VKEY_OEM_FJ_JISHO", 0x92, nullptr},
    {u"VKEY_OEM_FJ_MASSHOU", 0x93, u"Masshou"},
    {u"VKEY_OEM_FJ_TOUROKU", 0x94, u"Touroku"},
    {u"VKEY_OEM_FJ_LOYA", 0x95, u"Loya"},
    {u"VKEY_OEM_FJ_ROYA", 0x96, u"Roya"},
    {u"VKEY_LSHIFT", 0xA0, u"Left Shift"},
    {u"VKEY_RSHIFT", 0xA1, u"Right Shift"},
    {u"VKEY_LCONTROL", 0xA2, u"Left Control"},
    {u"VKEY_RCONTROL", 0xA3, u"Right Control"},
    {u"VKEY_LMENU", 0xA4, u"Left Menu"},
    {u"VKEY_RMENU", 0xA5, u"Right Menu"},
    {u"VKEY_BROWSER_BACK", 0xA6, u"Browser Back"},
    {u"VKEY_BROWSER_FORWARD", 0xA7, u"Browser Forward"},
    {u"VKEY_BROWSER_REFRESH", 0xA8, u"Browser Refresh"},
    {u"VKEY_BROWSER_STOP", 0xA9, u"Browser Stop"},
    {u"VKEY_BROWSER_SEARCH", 0xAA, u"Browser Search"},
    {u"VKEY_BROWSER_FAVORITES", 0xAB, u"Browser Favorites"},
    {u"VKEY_BROWSER_HOME", 0xAC, u"Browser Home"},
    {u"VKEY_VOLUME_MUTE", 0xAD, u"Volume Mute"},
    {u"VKEY_VOLUME_DOWN", 0xAE, u"Volume Down"},
    {u"VKEY_VOLUME_UP", 0xAF, u"Volume Up"},
    {u"VKEY_MEDIA_NEXT_TRACK", 0xB0, u"Media Next Track"},
    {u"VKEY_MEDIA_PREV_TRACK", 0xB1, u"Media Prev Track"},
    {u"VKEY_MEDIA_STOP", 0xB2, u"Media Stop"},
    {u"VKEY_MEDIA_PLAY_PAUSE", 0xB3, u"Media Play Pause"},
    {u"VKEY_LAUNCH_MAIL", 0xB4, u"Launch Mail"},
    {u"VKEY_LAUNCH_MEDIA_SELECT", 0xB5, u"Launch Media Select"},
    {u"VKEY_LAUNCH_APP1", 0xB6, u"Launch App 1"},
    {u"VKEY_LAUNCH_APP2", 0xB7, u"Launch App 2"},
};
// clang-format on

struct KeyTables {
    // Keyed by the exact name string; no row has code 0, so LookupKeyName can use 0 to mean an
    // unknown name.
    std::map<String, std::uint32_t> byName;
    // Indexed by virtual-key code; the value initialisation leaves the slots of codes without a
    // text null.
    std::array<const char16_t*, 256> display{};

    // Fills both tables in table order. Since the names are distinct, emplace keeps every one. For
    // a shared code the first row with a text wins, so 0x19 shows "Hanja" and VKEY_KANJI adds only
    // a name.
    KeyTables() {
        for (const KeyNameEntry& entry : kKeyNames) {
            byName.emplace(String(entry.name), entry.code);
            if (entry.display != nullptr && display[entry.code] == nullptr)
                display[entry.code] = entry.display;
        }
    }
};

// Built once on the first call, with the initialisation made thread-safe by the language, and
// returned by reference for the rest of the process.
const KeyTables& Tables() {
    static const KeyTables tables;
    return tables;
}

} // namespace

std::uint32_t LookupKeyName(const String& name) {
    const auto& byName = Tables().byName;
    const auto found = byName.find(name);
    // For example "VKEY_F5" gives 0x74, while "vkey_f5" or "F5" give 0.
    return found == byName.end() ? 0 : found->second;
}

std::int32_t GetKeyNameCount() {
    // Counts names, not codes: each of the rows that share 0x15, 0x19 and 0x92 is counted.
    return static_cast<std::int32_t>(Tables().byName.size());
}

String GetKeyDisplayName(std::uint32_t virtualKey) {
    // The display array holds only 256 slots, so larger values are refused here; 0x100 yields an
    // empty string.
    if (virtualKey > 0xFF)
        return String();
    const char16_t* text = Tables().display[virtualKey];
    // Codes without a text, such as 0x08, or 0x3A, which has no row, also give an empty string.
    return text != nullptr ? String(text) : String();
}

// Builds the modifier prefix first, in the fixed order Ctrl, Alt, Shift, Cmd, then appends the key
// part.
String GetKeyLabel(std::uint32_t keyCode) {
    String label;
    if (keyCode & Keys::kCtrlBit)
        label += u"Ctrl+";
    if (keyCode & Keys::kAltBit)
        label += u"Alt+";
    if (keyCode & Keys::kShiftBit)
        label += u"Shift+";
    if (keyCode & Keys::kWinBit)
        label += u"Cmd+";
    // A non-zero virtual key ends the label with its display text, so the Ctrl bit with key 0x41
    // gives "Ctrl+A". A key without a text leaves only the prefix.
    const std::uint32_t key = Keys::VirtualKeyOf(keyCode);
    if (key != 0)
        return label + GetKeyDisplayName(key);
    const std::uint32_t character = Keys::CharacterOf(keyCode);
    // Codes 1 to 26 are shown as Ctrl with a letter: 3 + 64 = 67 is 'C', giving "Ctrl+C".
    if (character >= 1 && character <= 26) {
        label += u"Ctrl+";
        label += static_cast<char16_t>(character + 64);
    } else if (character >= 33 && character <= 126) {
        label += static_cast<char16_t>(character);
    }
    return label;
}

} // namespace Oryx
