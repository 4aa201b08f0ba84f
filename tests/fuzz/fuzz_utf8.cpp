// Arbitrary bytes through the string conversions: as UTF-8 to UTF-16 and
// back, and reinterpreted as UTF-16 to UTF-8 and back; then as format
// strings of both widths. Inputs are copied into exact-size heap blocks so
// the sanitizers report any read past them; the checks below report broken
// invariants:
// - every result is a well-formed string (terminated, no zero inside, its
//   buffer exactly its length + 1);
// - the text ends at the first zero, with or without an explicit length;
// - well-formed UTF-8 converts to UTF-16 and back unchanged;
// - any UTF-16 converts to UTF-8 and back unchanged, except for a high
//   surrogate at the very end, which stops the conversion with E_FAIL;
// - the UTF-8 length follows the code units (1, 2, 3 bytes; 4 per pair).
#include "Utilities/Storage/String.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace Oryx;

namespace {

void Check(bool condition) {
    if (!condition)
        std::abort();
}

template <class S> void CheckWellFormed(const S& s) {
    using C = typename S::CharType;
    const std::int32_t length = s.GetLength();
    Check(length >= 0);
    const C* text = s.GetString();
    Check(text != nullptr && text[length] == 0);
    for (std::int32_t i = 0; i < length; ++i)
        Check(text[i] != 0);
    Check(s.GetBufferObject()->GetSize() == (static_cast<std::size_t>(length) + 1) * sizeof(C));
    Check(!s.IsLocked());
}

bool IsHighSurrogate(char16_t u) {
    return u >= 0xD800 && u <= 0xDBFF;
}
bool IsLowSurrogate(char16_t u) {
    return u >= 0xDC00 && u <= 0xDFFF;
}

// Strict UTF-8 (no surrogates, no overlong forms, nothing above U+10FFFF).
bool IsWellFormedUtf8(const unsigned char* s, std::size_t n) {
    std::size_t i = 0;
    while (i < n) {
        const unsigned b = s[i];
        std::size_t extra;
        unsigned lo = 0x80, hi = 0xBF;
        if (b < 0x80) {
            ++i;
            continue;
        } else if (b >= 0xC2 && b <= 0xDF) {
            extra = 1;
        } else if (b >= 0xE0 && b <= 0xEF) {
            extra = 2;
            if (b == 0xE0)
                lo = 0xA0;
            if (b == 0xED)
                hi = 0x9F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            extra = 3;
            if (b == 0xF0)
                lo = 0x90;
            if (b == 0xF4)
                hi = 0x8F;
        } else {
            return false;
        }
        if (n - i <= extra)
            return false;
        for (std::size_t k = 1; k <= extra; ++k) {
            const unsigned c = s[i + k];
            if (c < (k == 1 ? lo : 0x80u) || c > (k == 1 ? hi : 0xBFu))
                return false;
        }
        i += extra + 1;
    }
    return true;
}

// UTF-16 text (no zero inside) back and forth.
void CheckWideRoundTrip(const std::u16string& units) {
    String wide(std::u16string_view(units.data(), units.size()));
    CheckWellFormed(wide);
    Check(wide.ToStd() == units);

    NarrowString narrow;
    const ORYXRESULT toNarrow = Utf16ToUtf8(units.data(), static_cast<std::int32_t>(units.size()), narrow);
    CheckWellFormed(narrow);
    const bool endsHigh = !units.empty() && IsHighSurrogate(units.back());
    Check(toNarrow == (endsHigh ? E_FAIL : S_OK));

    // The expected UTF-8 length, unit by unit.
    std::size_t expected = 0;
    const std::size_t kept = endsHigh ? units.size() - 1 : units.size();
    for (std::size_t i = 0; i < kept; ++i) {
        const char16_t u = units[i];
        if (u < 0x80)
            expected += 1;
        else if (u < 0x800)
            expected += 2;
        else if (IsHighSurrogate(u) && i + 1 < units.size() && IsLowSurrogate(units[i + 1])) {
            expected += 4;
            ++i;
        } else
            expected += 3;
    }
    Check(static_cast<std::size_t>(narrow.GetLength()) == expected);

    // Same through the terminated form.
    NarrowString terminated;
    Check(Utf16ToUtf8(units.c_str(), -1, terminated) == toNarrow);
    Check(terminated == narrow);

    String back;
    Check(Utf8ToUtf16(narrow.GetString(), narrow.GetLength(), back) == S_OK);
    CheckWellFormed(back);
    Check(back.ToStd() == units.substr(0, kept));
    Check(wide.ToUTF8() == narrow);
}

void FuzzUtf8(const std::uint8_t* data, std::size_t size) {
    // Exact-size copy; a zero-length input becomes a null pointer with length 0.
    std::vector<char> bytes(data, data + size);
    const char* in = bytes.empty() ? nullptr : bytes.data();

    String wide;
    const ORYXRESULT toWide = Utf8ToUtf16(in, static_cast<std::int32_t>(size), wide);
    CheckWellFormed(wide);
    Check(toWide == S_OK || toWide == E_FAIL);

    // The text is the input up to its first zero byte.
    const void* zero = size == 0 ? nullptr : std::memchr(data, 0, size);
    const std::size_t textLength =
        zero != nullptr ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(zero) - data) : size;
    const auto* text = reinterpret_cast<const unsigned char*>(data);
    Check(static_cast<std::size_t>(wide.GetLength()) <= textLength);
    if (toWide == E_FAIL)
        Check(textLength > 0 && text[textLength - 1] >= 0x80);

