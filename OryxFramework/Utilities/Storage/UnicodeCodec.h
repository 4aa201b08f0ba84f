#pragma once
// Internal to the string sources: the UTF-8 and UTF-16 walkers behind the
// conversions and the formatter. Each walks a text once and hands every
// output code unit to `emit`, so a caller can count first and write second.
#include "Utilities/Storage/Result.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace Oryx::Unicode {

inline constexpr char16_t Replacement = 0xFFFD;

// UTF-8 in[0, n), ending early at a zero byte. Ill-formed sequences give one
// U+FFFD per maximal ill-formed part; encoded surrogates give the surrogate
// unit. A character cut off by the end of the text ends the walk with E_FAIL.
template <class Emit> ORYXRESULT DecodeUtf8(const unsigned char* in, std::size_t n, Emit&& emit) {
    std::size_t i = 0;
    while (i < n) {
        const unsigned lead = in[i];
        if (lead == 0)
            break;
        if (lead < 0x80) {
            emit(static_cast<char16_t>(lead));
            ++i;
            continue;
        }
        std::size_t need;
        unsigned low = 0x80;
        unsigned high = 0xBF;
        std::uint32_t code;
        if (lead >= 0xC2 && lead <= 0xDF) {
            need = 1;
            code = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            need = 2;
            code = lead & 0x0F;
            if (lead == 0xE0)
                low = 0xA0; // no overlong forms
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            need = 3;
            code = lead & 0x07;
            if (lead == 0xF0)
                low = 0x90; // no overlong forms
            else if (lead == 0xF4)
                high = 0x8F; // nothing above U+10FFFF
        } else {
            emit(Replacement);
            ++i;
            continue;
        }
        std::size_t k = 1;
        for (; k <= need; ++k) {
            if (i + k >= n || in[i + k] == 0)
                return E_FAIL;
            const unsigned byte = in[i + k];
            if (byte < (k == 1 ? low : 0x80u) || byte > (k == 1 ? high : 0xBFu))
                break;
            code = (code << 6) | (byte & 0x3F);
        }
        if (k <= need) {
            // Bytes i .. i + k - 1 start a character that does not go on.
            emit(Replacement);
            i += k;
            continue;
        }
        i += need + 1;
        if (code >= 0x10000) {
            code -= 0x10000;
            emit(static_cast<char16_t>(0xD800 + (code >> 10)));
            emit(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
        } else {
            emit(static_cast<char16_t>(code));
        }
    }
    return S_OK;
}

// UTF-16 in[0, n), ending early at a zero unit. Pairs take four bytes,
// unpaired surrogates three. A high surrogate as the last unit of the text
// ends the walk with E_FAIL.
template <class Emit> ORYXRESULT EncodeUtf8(const char16_t* in, std::size_t n, Emit&& emit) {
    for (std::size_t i = 0; i < n; ++i) {
        std::uint32_t code = in[i];
        if (code == 0)
            break;
        if (code < 0x80) {
            emit(static_cast<char>(code));
            continue;
        }
        if (code < 0x800) {
            emit(static_cast<char>(0xC0 | (code >> 6)));
            emit(static_cast<char>(0x80 | (code & 0x3F)));
            continue;
        }
        if (code >= 0xD800 && code <= 0xDBFF) {
            if (i + 1 >= n || in[i + 1] == 0)
                return E_FAIL;
            const std::uint32_t next = in[i + 1];
            if (next >= 0xDC00 && next <= 0xDFFF) {
                code = 0x10000 + ((code - 0xD800) << 10) + (next - 0xDC00);
                emit(static_cast<char>(0xF0 | (code >> 18)));
                emit(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
                emit(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
                emit(static_cast<char>(0x80 | (code & 0x3F)));
                ++i;
                continue;
            }
        }
        emit(static_cast<char>(0xE0 | (code >> 12)));
        emit(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        emit(static_cast<char>(0x80 | (code & 0x3F)));
    }
    return S_OK;
}

// Length of a zero-terminated text, reading at most `max` units.
template <class C> std::size_t BoundedLength(const C* text, std::size_t max) noexcept {
    const C* zero = std::char_traits<C>::find(text, max, C());
    return zero != nullptr ? static_cast<std::size_t>(zero - text) : max;
}

} // namespace Oryx::Unicode
