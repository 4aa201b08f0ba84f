// The single-instance hand-over's system-independent part: strict UTF-8
// validation and the handed-over command line's form.
#include "Platform/SingleInstance.h"

#include "Platform/Common/InstanceCommandLine.h"

namespace Oryx::Platform {

// Strict decoding: a stray continuation byte or a lead of 0xF8 or above fails. Overlong forms,
// surrogates and values above 0x10FFFF also fail: C0 80 decodes to 0, below 0x80; ED A0 80 gives
// 0xD800; F4 90 80 80 gives 0x110000.
bool IsValidUtf8(std::span<const std::uint8_t> data) noexcept {
    std::size_t i = 0;
    while (i < data.size()) {
        const std::uint8_t lead = data[i];
        if (lead < 0x80) {
            ++i;
            continue;
        }
        std::size_t length = 0;
        std::uint32_t cp = 0;
        std::uint32_t minimum = 0;
        if ((lead & 0xE0) == 0xC0) {
            length = 2;
            cp = lead & 0x1Fu;
            minimum = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3;
            cp = lead & 0x0Fu;
            minimum = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4;
            cp = lead & 0x07u;
            minimum = 0x10000;
        } else {
            return false;
        }
        // Since i < size, this subtraction cannot wrap. It stops a truncated sequence from being
        // read past the end.
        if (data.size() - i < length)
            return false;
        for (std::size_t k = 1; k < length; ++k) {
            if ((data[i + k] & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (data[i + k] & 0x3Fu);
        }
        if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += length;
    }
    return true;
}

// The +1 counts the NUL that is appended. The text is rejected when that total exceeds
// kInstanceMessageMaxData, and empty text is never sent.
std::optional<std::vector<std::uint8_t>> CommandLineData(std::string_view utf8) {
    const std::span<const std::uint8_t> text(reinterpret_cast<const std::uint8_t*>(utf8.data()), utf8.size());
    if (utf8.empty() || utf8.find('\0') != std::string_view::npos || !IsValidUtf8(text) ||
        utf8.size() + 1 > kInstanceMessageMaxData)
        return std::nullopt;
    std::vector<std::uint8_t> data(text.begin(), text.end());
    data.push_back(0);
    return data;
}

// Only the last byte may be NUL. A lone NUL, meaning empty text, passes, because IsValidUtf8
// accepts an empty span.
bool IsCommandLine(std::span<const std::uint8_t> data) noexcept {
    if (data.empty() || data.back() != 0)
        return false;
    const std::span<const std::uint8_t> text = data.first(data.size() - 1);
    for (const std::uint8_t byte : text) {
        if (byte == 0)
            return false;
    }
    return IsValidUtf8(text);
}

} // namespace Oryx::Platform
