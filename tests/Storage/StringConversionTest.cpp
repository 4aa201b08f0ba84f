/*
 * Tests the UTF-16/UTF-8 converters and the printf-style Format and FormatV of String and
 * NarrowString. The conversion tables pass each input, with an optional length, to Utf16ToUtf8 or
 * Utf8ToUtf16. Each output starts as non-empty text so the tests can show it is replaced, and the
 * checks cover the result code, the text, and a buffer sized exactly to the text. The formatting
 * tests cover width, precision, flags, the I32/I64 size prefixes, %s/%S switching between wide and
 * narrow text, and arguments that are missing or of the wrong kind.
 */
#include "Utilities/Storage/String.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdint>
#include <string>

using namespace Oryx;

namespace {

struct ToUtf8Case {
    std::u16string in;
    std::int32_t length; // -1: NUL-terminated
    std::string out;
    // An E_FAIL result still leaves the text converted before the failure in the output, as the
    // "a" and "ab" rows show.
    ORYXRESULT result;
};

// Unpaired surrogates are not rejected: each is written as its own three-byte sequence. Only a
// high surrogate that reaches the end of the input, or the end of the given length, fails.
TEST(Utf16ToUtf8Test, Cases) {
    const ToUtf8Case cases[] = {
        {u"A\u00E9\u20AC", -1, "A\xC3\xA9\xE2\x82\xAC", S_OK},
        {u"\U0001F600", -1, "\xF0\x9F\x98\x80", S_OK},
        {std::u16string{u'a', 0xDC00, u'b'}, -1,
         "a\xED\xB0\x80"
         "b",
         S_OK}, // lone low surrogate
        {std::u16string{u'a', 0xD800, u'b'}, -1,
         "a\xED\xA0\x80"
         "b",
         S_OK}, // lone high surrogate
        {std::u16string{0xDC00, 0xD800, u'x'}, -1, "\xED\xB0\x80\xED\xA0\x80x", S_OK},
        {std::u16string{u'a', 0xD800}, -1, "a", E_FAIL},        // high surrogate at the end
        {std::u16string{u'a', 0xD83D, 0xDE00}, 2, "a", E_FAIL}, // the length cuts the pair
        {u"abc", 2, "ab", S_OK},
        {u"", -1, "", S_OK},
    };
    for (const ToUtf8Case& c : cases) {
        // Starts non-empty so that every row, failures included, shows the old text being
        // replaced.
        NarrowString out("previous");
        EXPECT_EQ(Utf16ToUtf8(c.in.c_str(), c.length, out), c.result) << c.out;
        EXPECT_EQ(out.ToStd(), c.out);
        // Capacity is counted in bytes, the text plus one zero: for the "abc" row with length 2,
        // "ab" gives 3.
        EXPECT_EQ(out.GetBufferObject()->GetCapacity(), c.out.size() + 1); // exact size
    }
    NarrowString out("x");
    EXPECT_EQ(Utf16ToUtf8(nullptr, -1, out), S_OK);
    EXPECT_EQ(out.GetBufferObject().Get(), NarrowString().GetBufferObject().Get());
}

struct ToUtf16Case {
    std::string in;
    std::int32_t length;
    std::u16string out;
    ORYXRESULT result;
};

TEST(Utf8ToUtf16Test, Cases) {
    const char16_t r = 0xFFFD;
    const ToUtf16Case cases[] = {
        {"A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", -1, u"A\u00E9\u20AC\U0001F600", S_OK},
        {"\x80", -1, {r}, S_OK},
        {"a\xC0\xAF"
         "b",
         -1,
         {u'a', r, r, u'b'},
         S_OK},                                       // overlong
        {"\xE0\x80\x80", -1, {r, r, r}, S_OK},        // overlong three bytes
        {"\xF4\x90\x80\x80", -1, {r, r, r, r}, S_OK}, // above U+10FFFF
        {"\xE2\x28\xA1", -1, {r, u'(', r}, S_OK},     // one replacement per broken start
        {"\xF0\x9F\x98"
         "x",
         -1,
         {r, u'x'},
         S_OK},
        {"\xFF\xFE", -1, {r, r}, S_OK},
        {"\xED\xA0\x80", -1, {0xD800}, S_OK}, // encoded surrogate
        {"ab\xE2\x82", -1, u"ab", E_FAIL},    // cut off at the end
        {"\xC3\xA9", 1, u"", E_FAIL},
        {std::string("ab\0cd", 5), 5, u"ab", S_OK}, // the text ends at a NUL
        {"abc", 2, u"ab", S_OK},
    };
    for (const ToUtf16Case& c : cases) {
        String out(u"previous");
        EXPECT_EQ(Utf8ToUtf16(c.in.c_str(), c.length, out), c.result) << c.in;
        EXPECT_EQ(out.ToStd(), c.out) << c.in;
        // Capacity is in bytes, two per UTF-16 unit plus the terminator: "ab" gives (2 + 1) * 2 =
        // 6.
        EXPECT_EQ(out.GetBufferObject()->GetCapacity(), (c.out.size() + 1) * 2);
    }
}

// Wide to UTF-8 and back must give the same units, including lone or repeated surrogates and
// U+FFFF/U+FFFE, which works because of the surrogate handling checked above.
TEST(Utf8ToUtf16Test, EveryWideTextSurvivesTheRoundTrip) {
    const std::u16string texts[] = {
        u"plain",
        u"\u00FC\u4E2D\U0001F3B5",
        std::u16string{0xDC00},
        std::u16string{0xD800, u'x'},
        std::u16string{0xDBFF, 0xDBFF, 0xDFFF},
        std::u16string{0xFFFF, 0xFFFE},
    };
    for (const std::u16string& text : texts) {
        const String wide(text);
        const NarrowString narrow = wide.ToUTF8();
        EXPECT_EQ(narrow.ToUTF16().ToStd(), text);
    }
    EXPECT_EQ(String("caf\xC3\xA9").ToStd(), u"caf\u00E9");
    EXPECT_EQ(NarrowString(u"caf\u00E9").ToStd(), "caf\xC3\xA9");
}

// --- Formatting ------------------------------------------------------------

TEST(StringFormatTest, WideConversions) {
    struct Case {
        String actual;
        std::u16string expected;
    };
    int written = 5;
    // Size prefixes read or cut the argument as they name: %I32d of 0x100000005 prints 5, %hhd of
    // 300 prints 300 - 256 = 44, and %hd of 70000 prints 70000 - 65536 = 4464. %p pads to 2 *
    // sizeof(void*) hex digits. An unknown %k or a trailing % stays literal, a missing or
    // mismatched argument prints 0 or nothing, and a null text prints "(null)".
    const Case cases[] = {
        {String::Format(u"%I64X", std::uint64_t{0x1234ABCD5678EF00}), u"1234ABCD5678EF00"},
        {String::Format(u"%I64X", std::uint64_t{0xABCD}), u"ABCD"},
        {String::Format(u"%I32d", std::int32_t{-42}), u"-42"},
        {String::Format(u"%I64d", std::int64_t{-9000000000}), u"-9000000000"},
        {String::Format(u"%I32d", std::int64_t{0x100000005}), u"5"},
        {String::Format(u"%f", 0.5), u"0.500000"},
        {String::Format(u"%f", 0.5f), u"0.500000"},
        {String::Format(u"%.3f|%e", 3.14159, 1500.0), u"3.142|1.500000e+03"},
        {String::Format(u"%u|%u", 4000000000u, -1), u"4000000000|4294967295"},
        {String::Format(u"%5d|%-5d|%05d|%+d", 1, 2, 3, 4), u"    1|2    |00003|+4"},
        {String::Format(u"%x|%#X|%o", 255, 255, 8), u"ff|0XFF|10"},
        {String::Format(u"%hhd|%hd", 300, 70000), u"44|4464"},
        {String::Format(u"%s|%S|%s", u"wide", "narr\xC3\xA9", String(u"str")), u"wide|narr\u00E9|str"},
        {String::Format(u"%.2s|%5s|%-5s|", u"abcdef", u"ab", u"ab"), u"ab|   ab|ab   |"},
        {String::Format(u"%s", static_cast<const char16_t*>(nullptr)), u"(null)"},
        {String::Format(u"%c%C%c", u'Z', 'y', 0x20AC), u"Zy\u20AC"},
        {String::Format(u"%*d|%-*d|", 5, 42, 3, 7), u"   42|7  |"},
        {String::Format(u"%p", reinterpret_cast<void*>(0x1234)),
         std::u16string(2 * sizeof(void*) - 4, u'0') + u"1234"},
        {String::Format(u"100%% %k abc%"), u"100% %k abc%"},
        {String::Format(u"%d and %s"), u"0 and "}, // missing arguments
        {String::Format(u"%d", u"text"), u"0"},    // a text given for a number
        {String::Format(u"%s|", 12), u"|"},        // a number given for a text
        {String::Format(u"%n|", &written), u"|"},
        {String::Format(u"%1000000000d", 1).Mid(0, 3), u"   "}, // absurd widths are clamped
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.actual.ToStd(), c.expected);
    EXPECT_EQ(written, 5);
    // The width 1000000000 is clamped to 1 << 20 = 1048576 units instead of allocating the full
    // request.
    EXPECT_EQ(String::Format(u"%1000000000d", 1).GetLength(), 1 << 20);
}

TEST(StringFormatTest, NarrowConversions) {
    // In the narrow Format, %S takes wide text and writes it as UTF-8, the reverse of the wide
    // Format.
    EXPECT_EQ(NarrowString::Format("%s|%S|%d", "n", u"w\u00E9", 7).ToStd(), "n|w\xC3\xA9|7");
    EXPECT_EQ(NarrowString::Format("%lc|%c", u'\u00E9', 'q').ToStd(), "\xC3\xA9|q");
    EXPECT_EQ(NarrowString::Format("%I64X", std::uint64_t{0xFF}).ToStd(), "FF");
}

// Builds a real va_list so that FormatV can be called directly, as a caller with its own variadic
// function would.
String WideFormatV(const char16_t* format, ...) {
    std::va_list args;
    va_start(args, format);
    String result = String::FormatV(format, args);
    va_end(args);
    return result;
}

NarrowString NarrowFormatV(const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    NarrowString result = NarrowString::FormatV(format, args);
    va_end(args);
    return result;
}

// Each conversion must take exactly as many bytes from the list as its type holds. If %I64X read
// only 32 bits here, every later argument would be shifted.
TEST(StringFormatTest, ArgumentListsAreReadByTheConversionTypes) {
    EXPECT_EQ(WideFormatV(u"%I64X|%I32d|%u|%d", std::uint64_t{0xDEADBEEF01}, -5, -1, -1).ToStd(),
              u"DEADBEEF01|-5|4294967295|-1");
    EXPECT_EQ(WideFormatV(u"%s|%S|%ls|%hs", u"w", "n", u"l", "h").ToStd(), u"w|n|l|h");
    // long is 32 bits wide in 32-bit builds.
    constexpr long kLong = sizeof(long) == 8 ? static_cast<long>(1LL << 40) : 1L << 20;
    // A 64-bit long holds 1 << 40 = 1099511627776; the 32-bit case uses 1 << 20 = 1048576.
    const std::u16string longText = sizeof(long) == 8 ? u"1099511627776" : u"1048576";
    EXPECT_EQ(WideFormatV(u"%ld|%lld|%zu|%f|%c", kLong, -3LL, std::size_t{9}, 1.5, 0x263A).ToStd(),
              longText + u"|-3|9|1.500000|\u263A");
    // Both stars take their values from the list in order: width 8 and precision 2 turn 3.14159
    // into "3.14" padded to 8 units.
    EXPECT_EQ(WideFormatV(u"%*.*f", 8, 2, 3.14159).ToStd(), u"    3.14");
    EXPECT_EQ(NarrowFormatV("%s=%S", "key", u"\u00E9").ToStd(), "key=\xC3\xA9");
}

} // namespace
