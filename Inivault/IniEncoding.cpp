#include "IniEncoding.h"

#include "Platform/Utf8Codec.h"

#include <cstdint>

namespace inivault {
namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16Bom = "\xFF\xFE";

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
            Oryx::Utf8::Append(file.text, unit);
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
        // Text that begins like a byte-order mark (a first key starting with
        // U+FEFF, say) would lose those bytes to the mark when read again:
        // such a file gets a real mark in front.
        if (text.starts_with(kUtf8Bom) || text.starts_with(kUtf16Bom))
            out.append(kUtf8Bom);
        out.append(text);
        break;
    case FileEncoding::Utf8Bom:
        out.reserve(kUtf8Bom.size() + text.size());
        out.append(kUtf8Bom).append(text);
        break;
    case FileEncoding::Utf16Le:
        out.reserve(kUtf16Bom.size() + text.size() * 2);
        out.append(kUtf16Bom);
        for (std::size_t i = 0; i < text.size();) {
            // Surrogates read back as they were decoded (see DecodeFile).
            const char32_t cp = Oryx::Utf8::Next(text, i, Oryx::Utf8::Surrogates::Keep);
            Oryx::Utf8::ToUtf16(cp, [&out](char32_t unit) { PutUnit(out, unit); });
        }
        break;
    }
    out.append(trailing);
    return out;
}

} // namespace inivault
