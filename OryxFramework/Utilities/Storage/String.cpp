/*
 * Implements copy-on-write reference-counted strings for UTF-16 (char16_t) and UTF-8 (char) units.
 * Each string holds a buffer of its length plus one zero unit, and every empty string shares one
 * static buffer. Before any change, a buffer whose reference count is above one is replaced by a
 * private one, through MakeExclusive, SetLength or Lock. Lock marks the buffer unshareable for
 * direct writes until Unlock trims it back to its first zero. Case-insensitive comparison maps
 * units through a fixed set of code-point ranges. The UTF-8/UTF-16 converters run their codec
 * twice: once to count the units, once to fill a buffer of exactly that size.
 */
#include "Utilities/Storage/String.h"

#include "Utilities/Storage/Exception.h"
#include "Utilities/Storage/UnicodeCodec.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>
#include <new>

namespace Oryx {

namespace {

// The buffer that every empty string shares: one zero code unit in static
// storage. It keeps a reference of its own, so it is never destroyed (strings
// owned by static objects may be released after any other static is gone),
// and as it is always shared every change of a string copies it first.
template <class C> class LEmptyStringBuffer final : public LIBuffer {
public:
    // Reports the size of its single zero unit, so any length derived from it is 0.
    std::size_t GetSize() const override { return sizeof(C); }
    // Any resize raises a logic error. Because this buffer's count never drops to one,
    // MakeExclusive, SetLength and Lock always copy it first and never reach these calls.
    void Allocate(std::size_t) override { RaiseChange("Allocate"); }
    void Resize(std::size_t) override { RaiseChange("Resize"); }
    // Only a fill of zero units within its bounds succeeds, as a no-op. Example: FillBytes(x, 0,
    // 0) gives S_OK and FillBytes(x, 0, 1) gives E_INVALIDARG.
    ORYXRESULT FillBytes(std::uint8_t, std::size_t offset, std::ptrdiff_t count) override {
        return count == 0 && offset <= sizeof(C) ? S_OK : E_INVALIDARG;
    }
    ORYXRESULT FillWords(std::uint16_t, std::size_t offset, std::ptrdiff_t count) override {
        return count == 0 && offset <= sizeof(C) ? S_OK : E_INVALIDARG;
    }
    std::size_t GetCapacity() const override { return sizeof(C); }
    std::uint8_t* GetData() const override {
        return const_cast<std::uint8_t*>(reinterpret_cast<const std::uint8_t*>(&m_zero));
    }
    // The copy is an ordinary heap buffer of one zero unit, so a string that leaves the shared
    // empty buffer gets a private one that can grow.
    ConstRCPtr<LRefCountedObject> CreateCopy() const override {
        auto* copy = new LStringBufferT<C>(sizeof(C));
        ConstRCPtr<LRefCountedObject> owner(copy);
        copy->GetElements()[0] = 0;
        return owner;
    }

private:
    [[noreturn]] static void RaiseChange(const char* operation) {
        ORYX_RAISE(LogicError, "The shared empty string buffer cannot change",
                   std::string("Oryx::LEmptyStringBuffer::") + operation);
    }

    C m_zero = 0;
};

template <class C> std::string MethodName(const char* name) {
    // The method texts name the wide form as the compiler of the original
    // platform does.
    return std::string(std::is_same_v<C, char16_t> ? "Oryx::StringT<wchar_t,char>::"
                                                   : "Oryx::StringT<char,char>::") +
           name;
}

constexpr bool InRange(std::uint32_t c, std::uint32_t first, std::uint32_t last) {
    return c >= first && c <= last;
}

// Latin Extended-A: pairs with the capital on the even code point, or on the
// odd one.
constexpr bool EvenCapitalPair(std::uint32_t c) {
    return InRange(c, 0x100, 0x12F) || InRange(c, 0x132, 0x137) || InRange(c, 0x14A, 0x177);
}
constexpr bool OddCapitalPair(std::uint32_t c) {
    return InRange(c, 0x139, 0x148) || InRange(c, 0x179, 0x17E);
}

// Maps one code point through fixed ranges and returns it unchanged outside them. Examples: 0x61
// gives 0x41 and 0xE9 gives 0xC9, while 0xF7 is excluded and stays as it is. 0xFF gives 0x178,
// outside its own block. The even-pair rule takes 0x101 to 0x100, and the odd-pair rule takes
// 0x13A to 0x139. 0x3C2 gives 0x3A3 rather than 0x3A2, and 0x450 to 0x45F move down by 80 to 0x400
// to 0x40F.
std::uint32_t UpperOf(std::uint32_t c) {
    if (c < 0x80)
        return InRange(c, 'a', 'z') ? c - 32 : c;
    if (c < 0x100) {
        if (InRange(c, 0xE0, 0xFE) && c != 0xF7)
            return c - 32;
        return c == 0xFF ? 0x178 : c;
    }
    if (EvenCapitalPair(c))
        return c & ~1u;
    if (OddCapitalPair(c))
        return (c & 1u) != 0 ? c : c - 1;
    if (InRange(c, 0x3B1, 0x3C9))
        return c == 0x3C2 ? 0x3A3 : c - 32;
    if (InRange(c, 0x430, 0x44F))
        return c - 32;
    if (InRange(c, 0x450, 0x45F))
        return c - 80;
    if (InRange(c, 0xFF41, 0xFF5A))
        return c - 32;
    return c;
}

// Reverses the ranges of UpperOf: 0x41 gives 0x61, 0xC9 gives 0xE9 and 0xD7 stays. 0x178 gives
// 0xFF, 0x100 gives 0x101 and 0x139 gives 0x13A. 0x3A2 is skipped, as UpperOf never produces it.
std::uint32_t LowerOf(std::uint32_t c) {
    if (c < 0x80)
        return InRange(c, 'A', 'Z') ? c + 32 : c;
    if (c < 0x100)
        return InRange(c, 0xC0, 0xDE) && c != 0xD7 ? c + 32 : c;
    if (c == 0x178)
        return 0xFF;
    if (EvenCapitalPair(c))
        return c | 1u;
    if (OddCapitalPair(c))
        return (c & 1u) != 0 ? c + 1 : c;
    if (InRange(c, 0x391, 0x3A9) && c != 0x3A2)
        return c + 32;
    if (InRange(c, 0x410, 0x42F))
        return c + 32;
    if (InRange(c, 0x400, 0x40F))
        return c + 80;
    if (InRange(c, 0xFF21, 0xFF3A))
        return c + 32;
    return c;
}

// Narrow strings hold UTF-8: only ASCII letters change.
template <class C> C ToUpperUnit(C c) {
    // For char16_t each unit is mapped alone, so a code point stored as two surrogate units
    // matches no range and never changes case.
    if constexpr (std::is_same_v<C, char>)
        return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
    else
        return static_cast<C>(UpperOf(c));
}
template <class C> C ToLowerUnit(C c) {
    if constexpr (std::is_same_v<C, char>)
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
    else
        return static_cast<C>(LowerOf(c));
}

// Widens through the unsigned type, so a char above 0x7F compares as 0x80 to 0xFF rather than as a
// negative value. For example, byte 0xC3 sorts above 'z'.
template <class C> std::uint32_t UnitValue(C c) {
    return static_cast<std::uint32_t>(static_cast<std::make_unsigned_t<C>>(c));
}

// The first differing unit decides, in unsigned order, after both units are lowered when noCase is
// set. When one text is a prefix of the other, the shorter sorts first. Example: "abc" against
// "ABD" with noCase gives -1, and "ab" against "abc" gives -1.
template <class C>
int CompareUnits(const C* a, std::size_t aLength, const C* b, std::size_t bLength, bool noCase) {
    const std::size_t n = std::min(aLength, bLength);
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint32_t x = UnitValue(noCase ? ToLowerUnit(a[i]) : a[i]);
        const std::uint32_t y = UnitValue(noCase ? ToLowerUnit(b[i]) : b[i]);
        if (x != y)
            return x < y ? -1 : 1;
    }
    return aLength == bLength ? 0 : (aLength < bLength ? -1 : 1);
}

// Compares with a zero-terminated text without reading past its zero.
template <class C> int CompareWithText(const C* a, std::size_t aLength, const C* text, bool noCase) {
    static const C empty = 0;
    if (text == nullptr)
        text = &empty;
    // Example: a of "ab" (length 2) against text "abc" reaches i = 2, finds text[2] nonzero and
    // returns -1. A null text has already become the empty text above.
    for (std::size_t i = 0;; ++i) {
        if (i == aLength)
            return text[i] == 0 ? 0 : -1;
        if (text[i] == 0)
            return 1;
        const std::uint32_t x = UnitValue(noCase ? ToLowerUnit(a[i]) : a[i]);
        const std::uint32_t y = UnitValue(noCase ? ToLowerUnit(text[i]) : text[i]);
        if (x != y)
            return x < y ? -1 : 1;
    }
}

// Returns null when the converted copy is null, differs in size from the source or has no data.
// MakeExclusive and Lock then raise instead of writing into it.
ConstRCPtr<LIBuffer> CheckedCopy(const ConstRCPtr<LIBuffer>& buffer) {
    ConstRCPtr<LRefCountedObject> copy = buffer->CreateCopy();
    ConstRCPtr<LIBuffer> typed(copy, 0);
    if (!typed || typed->GetSize() != buffer->GetSize() || typed->GetData() == nullptr)
        return nullptr;
    return typed;
}

} // namespace

