#include "IniEncoding.h"

#include <cstdint>

namespace inivault {
namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16Bom = "\xFF\xFE";

void AppendUtf8(std::string& out, char32_t cp) {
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

// One code point at i; surrogates in 3-byte form are taken as they are (see
// DecodeFile). An invalid sequence gives U+FFFD and advances by one byte.
char32_t NextCodePoint(std::string_view s, std::size_t& i) {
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
    if (cp < minimum || cp > 0x10FFFF) {
        ++i;
        return 0xFFFD;
    }
    i += length;
    return cp;
}

void PutUnit(std::string& out, char32_t unit) {
    out += static_cast<char>(unit & 0xFF);
    out += static_cast<char>(unit >> 8 & 0xFF);
}

} // namespace

DecodedFile DecodeFile(std::string_view bytes) {
    DecodedFile file;
    if (bytes.starts_with(kUtf16Bom)) {
        file.encoding = FileEncoding::Utf16Le;
        bytes.remove_prefix(kUtf16Bom.size());
        if (bytes.size() % 2 != 0) {
            file.trailing.assign(bytes.substr(bytes.size() - 1));
            bytes.remove_suffix(1);
        }
        const std::size_t units = bytes.size() / 2;
        const auto unitAt = [&](std::size_t k) {
            return static_cast<char32_t>(static_cast<unsigned char>(bytes[2 * k]) |
                                         static_cast<unsigned char>(bytes[2 * k + 1]) << 8);
        };
        file.text.reserve(units);
        for (std::size_t k = 0; k < units; ++k) {
            char32_t unit = unitAt(k);
            if (unit >= 0xD800 && unit <= 0xDBFF && k + 1 < units && unitAt(k + 1) >= 0xDC00 &&
                unitAt(k + 1) <= 0xDFFF) {
                unit = 0x10000 + ((unit - 0xD800) << 10) + (unitAt(k + 1) - 0xDC00);
                ++k;
            }
            // An unpaired surrogate keeps its 3-byte form, so that it is
            // written back as it was.
            AppendUtf8(file.text, unit);
        }
        return file;
    }
    if (bytes.starts_with(kUtf8Bom)) {
        file.encoding = FileEncoding::Utf8Bom;
        bytes.remove_prefix(kUtf8Bom.size());
    }
    file.text.assign(bytes);
    return file;
}

std::string EncodeFile(FileEncoding encoding, std::string_view text, std::string_view trailing) {
    std::string out;
    switch (encoding) {
    case FileEncoding::Utf8:
        out.assign(text);
        break;
    case FileEncoding::Utf8Bom:
        out.reserve(kUtf8Bom.size() + text.size());
        out.append(kUtf8Bom).append(text);
        break;
    case FileEncoding::Utf16Le:
        out.reserve(kUtf16Bom.size() + text.size() * 2);
        out.append(kUtf16Bom);
        for (std::size_t i = 0; i < text.size();) {
            const char32_t cp = NextCodePoint(text, i);
            if (cp >= 0x10000) {
                PutUnit(out, 0xD800 + ((cp - 0x10000) >> 10));
                PutUnit(out, 0xDC00 + ((cp - 0x10000) & 0x3FF));
            } else {
                PutUnit(out, cp);
            }
        }
        break;
    }
    out.append(trailing);
    return out;
}

} // namespace inivault
