#pragma once
// Key codes: one 32-bit code per key event with a companion sides word.
//
//   bits 0-15   a character's UTF-16 code unit (0 for a key)
//   bits 16-23  a key's virtual-key code (0 for a character)
//   bit 24      Ctrl held       bit 25  Shift held
//   bit 26      Alt held        bit 27  Windows key held
//   bit 29      key down (clear for releases and characters)
//
// Virtual-key codes are the system's numbers; the platform's key codes are
// mapped onto them by the window layer.
#include <cstdint>

namespace Oryx::Keys {

inline constexpr std::uint32_t kCharacterMask = 0x0000FFFFu;
inline constexpr std::uint32_t kVirtualKeyMask = 0x00FF0000u;
inline constexpr std::uint32_t kVirtualKeyShift = 16;
inline constexpr std::uint32_t kCtrlBit = 1u << 24;
inline constexpr std::uint32_t kShiftBit = 1u << 25;
inline constexpr std::uint32_t kAltBit = 1u << 26;
inline constexpr std::uint32_t kWinBit = 1u << 27;
inline constexpr std::uint32_t kKeyDownBit = 1u << 29;

// Sides word.
inline constexpr std::uint32_t kSideLeftShift = 1;
inline constexpr std::uint32_t kSideRightShift = 2;
inline constexpr std::uint32_t kSideLeftCtrl = 4;
inline constexpr std::uint32_t kSideRightCtrl = 8;
inline constexpr std::uint32_t kSideLeftAlt = 16;
inline constexpr std::uint32_t kSideRightAlt = 32;
inline constexpr std::uint32_t kSideLeftWin = 64;
inline constexpr std::uint32_t kSideRightWin = 128;

// Modifier bits as gathered from the platform (mouse messages carry only
// kModCtrl, kModShift and kModAlt).
inline constexpr std::uint32_t kModCtrl = 0x001;
inline constexpr std::uint32_t kModLeftCtrl = 0x002;
inline constexpr std::uint32_t kModRightCtrl = 0x004;
inline constexpr std::uint32_t kModShift = 0x008;
inline constexpr std::uint32_t kModLeftShift = 0x010;
inline constexpr std::uint32_t kModRightShift = 0x020;
inline constexpr std::uint32_t kModAlt = 0x040;
inline constexpr std::uint32_t kModLeftAlt = 0x080;
inline constexpr std::uint32_t kModRightAlt = 0x100;
inline constexpr std::uint32_t kModWin = 0x200;
inline constexpr std::uint32_t kModLeftWin = 0x400;
inline constexpr std::uint32_t kModRightWin = 0x800;

// Virtual-key codes used by the framework by number.
inline constexpr std::uint8_t VK_BACK = 0x08;
inline constexpr std::uint8_t VK_TAB = 0x09;
inline constexpr std::uint8_t VK_RETURN = 0x0D;
inline constexpr std::uint8_t VK_SHIFT = 0x10;
inline constexpr std::uint8_t VK_CONTROL = 0x11;
inline constexpr std::uint8_t VK_MENU = 0x12;
inline constexpr std::uint8_t VK_ESCAPE = 0x1B;
inline constexpr std::uint8_t VK_SPACE = 0x20;
inline constexpr std::uint8_t VK_PRIOR = 0x21;
inline constexpr std::uint8_t VK_NEXT = 0x22;
inline constexpr std::uint8_t VK_END = 0x23;
inline constexpr std::uint8_t VK_HOME = 0x24;
inline constexpr std::uint8_t VK_LEFT = 0x25;
inline constexpr std::uint8_t VK_UP = 0x26;
inline constexpr std::uint8_t VK_RIGHT = 0x27;
inline constexpr std::uint8_t VK_DOWN = 0x28;
inline constexpr std::uint8_t VK_INSERT = 0x2D;
inline constexpr std::uint8_t VK_DELETE = 0x2E;
inline constexpr std::uint8_t VK_LWIN = 0x5B;
inline constexpr std::uint8_t VK_RWIN = 0x5C;
inline constexpr std::uint8_t VK_F1 = 0x70;
inline constexpr std::uint8_t VK_F5 = 0x74;
inline constexpr std::uint8_t VK_LSHIFT = 0xA0;
inline constexpr std::uint8_t VK_RSHIFT = 0xA1;
inline constexpr std::uint8_t VK_LCONTROL = 0xA2;
inline constexpr std::uint8_t VK_RCONTROL = 0xA3;
inline constexpr std::uint8_t VK_LMENU = 0xA4;
inline constexpr std::uint8_t VK_RMENU = 0xA5;

constexpr std::uint32_t VirtualKeyOf(std::uint32_t code) noexcept {
    return (code & kVirtualKeyMask) >> kVirtualKeyShift;
}
constexpr std::uint32_t CharacterOf(std::uint32_t code) noexcept { return code & kCharacterMask; }

// The sides word for platform modifier bits.
constexpr std::uint32_t SidesFromModifiers(std::uint32_t modifiers) noexcept {
    std::uint32_t sides = 0;
    if (modifiers & kModLeftShift)
        sides |= kSideLeftShift;
    if (modifiers & kModRightShift)
        sides |= kSideRightShift;
    if (modifiers & kModLeftCtrl)
        sides |= kSideLeftCtrl;
    if (modifiers & kModRightCtrl)
        sides |= kSideRightCtrl;
    if (modifiers & kModLeftAlt)
        sides |= kSideLeftAlt;
    if (modifiers & kModRightAlt)
        sides |= kSideRightAlt;
    if (modifiers & kModLeftWin)
        sides |= kSideLeftWin;
    if (modifiers & kModRightWin)
        sides |= kSideRightWin;
    return sides;
}

// Bits 24-27 for platform modifier bits.
constexpr std::uint32_t ModifierBitsOf(std::uint32_t modifiers) noexcept {
    std::uint32_t bits = 0;
    if (modifiers & kModCtrl)
        bits |= kCtrlBit;
    if (modifiers & kModShift)
        bits |= kShiftBit;
    if (modifiers & kModAlt)
        bits |= kAltBit;
    if (modifiers & kModWin)
        bits |= kWinBit;
    return bits;
}

// The code of a key event: the virtual key, the modifiers and, for a press,
// the key-down bit.
constexpr std::uint32_t MakeKeyCode(std::uint32_t virtualKey, std::uint32_t modifiers, bool down) noexcept {
    return ((virtualKey & 0xFFu) << kVirtualKeyShift) | ModifierBitsOf(modifiers) | (down ? kKeyDownBit : 0u);
}

// The code of a character: the code unit and the modifiers.
constexpr std::uint32_t MakeCharacterCode(char16_t unit, std::uint32_t modifiers) noexcept {
    return static_cast<std::uint32_t>(unit) | ModifierBitsOf(modifiers);
}

} // namespace Oryx::Keys
