#pragma once
// UTF-8 code points in and out, and UTF-16LE units out, in one place for the
// file readers and writers of the settings stand-in and the registry. Header
// only and free of everything else, so a stand-in library compiles it alone.
#include <cstddef>
#include <string>
#include <string_view>

namespace Oryx::Utf8 {

// Appends code point cp (at most 0x10FFFF; a surrogate gets its 3-byte form).
inline void Append(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | cp >> 6);
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | cp >> 12);
        out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | cp >> 18);
        out += static_cast<char>(0x80 | (cp >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

enum class Surrogates {
    Refuse, // a 3-byte surrogate form is invalid (strict UTF-8)
    Keep    // a 3-byte surrogate form reads as the surrogate (lossless round trip of UTF-16 files)
};

// The code point at i (i < s.size()), advancing i past it. An invalid or
// overlong sequence gives U+FFFD and advances by one byte.
inline char32_t Next(std::string_view s, std::size_t& i, Surrogates surrogates = Surrogates::Refuse) noexcept {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char lead = byte(i);
    std::size_t length = 0;
    char32_t cp = 0;
    char32_t minimum = 0;
    if (lead < 0x80) {
        ++i;
        return lead;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2, cp = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, cp = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, cp = lead & 0x07, minimum = 0x10000;
    } else {
        ++i;
        return 0xFFFD;
    }
    if (i + length > s.size()) {
        ++i;
        return 0xFFFD;
    }
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) {
            ++i;
            return 0xFFFD;
        }
        cp = cp << 6 | (byte(i + k) & 0x3F);
    }
    const bool surrogate = cp >= 0xD800 && cp <= 0xDFFF;
    if (cp < minimum || cp > 0x10FFFF || (surrogate && surrogates == Surrogates::Refuse)) {
        ++i;
        return 0xFFFD;
    }
    i += length;
    return cp;
}

// Calls put(unit) with the UTF-16 units of code point cp (a pair above 0xFFFF).
template <class Put> void ToUtf16(char32_t cp, Put&& put) {
    if (cp >= 0x10000) {
        put(static_cast<char32_t>(0xD800 + ((cp - 0x10000) >> 10)));
        put(static_cast<char32_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
    } else {
        put(cp);
    }
}

} // namespace Oryx::Utf8
