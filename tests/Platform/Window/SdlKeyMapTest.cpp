// The table from SDL key codes to the system's virtual-key codes.
#include "Platform/Linux/SdlWindowSystem.h"

#include <gtest/gtest.h>

namespace {

using namespace Oryx::Platform;

// Each case gives a key code, its scancode and the virtual key expected; a failing case prints its
// key code.
TEST(SdlKeyMap, KeysMapToVirtualKeys) {
    const struct {
        SDL_Keycode key;
        SDL_Scancode scancode;
        std::uint32_t virtualKey;
    } cases[] = {
        {SDLK_a, SDL_SCANCODE_A, 0x41},         {SDLK_z, SDL_SCANCODE_Z, 0x5A},
        {SDLK_0, SDL_SCANCODE_0, 0x30},         {SDLK_F1, SDL_SCANCODE_F1, 0x70},
        {SDLK_F12, SDL_SCANCODE_F12, 0x7B},     {SDLK_F13, SDL_SCANCODE_F13, 0x7C},
        {SDLK_F24, SDL_SCANCODE_F24, 0x87},     {SDLK_RETURN, SDL_SCANCODE_RETURN, 0x0D},
        {SDLK_KP_ENTER, SDL_SCANCODE_KP_ENTER, 0x0D}, {SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE, 0x08},
        {SDLK_LSHIFT, SDL_SCANCODE_LSHIFT, 0x10}, {SDLK_RCTRL, SDL_SCANCODE_RCTRL, 0x11},
        {SDLK_RALT, SDL_SCANCODE_RALT, 0x12},   {SDLK_LGUI, SDL_SCANCODE_LGUI, 0x5B},
        {SDLK_PAGEUP, SDL_SCANCODE_PAGEUP, 0x21}, {SDLK_PAGEDOWN, SDL_SCANCODE_PAGEDOWN, 0x22},
        {SDLK_KP_7, SDL_SCANCODE_KP_7, 0x67},   {SDLK_KP_MINUS, SDL_SCANCODE_KP_MINUS, 0x6D},
        {SDLK_DELETE, SDL_SCANCODE_DELETE, 0x2E}, {SDLK_NUMLOCKCLEAR, SDL_SCANCODE_NUMLOCKCLEAR, 0x90},
        {SDLK_AUDIOPLAY, SDL_SCANCODE_AUDIOPLAY, 0xB3},
        // Punctuation by position, whatever it types on the layout.
        {SDLK_SEMICOLON, SDL_SCANCODE_SEMICOLON, 0xBA}, {0xF6 /* ö */, SDL_SCANCODE_SEMICOLON, 0xBA},
        {SDLK_SLASH, SDL_SCANCODE_SLASH, 0xBF},
        {0x20AC, SDL_SCANCODE_UNKNOWN, 0},
    };
    // Both Enter keys give one value. The two semicolon cases differ only in the key code yet
    // expect the same result, so that result follows the scancode. A key with an unknown scancode
    // and no entry gives 0.
    for (const auto& c : cases)
        EXPECT_EQ(Sdl::VirtualKeyFromSdl(c.key, c.scancode), c.virtualKey) << c.key;
}

// Left and right flags of a modifier are expected to give different values.
TEST(SdlKeyMap, ModifierBitsWithSides) {
    EXPECT_EQ(Sdl::ModifiersFromSdl(KMOD_LSHIFT), 0x018u);
    EXPECT_EQ(Sdl::ModifiersFromSdl(KMOD_RSHIFT | KMOD_LCTRL), 0x023u | 0x008u);
    EXPECT_EQ(Sdl::ModifiersFromSdl(KMOD_RALT), 0x140u);
    EXPECT_EQ(Sdl::ModifiersFromSdl(KMOD_RGUI), 0xA00u);
    // Lock flags add no bits, so NUM and CAPS together still give 0.
    EXPECT_EQ(Sdl::ModifiersFromSdl(KMOD_NUM | KMOD_CAPS), 0u);
}

} // namespace
