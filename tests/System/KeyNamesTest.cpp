/*
 * Tests the table that turns key names into codes and codes into display text and shortcut labels,
 * and the helpers that pack a virtual key or a character with modifier bits into one 32-bit code
 * and take it apart again.
 */
#include "System/KeyCodes.h"
#include "System/KeyNames.h"

#include <gtest/gtest.h>

using namespace Oryx;

namespace {

// Copies the text into a std::u16string so that EXPECT_EQ can compare it with a u"" literal and
// print both sides on failure.
std::u16string Std(const String& text) {
    return std::u16string(text.ToView());
}

TEST(KeyNames, EveryNameMapsToItsCode) {
    // A change in the number of names fails here even when every listed case below still passes.
    EXPECT_EQ(GetKeyNameCount(), 149);
    const struct {
        const char16_t* name;
        std::uint32_t code;
    } cases[] = {
        {u"VKEY_BACK", 0x08},       {u"VKEY_RETURN", 0x0D},     {u"VKEY_PAGEUP", 0x21},
        {u"VKEY_PAGEDN", 0x22},     {u"VKEY_0", 0x30},          {u"VKEY_9", 0x39},
        {u"VKEY_A", 0x41},          {u"VKEY_Z", 0x5A},          {u"VKEY_NUMPAD7", 0x67},
        {u"VKEY_F1", 0x70},         {u"VKEY_F24", 0x87},        {u"VKEY_HANGUL", 0x15},
        {u"VKEY_KANJI", 0x19},      {u"VKEY_OEM_FJ_JISHO", 0x92}, {u"VKEY_RMENU", 0xA5},
        {u"VKEY_LAUNCH_APP2", 0xB7}, {u"VKEY_NOSUCHKEY", 0},    {u"vkey_a", 0},
    };
    // Names are matched exactly: the unknown name and the lower-case spelling both give 0, the
    // value for no match.
    for (const auto& c : cases)
        EXPECT_EQ(LookupKeyName(String(c.name)), c.code) << String(c.name).ToUTF8().GetString();
}

TEST(KeyNames, DisplayNamesKeepTheFirstOfSharedCodes) {
    // VKEY_HANGUL looks up to 0x15, yet the display text of 0x15 is Kana: where names share a
    // code, the display text comes from one entry only.
    EXPECT_EQ(Std(GetKeyDisplayName(0x15)), u"Kana");
    EXPECT_EQ(Std(GetKeyDisplayName(0x19)), u"Hanja");
    EXPECT_EQ(Std(GetKeyDisplayName(0x92)), u"NEC Equal");
    EXPECT_EQ(Std(GetKeyDisplayName(0x2E)), u"Del");
    EXPECT_EQ(Std(GetKeyDisplayName(0x6D)), u"-");
    EXPECT_EQ(Std(GetKeyDisplayName(0x63)), u"Numpad 3");
    EXPECT_EQ(Std(GetKeyDisplayName(0xB6)), u"Launch App 1");
    // Back and Tab have no display text; nor has an unnamed code.
    EXPECT_EQ(Std(GetKeyDisplayName(0x08)), u"");
    EXPECT_EQ(Std(GetKeyDisplayName(0x09)), u"");
    EXPECT_EQ(Std(GetKeyDisplayName(0xFF)), u"");
    EXPECT_EQ(Std(GetKeyDisplayName(0x1234)), u"");
}

TEST(KeyNames, Labels) {
    using namespace Keys;
    const struct {
        std::uint32_t code;
        const char16_t* label;
    } cases[] = {
        {3, u"Ctrl+C"},
        {26, u"Ctrl+Z"},
        {MakeKeyCode(VK_F5, kModCtrl | kModShift, true), u"Ctrl+Shift+F5"},
        {MakeKeyCode(VK_DELETE, kModAlt | kModWin, true), u"Alt+Cmd+Del"},
        {'a' | kAltBit, u"Alt+a"},
        {'!', u"!"},
        {'~', u"~"},
        {' ', u""},
        {127, u""},
        {0xE9, u""},
        {MakeKeyCode(VK_TAB, 0, true), u""},
    };
    // Codes 1 to 26 read as Ctrl plus a letter (3 gives Ctrl+C), kModWin shows as Cmd, and space,
    // 127, 0xE9 and an unmodified Tab give no label at all.
    for (const auto& c : cases)
        EXPECT_EQ(Std(GetKeyLabel(c.code)), c.label) << std::hex << c.code;
}

TEST(KeyCodes, KeyAndCharacterCodes) {
    using namespace Keys;
    const std::uint32_t modifiers = kModCtrl | kModLeftCtrl | kModShift | kModRightShift | kModAlt | kModRightAlt;
    // Left and right variants fold into the single Ctrl, Shift and Alt bits, and the virtual key
    // sits from bit 16 up, so F5 with no modifiers and key up is just 0x74 << 16.
    EXPECT_EQ(MakeKeyCode(VK_F5, modifiers, true), 0x74u << 16 | kCtrlBit | kShiftBit | kAltBit | kKeyDownBit);
    EXPECT_EQ(MakeKeyCode(VK_F5, 0, false), 0x74u << 16);
    // Only the sided flags give side bits: kModCtrl adds none, while kModLeftCtrl adds
    // kSideLeftCtrl.
    EXPECT_EQ(SidesFromModifiers(modifiers), kSideLeftCtrl | kSideRightShift | kSideRightAlt);
    EXPECT_EQ(SidesFromModifiers(kModWin | kModLeftWin | kModRightWin), kSideLeftWin | kSideRightWin);
    EXPECT_EQ(MakeCharacterCode(u'x', kModAlt), u'x' | kAltBit);
    EXPECT_EQ(VirtualKeyOf(MakeKeyCode(VK_RETURN, kModWin, true)), VK_RETURN);
    EXPECT_EQ(CharacterOf(MakeCharacterCode(u'\u00E9', kModShift)), 0xE9u);
}

} // namespace