    // The terminated form gives the same.
    const std::string terminated =
        textLength == 0 ? std::string() : std::string(reinterpret_cast<const char*>(data), textLength);
    String wideTerminated;
    Check(Utf8ToUtf16(terminated.c_str(), -1, wideTerminated) == toWide);
    Check(wideTerminated == wide);

    if (IsWellFormedUtf8(text, textLength)) {
        Check(toWide == S_OK);
        NarrowString narrow;
        Check(Utf16ToUtf8(wide.GetString(), wide.GetLength(), narrow) == S_OK);
        Check(narrow.ToStd() == terminated);
    }
    CheckWideRoundTrip(wide.ToStd());
}

void FuzzUtf16(const std::uint8_t* data, std::size_t size) {
    std::u16string units(size / 2, u'\0');
    if (!units.empty())
        std::memcpy(units.data(), data, units.size() * 2);
    // Exact-size copy for the explicit-length conversion.
    std::vector<char16_t> exact(units.begin(), units.end());
    NarrowString narrow;
    const ORYXRESULT result =
        Utf16ToUtf8(exact.empty() ? nullptr : exact.data(), static_cast<std::int32_t>(exact.size()), narrow);
    CheckWellFormed(narrow);
    const std::u16string text = units.substr(0, std::char_traits<char16_t>::length(units.c_str()));
    Check(result == (!text.empty() && IsHighSurrogate(text.back()) ? E_FAIL : S_OK));
    CheckWideRoundTrip(text);
}

void FuzzFormat(const std::uint8_t* data, std::size_t size) {
    if (size > 256)
        return;
    // Widths of five digits or more only make long runs of blanks; they are
    // left out to keep the runs fast.
    std::size_t digits = 0;
    for (std::size_t i = 0; i < size; ++i) {
        digits = data[i] >= '0' && data[i] <= '9' ? digits + 1 : 0;
        if (digits >= 5)
            return;
    }
    const std::string narrowFormat(reinterpret_cast<const char*>(data), size);
    const NarrowString n = NarrowString::Format(narrowFormat.c_str(), 42, "text", u"wide", 2.5, -7LL, 'c');
    CheckWellFormed(n);
    const String wideFormat(narrowFormat.c_str(), static_cast<std::int32_t>(size));
    const String w = String::Format(wideFormat.GetString(), u"wide", "narrow", 0x7FFF, 1e300, nullptr);
    CheckWellFormed(w);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 4096)
        return 0;
    FuzzUtf8(data, size);
    FuzzUtf16(data, size);
    FuzzFormat(data, size);
    return 0;
}
