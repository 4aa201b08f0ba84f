#pragma once
// The framework's copy-on-write string. String holds UTF-16 code units,
// NarrowString UTF-8 bytes. A string owns one reference-counted buffer that
// holds its code units followed by a terminating zero: copies share the
// buffer, every change first makes it exclusive, and every empty string
// shares one process-wide empty buffer.
#include "ObjectBase/RefCountedObject.h"
#include "Utilities/Storage/Buffer.h"
#include "Utilities/Storage/Result.h"
#include "Utilities/Storage/StringFwd.h"

#include <array>
#include <compare>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

namespace Oryx {

namespace FormatDetail {

// One argument of the typed Format.
struct Arg {
    enum class Kind : std::uint8_t { None, Signed, Unsigned, Float, Pointer, Text8, Text16 };

    Kind kind = Kind::None;
    std::uint8_t size = 0;    // bytes of an integer argument
    std::int32_t length = -1; // text length in code units, -1 when NUL-terminated
    union {
        std::int64_t i;
        std::uint64_t u;
        double d;
        const void* p;
        const char* t8;
        const char16_t* t16;
    };

    Arg() noexcept : u(0) {}
};

template <class T> Arg MakeArg(const T& value);

template <class C> StringT<C, char> Format(const C* format, const Arg* args, std::size_t count);
template <class C> StringT<C, char> FormatV(const C* format, std::va_list args);

} // namespace FormatDetail

template <class C, class N> class StringT {
    static_assert(std::is_same_v<N, char>, "the narrow form is UTF-8 in char");
    static_assert(std::is_same_v<C, char16_t> || std::is_same_v<C, char>, "UTF-16 or UTF-8 code units");

public:
    using CharType = C;
    // The code unit of the other encoding (UTF-8 for String, UTF-16 for NarrowString).
    using OtherCharType = std::conditional_t<std::is_same_v<C, char>, char16_t, char>;
    using StdString = std::basic_string<C>;
    using StringView = std::basic_string_view<C>;
    using BufferType = LStringBufferT<C>;

    // The shared empty string; allocates nothing.
    StringT() noexcept : m_buffer(EmptyBuffer()) {}
    // A text of the same encoding: `length` code units, negative for up to the NUL.
    // A string's text ends at its first zero, also when a longer length is given.
    StringT(const C* text, std::int32_t length = -1);
    // A text of the other encoding, converted (UTF-8 to UTF-16 or back,
    // leniently as Utf8ToUtf16 and Utf16ToUtf8 describe).
    StringT(const OtherCharType* text, std::int32_t length = -1);
    explicit StringT(StringView text);
    explicit StringT(const StdString& text) : StringT(StringView(text)) {}
    // Adopts a buffer holding a zero-terminated text (size a multiple of the
    // code unit, at least one unit, last unit zero; otherwise an
    // invalid-argument error); null gives the empty string. A text with a
    // zero before its end is copied up to that zero instead.
    explicit StringT(ConstRCPtr<LIBuffer> buffer);

    StringT(const StringT& other) = default;
    StringT(StringT&& other) noexcept : m_buffer(std::move(other.m_buffer)) {
        other.m_buffer = EmptyBuffer();
    }
    StringT& operator=(const StringT& other) = default;
    StringT& operator=(StringT&& other) noexcept {
        ConstRCPtr<LIBuffer> mine(std::move(m_buffer));
        m_buffer = std::move(other.m_buffer);
        other.m_buffer = std::move(mine);
        return *this;
    }
    StringT& operator=(const C* text) { return *this = StringT(text); }
    ~StringT() = default;

    // Code units before the terminating zero.
    std::int32_t GetLength() const noexcept {
        return static_cast<std::int32_t>(m_buffer->GetSize() / sizeof(C)) - 1;
    }
    bool IsEmpty() const noexcept { return GetLength() <= 0; }
    // Never null; zero-terminated.
    const C* GetString() const noexcept { return reinterpret_cast<const C*>(m_buffer->GetData()); }
    // Unchecked.
    C operator[](std::int32_t index) const noexcept { return GetString()[index]; }
    StringView ToView() const noexcept {
        return StringView(GetString(), static_cast<std::size_t>(GetLength()));
    }
    StdString ToStd() const { return StdString(ToView()); }
    // The shared buffer (VariantEx keeps text in it without copying).
    const ConstRCPtr<LIBuffer>& GetBufferObject() const noexcept { return m_buffer; }

    // Exact, case-sensitive; a null or empty text equals the empty string.
    bool Equals(const C* text) const noexcept;
    bool Equals(const StringT& other) const noexcept;
    // Code-unit order: negative, zero or positive.
    int Compare(const C* text) const noexcept;
    int Compare(const StringT& other) const noexcept;
    // Compares the lower-case forms (see MakeLower).
    int CompareNoCase(const C* text) const noexcept;
    int CompareNoCase(const StringT& other) const noexcept;

    // Index of the first match at or after `start`, or -1. A negative start
    // counts as 0; an empty substring matches at `start`.
    std::int32_t Find(C ch, std::int32_t start = 0) const noexcept;
    std::int32_t Find(const C* text, std::int32_t start = 0) const noexcept;
    std::int32_t Find(const StringT& text, std::int32_t start = 0) const noexcept;
    // First character that is one of `set`.
    std::int32_t FindOneOf(const C* set, std::int32_t start = 0) const noexcept;
    // Last occurrence of `ch`, or -1.
    std::int32_t ReverseFind(C ch) const noexcept;

    // Parts; out-of-range arguments are clamped. A part that is the whole
    // string shares its buffer.
    StringT Left(std::int32_t count) const;
    StringT Mid(std::int32_t start, std::int32_t count = -1) const;
    StringT Right(std::int32_t count) const;

    StringT& Append(const StringT& text);
    StringT& Append(const C* text, std::int32_t length = -1);
    StringT& Append(C ch);
    StringT& operator+=(const StringT& text) { return Append(text); }
    StringT& operator+=(const C* text) { return Append(text); }
    StringT& operator+=(C ch) { return Append(ch); }

    friend StringT operator+(const StringT& a, const StringT& b) {
        return Concat(a.ToView(), b.ToView(), &a, &b);
    }
    friend StringT operator+(const StringT& a, const C* b) {
        return Concat(a.ToView(), ViewOf(b), &a, nullptr);
    }
    friend StringT operator+(const C* a, const StringT& b) {
        return Concat(ViewOf(a), b.ToView(), nullptr, &b);
    }
    friend StringT operator+(const StringT& a, C b) {
        return Concat(a.ToView(), StringView(&b, b != 0 ? 1 : 0), &a, nullptr);
    }

    // printf-style formatting. Understands the flags "-+ #0", width and
    // precision (also "*"), the length modifiers hh, h, l, ll, L, j, z, t, I,
    // I32, I64 and w, and the conversions d i u o x X c C s S f F e E g G a A
    // p and %. %s takes a text of this string's width and %S one of the
    // other width (the Windows wide-printf meaning); either is converted.
    // %p writes the pointer as upper-case hexadecimal with leading zeros, %n
    // writes nothing. Arguments are checked against the conversions: a
    // number given for a text writes nothing, a text given for a number
    // counts as 0, a missing argument as 0 or an empty text.
    template <class... Args> static StringT Format(const C* format, const Args&... args) {
        const std::array<FormatDetail::Arg, sizeof...(Args)> list{FormatDetail::MakeArg(args)...};
        return FormatDetail::Format<C>(format, list.data(), list.size());
    }
    // The same from a C argument list: %s reads a const C*, %S the other width.
    static StringT FormatV(const C* format, std::va_list args) {
        return FormatDetail::FormatV<C>(format, args);
    }

    // Case mapping of ASCII, Latin-1, Latin Extended-A, Greek, Cyrillic and
    // full-width Latin letters (ASCII only for NarrowString).
    StringT& MakeUpper();
    StringT& MakeLower();
    // Replaces every character of `set` by `replacement`; returns how many.
    std::int32_t ReplaceChars(const C* set, C replacement);
    void Empty() noexcept { m_buffer = EmptyBuffer(); }

    // Writable access to a buffer of `length` code units including the
    // terminating zero (0: the current length + 1). Returns null when the
    // string is already locked or `length` is negative. The text is kept,
    // the part beyond it is zero-filled.
    C* Lock(std::int32_t length = 0);
    // Ends a Lock: the string ends at the first zero. Returns 1 when the
    // string was not locked, else 0.
    ORYXRESULT Unlock();
    bool IsLocked() const noexcept { return !m_buffer->IsShareable(); }

    StringT<char, char> ToUTF8() const;
    StringT<char16_t, char> ToUTF16() const;

    friend bool operator==(const StringT& a, const StringT& b) noexcept { return a.Equals(b); }
    friend bool operator==(const StringT& a, const C* b) noexcept { return a.Equals(b); }
    friend std::strong_ordering operator<=>(const StringT& a, const StringT& b) noexcept {
        return a.Compare(b) <=> 0;
    }

private:
    static const LIBuffer* EmptyBuffer() noexcept;
    static StringView ViewOf(const C* text) noexcept;
    // A new buffer for `length` code units plus the terminating zero.
    static ConstRCPtr<LIBuffer> NewBuffer(std::size_t length);
    static StringT Concat(StringView a, StringView b, const StringT* aString, const StringT* bString);
    // Exactly `count` units, which hold no zero.
    static StringT FromUnits(const C* units, std::size_t count);
    C* Data() const noexcept { return reinterpret_cast<C*>(m_buffer->GetData()); }
    // Makes the buffer exclusive (copying a shared one) and returns it
    // writable; raises a runtime error with `method` when no copy is made.
    C* MakeExclusive(const char* method);
    // Exclusive buffer resized to `length` code units plus the zero (the
    // text up to there is kept).
    C* SetLength(std::size_t length);

    ConstRCPtr<LIBuffer> m_buffer;
};

extern template class StringT<char16_t, char>;
extern template class StringT<char, char>;

// UTF-8 to UTF-16. `length` is in bytes, negative for up to the NUL; the text also
// ends at a NUL within `length`. Ill-formed sequences become U+FFFD (one per
// maximal ill-formed part); encoded surrogates (ED A0..BF xx) give the
// surrogate code unit, so that text from Utf16ToUtf8 converts back
// unchanged. A character cut off by the end of the text stops the
// conversion: `out` holds what came before and the result is E_FAIL.
// Otherwise S_OK; null or empty input gives the empty string.
ORYXRESULT Utf8ToUtf16(const char* in, std::int32_t length, String& out);
// UTF-16 to UTF-8, `length` in code units (negative: up to the NUL). Surrogate
// pairs take four bytes, unpaired surrogates three (lenient). A high
// surrogate as the last unit of the text stops the conversion with E_FAIL.
ORYXRESULT Utf16ToUtf8(const char16_t* in, std::int32_t length, NarrowString& out);

namespace FormatDetail {

template <class T> Arg MakeArg(const T& value) {
    using D = std::remove_cv_t<std::decay_t<T>>;
    Arg arg;
    if constexpr (std::is_same_v<D, bool>) {
        arg.kind = Arg::Kind::Unsigned;
        arg.size = 4;
        arg.u = value ? 1 : 0;
    } else if constexpr (std::is_integral_v<D>) {
        arg.size = static_cast<std::uint8_t>(sizeof(D));
        if constexpr (std::is_signed_v<D>) {
            arg.kind = Arg::Kind::Signed;
            arg.i = static_cast<std::int64_t>(value);
        } else {
            arg.kind = Arg::Kind::Unsigned;
            arg.u = static_cast<std::uint64_t>(value);
        }
    } else if constexpr (std::is_enum_v<D>) {
        return MakeArg(static_cast<std::underlying_type_t<D>>(value));
    } else if constexpr (std::is_floating_point_v<D>) {
        arg.kind = Arg::Kind::Float;
        arg.d = static_cast<double>(value);
    } else if constexpr (std::is_pointer_v<D> &&
                         std::is_same_v<std::remove_cv_t<std::remove_pointer_t<D>>, char>) {
        arg.kind = Arg::Kind::Text8;
        arg.t8 = value;
    } else if constexpr (std::is_pointer_v<D> &&
                         std::is_same_v<std::remove_cv_t<std::remove_pointer_t<D>>, char16_t>) {
        arg.kind = Arg::Kind::Text16;
        arg.t16 = value;
    } else if constexpr (std::is_same_v<D, StringT<char, char>>) {
        arg.kind = Arg::Kind::Text8;
        arg.t8 = value.GetString();
        arg.length = value.GetLength();
    } else if constexpr (std::is_same_v<D, StringT<char16_t, char>>) {
        arg.kind = Arg::Kind::Text16;
        arg.t16 = value.GetString();
        arg.length = value.GetLength();
    } else if constexpr (std::is_same_v<D, std::string> || std::is_same_v<D, std::string_view>) {
        arg.kind = Arg::Kind::Text8;
        arg.t8 = value.data();
        arg.length = static_cast<std::int32_t>(value.size());
    } else if constexpr (std::is_same_v<D, std::u16string> || std::is_same_v<D, std::u16string_view>) {
        arg.kind = Arg::Kind::Text16;
        arg.t16 = value.data();
        arg.length = static_cast<std::int32_t>(value.size());
    } else if constexpr (std::is_pointer_v<D> || std::is_null_pointer_v<D>) {
        arg.kind = Arg::Kind::Pointer;
        arg.p = value;
    } else {
        static_assert(std::is_void_v<D>, "unsupported argument type for Format");
    }
    return arg;
}

} // namespace FormatDetail

} // namespace Oryx