// Built in static storage by placement new on the first call and never destroyed. It is
// initialised once even when several threads arrive together, as for any function-local static.
template <class C, class N> const LIBuffer* StringT<C, N>::EmptyBuffer() noexcept {
    alignas(LEmptyStringBuffer<C>) static unsigned char storage[sizeof(LEmptyStringBuffer<C>)];
    static const LIBuffer* const empty = [] {
        const LIBuffer* buffer = new (storage) LEmptyStringBuffer<C>();
        buffer->AddRef(); // its own reference: the count never reaches 0
        return buffer;
    }();
    return empty;
}

// A null pointer gives an empty view instead of being measured.
template <class C, class N> typename StringT<C, N>::StringView StringT<C, N>::ViewOf(const C* text) noexcept {
    return text != nullptr ? StringView(text) : StringView();
}

// The limit keeps every length within the signed 32-bit length type. Example: a char16_t length of
// 3 allocates 8 bytes and zeroes unit 3, which leaves units 0 to 2 for the caller to fill.
template <class C, class N> ConstRCPtr<LIBuffer> StringT<C, N>::NewBuffer(std::size_t length) {
    if (length >= static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
        RaiseBadAlloc();
    auto* buffer = new BufferType((length + 1) * sizeof(C));
    ConstRCPtr<LIBuffer> owner(buffer);
    buffer->GetElements()[length] = 0;
    return owner;
}

// A negative length measures up to the zero. A positive length reads at most that many units and
// stops earlier at a zero. A null or empty text keeps the shared empty buffer set by the delegated
// default constructor.
template <class C, class N> StringT<C, N>::StringT(const C* text, std::int32_t length) : StringT() {
    if (text == nullptr || length == 0)
        return;
    const std::size_t n = length < 0 ? std::char_traits<C>::length(text)
                                     : Unicode::BoundedLength(text, static_cast<std::size_t>(length));
    if (n == 0)
        return;
    ConstRCPtr<LIBuffer> buffer = NewBuffer(n);
    std::memcpy(buffer->GetData(), text, n * sizeof(C));
    m_buffer = std::move(buffer);
}

// The converter's result code is discarded, so this string holds whatever the converter stored in
// it.
template <class C, class N>
StringT<C, N>::StringT(const OtherCharType* text, std::int32_t length) : StringT() {
    if constexpr (std::is_same_v<C, char16_t>)
        (void)Utf8ToUtf16(text, length, *this);
    else
        (void)Utf16ToUtf8(text, length, *this);
}

template <class C, class N> StringT<C, N>::StringT(StringView text) : StringT() {
    const std::size_t n = Unicode::BoundedLength(text.data(), text.size());
    if (n == 0)
        return;
    ConstRCPtr<LIBuffer> buffer = NewBuffer(n);
    std::memcpy(buffer->GetData(), text.data(), n * sizeof(C));
    m_buffer = std::move(buffer);
}

// Adopts a buffer that is exactly one zero-terminated text, and otherwise copies the text before
// its first zero. Example: 8 bytes of char16_t holding "ab", 0, 0 give 4 units and a length of 2;
// since 3 is not 4, the text is copied into a 3-unit buffer.
template <class C, class N> StringT<C, N>::StringT(ConstRCPtr<LIBuffer> buffer) : StringT() {
    if (!buffer)
        return;
    const std::size_t size = buffer->GetSize();
    const std::uint8_t* data = buffer->GetData();
    // Raises InvalidArgumentError unless the buffer holds at least one whole, aligned unit and its
    // last unit is zero.
    if (size < sizeof(C) || size % sizeof(C) != 0 || data == nullptr ||
        reinterpret_cast<std::uintptr_t>(data) % alignof(C) != 0 ||
        reinterpret_cast<const C*>(data)[size / sizeof(C) - 1] != 0)
        ORYX_RAISE(InvalidArgumentError, "Not a zero-terminated text", MethodName<C>("StringT"));
    const C* text = reinterpret_cast<const C*>(data);
    const std::size_t units = size / sizeof(C);
    const std::size_t length = Unicode::BoundedLength(text, units);
    if (length + 1 == units)
        m_buffer = std::move(buffer);
    else if (length != 0)
        *this = FromUnits(text, length); // the text ends at its first zero
}

// Copies exactly count units and does not search for a zero, so the units must not contain one.
template <class C, class N> StringT<C, N> StringT<C, N>::FromUnits(const C* units, std::size_t count) {
    StringT result;
    if (count != 0) {
        result.m_buffer = NewBuffer(count);
        std::memcpy(result.m_buffer->GetData(), units, count * sizeof(C));
    }
    return result;
}

template <class C, class N> bool StringT<C, N>::Equals(const C* text) const noexcept {
    return CompareWithText(GetString(), static_cast<std::size_t>(GetLength()), text, false) == 0;
}

template <class C, class N> bool StringT<C, N>::Equals(const StringT& other) const noexcept {
    // The same buffer, as for two strings sharing the empty buffer, is equal without any
    // comparison of units.
    if (m_buffer == other.m_buffer)
        return true;
    const std::int32_t length = GetLength();
    return length == other.GetLength() &&
           std::memcmp(GetString(), other.GetString(), static_cast<std::size_t>(length) * sizeof(C)) == 0;
}

template <class C, class N> int StringT<C, N>::Compare(const C* text) const noexcept {
    return CompareWithText(GetString(), static_cast<std::size_t>(GetLength()), text, false);
}

template <class C, class N> int StringT<C, N>::Compare(const StringT& other) const noexcept {
    return CompareUnits(GetString(), static_cast<std::size_t>(GetLength()), other.GetString(),
                        static_cast<std::size_t>(other.GetLength()), false);
}

template <class C, class N> int StringT<C, N>::CompareNoCase(const C* text) const noexcept {
    return CompareWithText(GetString(), static_cast<std::size_t>(GetLength()), text, true);
}

template <class C, class N> int StringT<C, N>::CompareNoCase(const StringT& other) const noexcept {
    return CompareUnits(GetString(), static_cast<std::size_t>(GetLength()), other.GetString(),
                        static_cast<std::size_t>(other.GetLength()), true);
}

namespace {
std::int32_t IndexOrMinusOne(std::size_t position) {
    return position == std::string_view::npos ? -1 : static_cast<std::int32_t>(position);
}
// A negative start counts as 0. A start past the end makes string_view::find return npos, which
// gives -1.
std::size_t StartOf(std::int32_t start) {
    return start < 0 ? 0 : static_cast<std::size_t>(start);
}
} // namespace

template <class C, class N> std::int32_t StringT<C, N>::Find(C ch, std::int32_t start) const noexcept {
    return IndexOrMinusOne(ToView().find(ch, StartOf(start)));
}

template <class C, class N>
std::int32_t StringT<C, N>::Find(const C* text, std::int32_t start) const noexcept {
    return IndexOrMinusOne(ToView().find(ViewOf(text), StartOf(start)));
}

template <class C, class N>
std::int32_t StringT<C, N>::Find(const StringT& text, std::int32_t start) const noexcept {
    return IndexOrMinusOne(ToView().find(text.ToView(), StartOf(start)));
}

// A null or empty set finds nothing.
template <class C, class N>
std::int32_t StringT<C, N>::FindOneOf(const C* set, std::int32_t start) const noexcept {
    const StringView chars = ViewOf(set);
    if (chars.empty())
        return -1;
    return IndexOrMinusOne(ToView().find_first_of(chars, StartOf(start)));
}

template <class C, class N> std::int32_t StringT<C, N>::ReverseFind(C ch) const noexcept {
    return IndexOrMinusOne(ToView().rfind(ch));
}

template <class C, class N> StringT<C, N> StringT<C, N>::Left(std::int32_t count) const {
    return Mid(0, std::max(count, 0));
}

// Example: "hello" with Mid(2, 10) clamps the count to the 3 available units and copies "llo".
// Mid(0, -1) gives a count equal to the length and returns this string, sharing its buffer.
template <class C, class N> StringT<C, N> StringT<C, N>::Mid(std::int32_t start, std::int32_t count) const {
    const std::int32_t length = GetLength();
    start = std::clamp(start, 0, length);
    const std::int32_t available = length - start;
    if (count < 0 || count > available)
        count = available;
    if (count == length)
        return *this;
    return FromUnits(GetString() + start, static_cast<std::size_t>(count));
}

// Example: "hello" with Right(3) becomes Mid(2, 3) and gives "llo". Right(9) clamps to 5 and
// returns the whole string, sharing its buffer.
template <class C, class N> StringT<C, N> StringT<C, N>::Right(std::int32_t count) const {
    const std::int32_t length = GetLength();
    count = std::clamp(count, 0, length);
    return Mid(length - count, count);
}

// Returns a writable pointer. A shared buffer is first replaced by a private copy, and a failed
// copy raises a RuntimeError naming the method.
template <class C, class N> C* StringT<C, N>::MakeExclusive(const char* method) {
    if (m_buffer->GetRefCount() > 1) {
        ConstRCPtr<LIBuffer> copy = CheckedCopy(m_buffer);
        if (!copy)
            ORYX_RAISE(RuntimeError, "", MethodName<C>(method));
        m_buffer = std::move(copy);
    }
    return Data();
}

// Sets the length plus one zero unit. Units between the old and the new length are not set here,
// so each caller writes them, as Append does.
template <class C, class N> C* StringT<C, N>::SetLength(std::size_t length) {
    if (length >= static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
        RaiseBadAlloc();
    if (m_buffer->GetRefCount() > 1) {
        // Shared: build the new buffer at its final size instead of copying
        // and then resizing.
        ConstRCPtr<LIBuffer> fresh = NewBuffer(length);
        const std::size_t keep = std::min(length, static_cast<std::size_t>(GetLength()));
        std::memcpy(fresh->GetData(), GetString(), keep * sizeof(C));
        m_buffer = std::move(fresh);
        return Data();
    }
    const_cast<LIBuffer&>(*m_buffer).Resize((length + 1) * sizeof(C));
    C* data = Data();
    data[length] = 0;
    return data;
}

template <class C, class N> StringT<C, N>& StringT<C, N>::Append(const StringT& text) {
    if (text.IsEmpty())
        return *this;
    // An empty string that is not locked simply shares the other string's buffer. A locked string
    // keeps its own buffer and is appended into.
    if (GetLength() == 0 && !IsLocked())
        return *this = text;
    return Append(text.GetString(), text.GetLength());
}

// Example: for s = "abc", s.Append(s.GetString() + 1, 2) finds the text inside s at offset 1 and
// grows s to 5 units. It then moves "bc" from the possibly moved block, giving "abcbc".
template <class C, class N> StringT<C, N>& StringT<C, N>::Append(const C* text, std::int32_t length) {
    if (text == nullptr || length == 0)
        return *this;
    const std::size_t count = length < 0 ? std::char_traits<C>::length(text)
                                         : Unicode::BoundedLength(text, static_cast<std::size_t>(length));
    if (count == 0)
        return *this;
    const std::size_t oldLength = static_cast<std::size_t>(GetLength());
    // The text may be part of this string: remember where, as the block may move.
    const C* base = GetString();
    const bool inside =
        std::less_equal<const C*>()(base, text) && std::less<const C*>()(text, base + oldLength);
    const std::size_t offset = inside ? static_cast<std::size_t>(text - base) : 0;
    // Catches wrap-around of the sum; SetLength then enforces the 32-bit limit.
    if (oldLength + count < oldLength)
        RaiseBadAlloc();
    C* data = SetLength(oldLength + count);
    std::memmove(data + oldLength, inside ? data + offset : text, count * sizeof(C));
    return *this;
}

template <class C, class N> StringT<C, N>& StringT<C, N>::Append(C ch) {
    // A zero unit would end the text, so it is not appended.
    if (ch != 0)
        Append(&ch, 1);
    return *this;
}

template <class C, class N>
StringT<C, N> StringT<C, N>::Concat(StringView a, StringView b, const StringT* aString,
                                    const StringT* bString) {
    // When one side is empty, the other string is returned unchanged with its buffer shared.
    // aString and bString may be null, and then a new buffer is built.
    if (b.empty() && aString != nullptr)
        return *aString;
    if (a.empty() && bString != nullptr)
        return *bString;
    // Both parts are texts without zeros (strings, or texts measured up to their zero).
    const std::size_t aLength = a.size();
    const std::size_t bLength = b.size();
    if (aLength + bLength == 0)
        return StringT();
    if (aLength + bLength < aLength)
        RaiseBadAlloc();
    ConstRCPtr<LIBuffer> buffer = NewBuffer(aLength + bLength);
    C* data = reinterpret_cast<C*>(buffer->GetData());
    if (aLength != 0)
        std::memcpy(data, a.data(), aLength * sizeof(C));
    if (bLength != 0)
        std::memcpy(data + aLength, b.data(), bLength * sizeof(C));
    StringT result;
    result.m_buffer = std::move(buffer);
    return result;
}

template <class C, class N> StringT<C, N>& StringT<C, N>::MakeUpper() {
    const C* text = GetString();
    const std::int32_t length = GetLength();
    std::int32_t i = 0;
    // Finds the first unit that would change. If none would, nothing is copied and a shared buffer
    // stays shared.
    while (i < length && ToUpperUnit(text[i]) == text[i])
        ++i;
    if (i == length)
        return *this;
    C* data = MakeExclusive("MakeUpper");
    for (; i < length; ++i)
        data[i] = ToUpperUnit(data[i]);
    return *this;
}

template <class C, class N> StringT<C, N>& StringT<C, N>::MakeLower() {
    const C* text = GetString();
    const std::int32_t length = GetLength();
    std::int32_t i = 0;
    while (i < length && ToLowerUnit(text[i]) == text[i])
        ++i;
    if (i == length)
        return *this;
    C* data = MakeExclusive("MakeLower");
    for (; i < length; ++i)
        data[i] = ToLowerUnit(data[i]);
    return *this;
}

// Example: "a,b;c" with set ",;" and replacement 'x' returns 2 and gives "axbxc". With replacement
// 0 it still returns 2, but the string becomes "a".
template <class C, class N> std::int32_t StringT<C, N>::ReplaceChars(const C* set, C replacement) {
    const StringView chars = ViewOf(set);
    if (chars.empty())
        return 0;
    const std::int32_t first = FindOneOf(set);
    if (first < 0)
        return 0;
    const std::int32_t length = GetLength();
    C* data = MakeExclusive("ReplaceChars");
    std::int32_t count = 0;
    for (std::int32_t i = first; i < length; ++i) {
        if (chars.find(data[i]) != StringView::npos) {
            data[i] = replacement;
            ++count;
        }
    }
    if (replacement == 0) {
        // The text now ends at the first replaced character.
        if (first == 0)
            Empty();
        else
            SetLength(static_cast<std::size_t>(first));
    }
    return count;
}

// Returns null when the string is already locked or length is negative. Length 0 keeps the current
// size plus its terminator. Otherwise length is the total number of units, including the forced
// final zero. Example: "abc" with Lock(10) gives 10 units, with units 4 to 9 zeroed, leaving 9
// units for text.
template <class C, class N> C* StringT<C, N>::Lock(std::int32_t length) {
    if (IsLocked() || length < 0)
        return nullptr;
    const std::size_t oldUnits = static_cast<std::size_t>(GetLength()) + 1;
    const std::size_t units = length == 0 ? oldUnits : static_cast<std::size_t>(length);
    if (m_buffer->GetRefCount() > 1) {
        ConstRCPtr<LIBuffer> copy = CheckedCopy(m_buffer);
        if (!copy)
            ORYX_RAISE(RuntimeError, "", MethodName<C>("Lock"));
        m_buffer = std::move(copy);
    }
    LIBuffer& buffer = const_cast<LIBuffer&>(*m_buffer);
    buffer.Resize(units * sizeof(C));
    C* data = Data();
    // Zero the part beyond the old text, so an Unlock without writes keeps it.
    if (units > oldUnits)
        std::memset(data + oldUnits, 0, (units - oldUnits) * sizeof(C));
    data[units - 1] = 0;
    buffer.SetUnshareable(true);
    return data;
}

// Returns S_FALSE when the string is not locked. Otherwise the text ends at its first zero: an
// empty result goes back to the shared empty buffer, and any other result is shrunk to its length
// plus one and made shareable again.
template <class C, class N> ORYXRESULT StringT<C, N>::Unlock() {
    if (!IsLocked())
        return S_FALSE;
    const std::size_t units = m_buffer->GetSize() / sizeof(C);
    const std::size_t length = Unicode::BoundedLength(Data(), units);
    if (length == 0) {
        m_buffer = EmptyBuffer();
        return S_OK;
    }
    LIBuffer& buffer = const_cast<LIBuffer&>(*m_buffer);
    buffer.Resize((length + 1) * sizeof(C));
    Data()[length] = 0;
    buffer.SetUnshareable(false);
    return S_OK;
}

template <class C, class N> StringT<char, char> StringT<C, N>::ToUTF8() const {
    if constexpr (std::is_same_v<C, char>) {
        // The narrow form returns itself and shares its buffer; the wide form below converts.
        return *this;
    } else {
        StringT<char, char> result;
        (void)Utf16ToUtf8(GetString(), GetLength(), result);
        return result;
    }
}

template <class C, class N> StringT<char16_t, char> StringT<C, N>::ToUTF16() const {
    if constexpr (std::is_same_v<C, char16_t>) {
        return *this;
    } else {
        StringT<char16_t, char> result;
        (void)Utf8ToUtf16(GetString(), GetLength(), result);
        return result;
    }
}

// These explicit instantiations emit both string forms from this file, as their member definitions
// are visible only here.
template class StringT<char16_t, char>;
template class StringT<char, char>;

// An explicit length counts bytes exactly, zeros included, while -1 measures with strlen. The
// first pass only counts units, and its result code is the one returned. The filled buffer then
// goes through the buffer constructor, which keeps only the part before any decoded zero.
ORYXRESULT Utf8ToUtf16(const char* in, std::int32_t length, String& out) {
    if (in == nullptr || length == 0) {
        out.Empty();
        return S_OK;
    }
    const auto* bytes = reinterpret_cast<const unsigned char*>(in);
    const std::size_t n = length < 0 ? std::strlen(in) : static_cast<std::size_t>(length);
    // Count first, so the buffer is allocated once at its exact size.
    std::size_t count = 0;
    const ORYXRESULT result = Unicode::DecodeUtf8(bytes, n, [&count](char16_t) { ++count; });
    if (count == 0) {
        out.Empty();
        return result;
    }
    if (count >= static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
        RaiseBadAlloc();
    auto* buffer = new LStringBuffer((count + 1) * sizeof(char16_t));
    ConstRCPtr<LIBuffer> owner(buffer);
    char16_t* p = buffer->GetElements();
    (void)Unicode::DecodeUtf8(bytes, n, [&p](char16_t unit) { *p++ = unit; });
    *p = 0;
    out = String(std::move(owner));
    return result;
}

// Works like Utf8ToUtf16 in the other direction: a count pass sizes the buffer to the byte count
// plus one, the second pass fills it, and the first pass's result code is returned.
ORYXRESULT Utf16ToUtf8(const char16_t* in, std::int32_t length, NarrowString& out) {
    if (in == nullptr || length == 0) {
        out.Empty();
        return S_OK;
    }
    const std::size_t n =
        length < 0 ? std::char_traits<char16_t>::length(in) : static_cast<std::size_t>(length);
    std::size_t count = 0;
    const ORYXRESULT result = Unicode::EncodeUtf8(in, n, [&count](char) { ++count; });
    if (count == 0) {
        out.Empty();
        return result;
    }
    if (count >= static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
        RaiseBadAlloc();
    auto* buffer = new LNarrowStringBuffer(count + 1);
    ConstRCPtr<LIBuffer> owner(buffer);
    char* p = buffer->GetElements();
    (void)Unicode::EncodeUtf8(in, n, [&p](char byte) { *p++ = byte; });
    *p = 0;
    out = NarrowString(std::move(owner));
    return result;
}

} // namespace Oryx
