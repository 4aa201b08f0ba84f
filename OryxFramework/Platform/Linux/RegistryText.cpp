/*
 * Converts registry files between raw bytes and UTF-8 text, and converts between the 8-bit, UTF-8
 * and UTF-16LE forms the value formats use. DecodeFile chooses the encoding from the leading
 * bytes. A little-endian mark sends the rest through Utf16LeToUtf8, and a big-endian mark is
 * refused. A UTF-8 mark or valid UTF-8 keeps the text. Anything else goes byte by byte through
 * AnsiChar. EncodeFile reverses this, and errors are built by MakeError with a line number from
 * LineAt.
 */
#include "Platform/Linux/RegistryText.h"

#include "Platform/Linux/RegistryFile.h"
#include "Platform/Utf8Codec.h"

#include <algorithm>

namespace Oryx::Platform::RegistryFile {

namespace {

// Windows-1252 at 0x80 ... 0x9F; the five unassigned bytes map to the C1
// controls of the same number, as the system's conversion does.
constexpr char16_t kAnsiHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Bytes 0x80 to 0x9F go through the table. Every other byte becomes the code point of the same
// number, so 0x41 stays U+0041 and 0xE9 becomes U+00E9.
char16_t AnsiChar(std::uint8_t byte) noexcept {
    return byte >= 0x80 && byte < 0xA0 ? kAnsiHigh[byte - 0x80] : char16_t{byte};
}

std::size_t LineAt(std::string_view text, std::size_t offset) {
    return static_cast<std::size_t>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(offset),
                                               '\n')) +
           1;
}

} // namespace

// Valid input is copied as it is. Otherwise each code point is re-encoded, and NextUtf8 yields
// U+FFFD for a bad byte, so the result can grow: a stray 0xFF byte becomes the three bytes of
// U+FFFD.
std::string ValidUtf8(std::string_view text) {
    if (IsValidUtf8(text)) {
        return std::string(text);
    }
    std::string out;
    out.reserve(text.size() + 16);
    for (std::size_t i = 0; i < text.size();) {
        AppendUtf8(out, NextUtf8(text, i));
    }
    return out;
}

void AppendUtf8(std::string& out, char32_t cp) {
    Utf8::Append(out, cp);
}

char32_t NextUtf8(std::string_view s, std::size_t& i) noexcept {
    return Utf8::Next(s, i);
}

// units counts 16-bit units, so data must hold 2 * units bytes. Each unit is read low byte first.
std::string Utf16LeToUtf8(const std::uint8_t* data, std::size_t units) {
    std::string out;
    out.reserve(units);
    for (std::size_t i = 0; i < units; ++i) {
        char32_t unit = static_cast<char32_t>(data[2 * i] | data[2 * i + 1] << 8);
        // A high surrogate followed by a low one combines into one code point, and the low unit is
        // consumed. For example, D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < units) {
            const char32_t low = static_cast<char32_t>(data[2 * i + 2] | data[2 * i + 3] << 8);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
                ++i;
            }
        }
        // A surrogate still in range here was unpaired and becomes U+FFFD. Combined code points
        // are above 0xDFFF and pass through.
        AppendUtf8(out, unit >= 0xD800 && unit <= 0xDFFF ? char32_t{0xFFFD} : unit);
    }
    return out;
}

// Invalid UTF-8 becomes U+FFFD through NextUtf8. Each unit from Utf8::ToUtf16 is written low byte
// first, with no byte-order mark.
std::vector<std::uint8_t> Utf8ToUtf16Le(std::string_view text) {
    std::vector<std::uint8_t> out;
    out.reserve(text.size() * 2 + 2);
    const auto put = [&](char32_t unit) {
        out.push_back(static_cast<std::uint8_t>(unit & 0xFF));
        out.push_back(static_cast<std::uint8_t>(unit >> 8));
    };
    for (std::size_t i = 0; i < text.size();) {
        Utf8::ToUtf16(NextUtf8(text, i), put);
    }
    return out;
}

std::string AnsiToUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 4);
    for (const char c : text) {
        AppendUtf8(out, AnsiChar(static_cast<std::uint8_t>(c)));
    }
    return out;
}

// Uses the same mapping as AnsiToUtf8 and gives exactly two bytes per input byte, low byte first.
std::vector<std::uint8_t> AnsiToUtf16Le(const std::vector<std::uint8_t>& bytes) {
    std::vector<std::uint8_t> out;
    out.reserve(bytes.size() * 2);
    for (const std::uint8_t byte : bytes) {
        const char16_t unit = AnsiChar(byte);
        out.push_back(static_cast<std::uint8_t>(unit & 0xFF));
        out.push_back(static_cast<std::uint8_t>(unit >> 8));
    }
    return out;
}

RegistryError MakeError(RegistryCode code, std::string_view fileName, std::size_t line, std::string_view what) {
    std::string message(fileName);
    if (line > 0) {
        message += ':';
        message += std::to_string(line);
    }
    message += ": ";
    message += what;
    return RegistryError{code, std::move(message)};
}

RegistryResult<std::string> DecodeFile(std::string_view bytes, std::string_view fileName) {
    std::string text;
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
        static_cast<unsigned char>(bytes[1]) == 0xFE) {
        // The two mark bytes are skipped. An odd trailing byte is left out of the unit count and
        // then reported at the line where the decoded text ends.
        const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data()) + 2;
        text = Utf16LeToUtf8(data, (bytes.size() - 2) / 2);
        if (bytes.size() % 2 != 0) {
            return MakeError(RegistryCode::Malformed, fileName, LineAt(text, text.size()),
                             "UTF-16 file ends in half a character");
        }
    } else if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFE &&
               static_cast<unsigned char>(bytes[1]) == 0xFF) {
        return MakeError(RegistryCode::Malformed, fileName, 1, "UTF-16 big-endian files are not supported");
    } else if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") {
        // Marked as UTF-8: what is not is replaced by U+FFFD.
        text = ValidUtf8(bytes.substr(3));
    } else if (IsValidUtf8(bytes)) {
        // Valid UTF-8 without a mark is copied unchanged.
        text.assign(bytes);
    } else {
        // Not UTF-8: 8-bit text, as the registry editor reads a file without
        // a byte-order mark.
        text = AnsiToUtf8(bytes);
    }
    // A NUL is rejected after decoding in every encoding, so its line counts decoded lines, not
    // raw bytes.
    const std::size_t nul = text.find('\0');
    if (nul != std::string::npos) {
        return MakeError(RegistryCode::Malformed, fileName, LineAt(text, nul), "NUL character in the file");
    }
    return text;
}

// Output always starts with FF FE. Each "\n" is preceded by a "\r" unit. Code points from 0x10000
// up become a surrogate pair, so U+1F600 becomes D83D DE00.
std::string EncodeFile(std::string_view text) {
    std::string out = "\xFF\xFE";
    out.reserve(2 + text.size() * 2 + text.size() / 16);
    const auto put = [&](char32_t unit) {
        out += static_cast<char>(unit & 0xFF);
        out += static_cast<char>(unit >> 8);
    };
    for (std::size_t i = 0; i < text.size();) {
        const char32_t cp = NextUtf8(text, i);
        if (cp == '\n') {
            put('\r');
        }
        if (cp >= 0x10000) {
            put(0xD800 + ((cp - 0x10000) >> 10));
            put(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            put(cp);
        }
    }
    return out;
}

} // namespace Oryx::Platform::RegistryFile
