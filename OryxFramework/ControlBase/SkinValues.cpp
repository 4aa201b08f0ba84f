/*
 * Converts the attribute text of skin documents into booleans, integers, floats, pixel counts and
 * colours; every function takes the whole String and returns a value, with zero or an empty colour
 * for text it cannot read. Integers are parsed by hand from the UTF-16 buffer, and ReadHexInteger
 * and ReadPixels build on ReadInteger. ReadReal converts to UTF-8 and hands the digits to
 * std::from_chars, then maps out-of-range results itself. ReadColor decodes hex pairs into bytes
 * and scales them to 0..1 channels.
 */
#include "ControlBase/SkinValues.h"

#include <charconv>
#include <cstdint>
#include <limits>
#include <string>
#include <system_error>

namespace Oryx::SkinValues {

namespace {

bool IsSpace(char16_t ch) noexcept {
    // These are the characters the C library's isspace accepts in the C locale: space, and tab
    // through carriage return.
    return ch == u' ' || (ch >= u'\t' && ch <= u'\r');
}

int HexDigit(char16_t ch) noexcept {
    if (ch >= u'0' && ch <= u'9')
        return ch - u'0';
    if (ch >= u'a' && ch <= u'f')
        return ch - u'a' + 10;
    if (ch >= u'A' && ch <= u'F')
        return ch - u'A' + 10;
    return -1;
}

// Lowercase "x" is always accepted, uppercase only when upperX is set; text[1] is looked at only
// after text[0] matched.
bool StartsWithHexPrefix(const char16_t* text, bool upperX) noexcept {
    return text[0] == u'0' && (text[1] == u'x' || (upperX && text[1] == u'X'));
}

} // namespace

bool ReadBoolean(const String& text) {
    return text.Equals(u"True");
}

std::int32_t ReadInteger(const String& text) {
    const char16_t* p = text.GetString();
    while (IsSpace(*p))
        ++p;
    bool negative = false;
    if (*p == u'+' || *p == u'-')
        negative = *p++ == u'-';
    // Accumulated as a negative number so that the most negative value fits.
    constexpr std::int64_t limit = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
    std::int64_t value = 0;
    // Digits stop being added once the magnitude reaches 2^31, so long strings cannot overflow:
    // "99999999999" stops at 9999999999 and clamps to the maximum, while "-2147483648" reaches
    // exactly 2^31 and negates to the minimum.
    for (; *p >= u'0' && *p <= u'9'; ++p) {
        if (value < limit)
            value = value * 10 + (*p - u'0');
    }
    if (negative)
        value = -value;
    if (value > std::numeric_limits<std::int32_t>::max())
        return std::numeric_limits<std::int32_t>::max();
    if (value < std::numeric_limits<std::int32_t>::min())
        return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(value);
}

std::int32_t ReadHexInteger(const String& text) {
    const char16_t* p = text.GetString();
    // Only the lowercase prefix counts: "0X1F" goes to ReadInteger, which stops at the 'X' and
    // gives 0, while "0x12345" gives 0x1234 = 4660.
    if (!StartsWithHexPrefix(p, false))
        return ReadInteger(text);
    p += 2;
    std::int32_t value = 0;
    for (int digits = 0; digits < 4; ++digits, ++p) {
        const int digit = HexDigit(*p);
        if (digit < 0)
            break;
        value = value * 16 + digit;
    }
    return value;
}

float ReadReal(const String& text) {
    // The C library's syntax, read independently of the process locale.
    const NarrowString narrow = text.ToUTF8();
    const char* p = narrow.GetString();
    while (*p == ' ' || (*p >= '\t' && *p <= '\r'))
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    const char* end = narrow.GetString() + narrow.GetLength();
    double value = 0.0;
    std::chars_format format = std::chars_format::general;
    // The prefix is taken only when something follows it, because from_chars' hex format expects
    // no "0x": "0x" alone reads as 0 and "0x1p4" as 16.
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && p + 2 < end) {
        p += 2;
        format = std::chars_format::hex;
    }
    // Leading signs were taken above; a second one is not a number.
    if (*p == '+' || *p == '-')
        return 0.0f;
    // Text after the number is ignored; a string with no number at all, such as "abc", gives 0.
    const std::from_chars_result result = std::from_chars(p, end, value, format);
    if (result.ec == std::errc::invalid_argument)
        return 0.0f;
    if (result.ec == std::errc::result_out_of_range) {
        // Overflow gives infinity; underflow 0, as the C library does.
        const std::string number(p, result.ptr);
        // from_chars leaves value untouched when out of range, so the matched text is inspected
        // instead: "1e400" becomes infinity, "1e-400" becomes 0.
        const std::size_t exponent = number.find_first_of(format == std::chars_format::hex ? "pP" : "eE");
        const std::string mantissa = number.substr(0, exponent);
        const bool zero =
            mantissa.find_first_of(format == std::chars_format::hex ? "123456789abcdefABCDEF"
                                                                    : "123456789") == std::string::npos;
        const bool tiny =
            exponent != std::string::npos && exponent + 1 < number.size() && number[exponent + 1] == '-';
        value = zero || tiny ? 0.0 : std::numeric_limits<double>::infinity();
    }
    if (negative)
        value = -value;
    // Beyond the float range the value becomes infinite, as a float
    // conversion by the C library would give.
    if (value > std::numeric_limits<float>::max())
        return std::numeric_limits<float>::infinity();
    if (value < -std::numeric_limits<float>::max())
        return -std::numeric_limits<float>::infinity();
    return static_cast<float>(value);
}

// Fractions are cut off, as ReadInteger stops at the point: "12.9" gives 12.
double ReadPixels(const String& text) {
    return static_cast<double>(ReadInteger(text));
}

ColorT ReadColor(const String& text) {
    const char16_t* p = text.GetString();
    std::int32_t length = text.GetLength();
    if (StartsWithHexPrefix(p, true)) {
        p += 2;
        length -= 2;
    }
    // The length is counted after the prefix, and no white space or sign is allowed: "0xFF8000"
    // has 6 digits.
    if (length != 8 && length != 6 && length != 2)
        return ColorT{};
    std::uint8_t bytes[4] = {};
    for (std::int32_t i = 0; i < length; i += 2) {
        const int high = HexDigit(p[i]);
        const int low = HexDigit(p[i + 1]);
        if (high < 0 || low < 0)
            return ColorT{};
        bytes[i / 2] = static_cast<std::uint8_t>(high * 16 + low);
    }
    constexpr float scale = 0.003921569f; // 1 / 255
    ColorT color;
    switch (length) {
    // Example "0x80FF0000": alpha 128 / 255, about 0.502, red 1, green and blue 0.
    case 8:
        color.alpha = bytes[0] * scale;
        color.red = bytes[1] * scale;
        color.green = bytes[2] * scale;
        color.blue = bytes[3] * scale;
        break;
    case 6:
        color.red = bytes[0] * scale;
        color.green = bytes[1] * scale;
        color.blue = bytes[2] * scale;
        break;
    default:
        color.alpha = bytes[0] * scale;
        break;
    }
    return color;
}

} // namespace Oryx::SkinValues
