// SDL key codes mapped to the system's virtual-key codes.
#include "Platform/Linux/SdlWindowSystem.h"

namespace Oryx::Platform::Sdl {

namespace {

// Several key codes may share a virtual key. Both Shift keys give 0x10, and keypad Enter gives
// 0x0D like Return.
struct KeyEntry {
    SDL_Keycode key;
    std::uint8_t virtualKey;
};

// Keys that are not letters, digits or function keys.
constexpr KeyEntry kKeys[] = {
    {SDLK_BACKSPACE, 0x08}, {SDLK_TAB, 0x09}, {SDLK_CLEAR, 0x0C}, {SDLK_RETURN, 0x0D},
    {SDLK_LSHIFT, 0x10}, {SDLK_RSHIFT, 0x10}, {SDLK_LCTRL, 0x11}, {SDLK_RCTRL, 0x11},
    {SDLK_LALT, 0x12}, {SDLK_RALT, 0x12}, {SDLK_PAUSE, 0x13}, {SDLK_CAPSLOCK, 0x14},
    {SDLK_ESCAPE, 0x1B}, {SDLK_MODE, 0x1F}, {SDLK_SPACE, 0x20}, {SDLK_PAGEUP, 0x21},
    {SDLK_PAGEDOWN, 0x22}, {SDLK_END, 0x23}, {SDLK_HOME, 0x24}, {SDLK_LEFT, 0x25},
    {SDLK_UP, 0x26}, {SDLK_RIGHT, 0x27}, {SDLK_DOWN, 0x28}, {SDLK_SELECT, 0x29},
    {SDLK_EXECUTE, 0x2B}, {SDLK_PRINTSCREEN, 0x2C}, {SDLK_INSERT, 0x2D}, {SDLK_DELETE, 0x2E},
    {SDLK_HELP, 0x2F}, {SDLK_LGUI, 0x5B}, {SDLK_RGUI, 0x5C}, {SDLK_APPLICATION, 0x5D},
    {SDLK_SLEEP, 0x5F}, {SDLK_KP_0, 0x60}, {SDLK_KP_1, 0x61}, {SDLK_KP_2, 0x62},
    {SDLK_KP_3, 0x63}, {SDLK_KP_4, 0x64}, {SDLK_KP_5, 0x65}, {SDLK_KP_6, 0x66},
    {SDLK_KP_7, 0x67}, {SDLK_KP_8, 0x68}, {SDLK_KP_9, 0x69}, {SDLK_KP_MULTIPLY, 0x6A},
    {SDLK_KP_PLUS, 0x6B}, {SDLK_SEPARATOR, 0x6C}, {SDLK_KP_MINUS, 0x6D}, {SDLK_KP_PERIOD, 0x6E},
    {SDLK_KP_DECIMAL, 0x6E}, {SDLK_KP_DIVIDE, 0x6F}, {SDLK_KP_ENTER, 0x0D}, {SDLK_KP_EQUALS, 0x92},
    {SDLK_NUMLOCKCLEAR, 0x90}, {SDLK_SCROLLLOCK, 0x91}, {SDLK_AC_BACK, 0xA6}, {SDLK_AC_FORWARD, 0xA7},
    {SDLK_AC_REFRESH, 0xA8}, {SDLK_AC_STOP, 0xA9}, {SDLK_AC_SEARCH, 0xAA}, {SDLK_AC_BOOKMARKS, 0xAB},
    {SDLK_AC_HOME, 0xAC}, {SDLK_AUDIOMUTE, 0xAD}, {SDLK_MUTE, 0xAD}, {SDLK_VOLUMEDOWN, 0xAE},
    {SDLK_VOLUMEUP, 0xAF}, {SDLK_AUDIONEXT, 0xB0}, {SDLK_AUDIOPREV, 0xB1}, {SDLK_AUDIOSTOP, 0xB2},
    {SDLK_AUDIOPLAY, 0xB3}, {SDLK_MAIL, 0xB4}, {SDLK_MEDIASELECT, 0xB5}, {SDLK_COMPUTER, 0xB6},
    {SDLK_CALCULATOR, 0xB7},
};

// Punctuation keys by position (the system's OEM keys of a US layout).
struct ScancodeEntry {
    SDL_Scancode scancode;
    std::uint8_t virtualKey;
};
// Matched by scancode, so these keys get the same virtual key whatever character the layout puts
// on them.
constexpr ScancodeEntry kScancodes[] = {
    {SDL_SCANCODE_SEMICOLON, 0xBA}, {SDL_SCANCODE_EQUALS, 0xBB}, {SDL_SCANCODE_COMMA, 0xBC},
    {SDL_SCANCODE_MINUS, 0xBD},     {SDL_SCANCODE_PERIOD, 0xBE}, {SDL_SCANCODE_SLASH, 0xBF},
    {SDL_SCANCODE_GRAVE, 0xC0},     {SDL_SCANCODE_LEFTBRACKET, 0xDB}, {SDL_SCANCODE_BACKSLASH, 0xDC},
    {SDL_SCANCODE_RIGHTBRACKET, 0xDD}, {SDL_SCANCODE_APOSTROPHE, 0xDE}, {SDL_SCANCODE_NONUSBACKSLASH, 0xE2},
};

} // namespace

// Letters, digits and F1 to F24 are computed from their ranges: 'c' gives 0x41 + 2 = 0x43, and F13
// gives 0x7C. Other keys are looked up in kKeys by key code, then in kScancodes by position. The
// first match wins, and an unmapped key gives 0.
std::uint32_t VirtualKeyFromSdl(SDL_Keycode key, SDL_Scancode scancode) noexcept {
    if (key >= SDLK_a && key <= SDLK_z)
        return 0x41 + static_cast<std::uint32_t>(key - SDLK_a);
    if (key >= SDLK_0 && key <= SDLK_9)
        return 0x30 + static_cast<std::uint32_t>(key - SDLK_0);
    if (key >= SDLK_F1 && key <= SDLK_F12)
        return 0x70 + static_cast<std::uint32_t>(key - SDLK_F1);
    if (key >= SDLK_F13 && key <= SDLK_F24)
        return 0x7C + static_cast<std::uint32_t>(key - SDLK_F13);
    for (const KeyEntry& entry : kKeys) {
        if (entry.key == key)
            return entry.virtualKey;
    }
    for (const ScancodeEntry& entry : kScancodes) {
        if (entry.scancode == scancode)
            return entry.virtualKey;
    }
    return 0;
}

// The codes 0xA0 to 0xA5 map straight to the side-specific modifier scancodes. Letters and digits
// go through the current layout with SDL_GetScancodeFromKey, while F keys use the scancode range.
// Other codes take the first kKeys entry with that virtual key, so 0x10 gives left Shift and 0x0D
// gives Return. Unknown codes give SDL_SCANCODE_UNKNOWN.
SDL_Scancode ScancodeFromVirtualKey(std::uint32_t virtualKey) noexcept {
    switch (virtualKey) {
    case 0xA0: return SDL_SCANCODE_LSHIFT;
    case 0xA1: return SDL_SCANCODE_RSHIFT;
    case 0xA2: return SDL_SCANCODE_LCTRL;
    case 0xA3: return SDL_SCANCODE_RCTRL;
    case 0xA4: return SDL_SCANCODE_LALT;
    case 0xA5: return SDL_SCANCODE_RALT;
    default: break;
    }
    if (virtualKey >= 0x41 && virtualKey <= 0x5A)
        return SDL_GetScancodeFromKey(SDLK_a + static_cast<SDL_Keycode>(virtualKey - 0x41));
    if (virtualKey >= 0x30 && virtualKey <= 0x39)
        return SDL_GetScancodeFromKey(SDLK_0 + static_cast<SDL_Keycode>(virtualKey - 0x30));
    if (virtualKey >= 0x70 && virtualKey <= 0x7B)
        return static_cast<SDL_Scancode>(SDL_SCANCODE_F1 + static_cast<int>(virtualKey - 0x70));
    if (virtualKey >= 0x7C && virtualKey <= 0x87)
        return static_cast<SDL_Scancode>(SDL_SCANCODE_F13 + static_cast<int>(virtualKey - 0x7C));
    for (const KeyEntry& entry : kKeys) {
        if (entry.virtualKey == virtualKey)
            return SDL_GetScancodeFromKey(entry.key);
    }
    for (const ScancodeEntry& entry : kScancodes) {
        if (entry.virtualKey == virtualKey)
            return entry.scancode;
    }
    return SDL_SCANCODE_UNKNOWN;
}

// Each modifier sets a shared bit plus a side bit. Left Ctrl gives 0x001 | 0x002, and both Ctrl
// keys together give 0x007. Shift uses 0x008 with 0x010 and 0x020. Alt uses 0x040 with 0x080 and
// 0x100. GUI uses 0x200 with 0x400 and 0x800. Lock states set nothing.
std::uint32_t ModifiersFromSdl(std::uint16_t mod) noexcept {
    std::uint32_t bits = 0;
    if (mod & KMOD_LCTRL)
        bits |= 0x001 | 0x002;
    if (mod & KMOD_RCTRL)
        bits |= 0x001 | 0x004;
    if (mod & KMOD_LSHIFT)
        bits |= 0x008 | 0x010;
    if (mod & KMOD_RSHIFT)
        bits |= 0x008 | 0x020;
    if (mod & KMOD_LALT)
        bits |= 0x040 | 0x080;
    if (mod & KMOD_RALT)
        bits |= 0x040 | 0x100;
    if (mod & KMOD_LGUI)
        bits |= 0x200 | 0x400;
    if (mod & KMOD_RGUI)
        bits |= 0x200 | 0x800;
    return bits;
}

} // namespace Oryx::Platform::Sdl
