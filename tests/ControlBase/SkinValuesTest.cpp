/*
 * Checks how the skin value readers turn UTF-16 attribute text into booleans, integers,
 * hexadecimal integers, reals, pixels and colours. Each test runs a table or list of inputs
 * through one reader and compares the result, naming the input through Show when a case fails.
 */
#include "ControlBase/SkinValues.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace Oryx {
namespace {

using namespace SkinValues;

// Converts the UTF-16 input to UTF-8 so a failing case can print the text it was given.
std::string Show(const char16_t* text) {
    return String(text).ToUTF8().ToStd();
}

// Only the exact text "True" counts, so other letter cases, surrounding spaces, numerals and the
// empty string all read false.
TEST(SkinValues, BooleanIsTrueOnlyForTrue) {
    EXPECT_TRUE(ReadBoolean(u"True"));
    for (const char16_t* text : {u"true", u"TRUE", u" True", u"True ", u"1", u"", u"Yes"})
        EXPECT_FALSE(ReadBoolean(text)) << Show(text);
}

TEST(SkinValues, IntegersReadLikeTheCLibrary) {
    struct Case {
        const char16_t* text;
        std::int32_t value;
    };
    // Leading whitespace and a sign are accepted, and reading stops at the first non-digit, so
    // "12px" gives 12 and "0x10" gives 0. Values out of range clamp to the 32-bit limits.
    const Case cases[] = {
        {u"42", 42},
        {u"  -13", -13},
        {u"+7", 7},
        {u"12px", 12},
        {u"", 0},
        {u"abc", 0},
        {u"0x10", 0},
        {u"- 5", 0},
        {u"\t\n 8", 8},
        {u"2147483647", 2147483647},
        {u"99999999999", 2147483647},
        {u"-2147483648", std::numeric_limits<std::int32_t>::min()},
        {u"-99999999999", std::numeric_limits<std::int32_t>::min()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReadInteger(c.text), c.value) << Show(c.text);
}

TEST(SkinValues, HexIntegersReadAtMostFourDigits) {
    struct Case {
        const char16_t* text;
        std::int32_t value;
    };
    // Only the lowercase "0x" prefix reads hexadecimal, taking at most four digits, so "0x12345"
    // gives 0x1234. Text without the prefix reads as a decimal integer.
    const Case cases[] = {
        {u"0x10", 16}, {u"0x12345", 0x1234}, {u"0xFFFF", 0xFFFF}, {u"0xabCD", 0xABCD},
        {u"0x", 0},    {u"0xG1", 0},         {u"0x1G", 1},        {u"0X10", 0}, // only "0x" is hexadecimal
        {u"10", 10},   {u"-13", -13},        {u" 0x10", 0},       {u"", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReadHexInteger(c.text), c.value) << Show(c.text);
}

TEST(SkinValues, RealsAndPixels) {
    EXPECT_FLOAT_EQ(ReadReal(u"0.5"), 0.5f);
    EXPECT_FLOAT_EQ(ReadReal(u" -1.25e1xyz"), -12.5f);
    EXPECT_FLOAT_EQ(ReadReal(u"+.5"), 0.5f);
    EXPECT_FLOAT_EQ(ReadReal(u"0x1p3"), 8.0f);
    EXPECT_FLOAT_EQ(ReadReal(u""), 0.0f);
    EXPECT_FLOAT_EQ(ReadReal(u"abc"), 0.0f);
    // Overflow gives infinity with its sign kept, and underflow gives 0.
    EXPECT_TRUE(std::isinf(ReadReal(u"1e300")));
    EXPECT_FLOAT_EQ(ReadReal(u"1e-300"), 0.0f);
    EXPECT_FLOAT_EQ(ReadReal(u"0e5000"), 0.0f);
    EXPECT_TRUE(std::isinf(ReadReal(u"-1e5000")));
    EXPECT_LT(ReadReal(u"-1e5000"), 0.0f);

    EXPECT_DOUBLE_EQ(ReadPixels(u"324"), 324.0);
    // ReadPixels truncates toward zero, so -5.9 gives -5.
    EXPECT_DOUBLE_EQ(ReadPixels(u"-5.9"), -5.0); // read as an integer
}

TEST(SkinValues, ColoursByLength) {
    struct Case {
        const char16_t* text;
        std::uint32_t packed; // AARRGGBB
    };
    // The digit count after an optional "0x" or "0X" picks the layout. Eight digits are AARRGGBB,
    // six are RRGGBB with alpha 0, and two are alpha only.
    const Case cases[] = {
        {u"0x80FF0000", 0x80FF0000}, // red at half opacity
        {u"0XFFB4B4B4", 0xFFB4B4B4},
        {u"FF0000", 0x00FF0000}, // six digits: alpha stays 0
        {u"0x40", 0x40000000},   // two digits: alpha only
        {u"0xFFF", 0},           // any other length: all 0
        {u"0xFF00000000", 0},
        {u"0xFFGG0000", 0},
        {u"", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReadColor(c.text).Pack(), c.packed) << Show(c.text);
    // Alpha is kept as a fraction, so 0x80 (128) gives 128/255, about 0.502.
    EXPECT_NEAR(ReadColor(u"0x80FF0000").alpha, 128.0f / 255.0f, 1e-6f);
}

} // namespace
} // namespace Oryx
