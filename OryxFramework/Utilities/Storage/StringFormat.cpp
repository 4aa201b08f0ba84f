// printf-style formatting for StringT::Format and StringT::FormatV.
//
// One engine reads the format and asks an argument source for each value:
// the typed source reads the arguments that the Format template collected
// (and converts between kinds when the conversion does not match), the
// va_list source reads C arguments of the types the conversion names.
// Numbers are written by the C library from a conversion spec rebuilt out of
// checked parts; texts and characters are converted here.
#include "Utilities/Storage/String.h"
#include "Utilities/Storage/UnicodeCodec.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

namespace Oryx::FormatDetail {

namespace {

// Widths and precisions beyond this are clamped.
constexpr int MaxField = 1 << 20;

// How a conversion's length modifier was spelled. VaSource uses it to pick the C type to read, and
// BitsOf uses it to pick the width the value is cut to. Case and string conversions also use
// Short, Long and Wide to choose the text width.
enum class Length : std::uint8_t {
    None,
    Char,       // hh
    Short,      // h
    Long,       // l
    LongLong,   // ll, q
    LongDouble, // L
    IntMax,     // j
    Size,       // z, I
    PtrDiff,    // t
    Int32,      // I32
    Int64,      // I64
    Wide,       // w
};

// The parsed parts of one conversion. A width or precision of -1 means none was given. The flags
// only reach the C library through NumberSpec; AppendPadded uses only `left` and `width`.
struct Spec {
    bool left = false;
    bool plus = false;
    bool space = false;
    bool alternate = false;
    bool zero = false;
    int width = -1;
    int precision = -1;
    Length length = Length::None;
};

// An integer argument as raw bits plus its byte size. BitsOf, AsSigned and AsUnsigned later
// reinterpret the bits at the width the conversion asks for.
struct Integer {
    std::uint64_t bits = 0; // the value, sign-extended when the argument was signed
    unsigned bytes = 4;     // size of the argument
};

// A text argument. Encoding 8 or 16 with null data means a null pointer was passed, which Run
// prints as "(null)". Encoding 0 means nothing is written.
struct Text {
    int encoding = 0; // 0: no text, 8: UTF-8, 16: UTF-16
    const void* data = nullptr;
    std::int32_t length = -1;
};

// Converts a float given for an integer conversion, saturating instead of overflowing. NaN gives
// 0, and 1e19 gives INT64_MAX. The ±9.2e18 bounds lie just inside the int64 range, so the final
// cast cannot overflow.
std::int64_t SaturatingInteger(double value) {
    if (std::isnan(value))
        return 0;
    if (value >= 9.2e18)
        return std::numeric_limits<std::int64_t>::max();
    if (value <= -9.2e18)
        return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(value);
}

// Supplies values from the Arg list built by the Format template, one per request in format order.
// When an argument's kind does not fit the request, it is converted or replaced by a zero or empty
// value.
class TypedSource {
public:
    TypedSource(const Arg* args, std::size_t count) : m_args(args), m_count(count) {}

    // Reads a '*' width or precision. Unsigned values are capped before the cast so huge ones do
    // not turn negative. Non-integers and a missing argument give 0.
    int NextStar() {
        const Arg* arg = Next();
        if (arg == nullptr)
            return 0;
        std::int64_t value = 0;
        if (arg->kind == Arg::Kind::Signed)
            value = arg->i;
        else if (arg->kind == Arg::Kind::Unsigned)
            value = static_cast<std::int64_t>(std::min<std::uint64_t>(arg->u, MaxField));
        return static_cast<int>(std::clamp<std::int64_t>(value, -MaxField, MaxField));
    }

    // Signed arguments also return `u`. It shares storage with `i`, and MakeArg sign-extended `i`
    // to 64 bits, so an int8 of -1 arrives as all ones with size 1. A text argument yields 0 with
    // the default 4 bytes.
    Integer NextInteger(Length) {
        const Arg* arg = Next();
        if (arg == nullptr)
            return {};
        switch (arg->kind) {
        case Arg::Kind::Signed:
        case Arg::Kind::Unsigned:
            return {arg->u, arg->size};
        case Arg::Kind::Float:
            return {static_cast<std::uint64_t>(SaturatingInteger(arg->d)), 8};
        case Arg::Kind::Pointer:
            return {reinterpret_cast<std::uintptr_t>(arg->p), sizeof(void*)};
        default:
            return {};
        }
    }

    // Integers are converted to double, so Format("%f", 3) writes "3.000000". Texts and pointers
    // give 0.0.
    double NextDouble(Length) {
        const Arg* arg = Next();
        if (arg == nullptr)
            return 0.0;
        switch (arg->kind) {
        case Arg::Kind::Float:
            return arg->d;
        case Arg::Kind::Signed:
            return static_cast<double>(arg->i);
        case Arg::Kind::Unsigned:
            return static_cast<double>(arg->u);
        default:
            return 0.0;
        }
    }

    // A text argument gives its address and an integer gives itself as an address. This lets %p
    // print any of them.
    const void* NextPointer() {
        const Arg* arg = Next();
        if (arg == nullptr)
            return nullptr;
        switch (arg->kind) {
        case Arg::Kind::Pointer:
        case Arg::Kind::Text8:
        case Arg::Kind::Text16:
            return arg->p;
        case Arg::Kind::Signed:
        case Arg::Kind::Unsigned:
            return reinterpret_cast<const void*>(static_cast<std::uintptr_t>(arg->u));
        default:
            return nullptr;
        }
    }

    // The wide/narrow choice is ignored because a typed argument carries its own encoding.
    // ConvertInto converts it to the output width either way.
    Text NextText(bool) {
        const Arg* arg = Next();
        if (arg == nullptr)
            return {};
        switch (arg->kind) {
        case Arg::Kind::Text8:
            return {8, arg->t8, arg->length};
        case Arg::Kind::Text16:
            return {16, arg->t16, arg->length};
        case Arg::Kind::Pointer:
            // Only a null pointer means something here: "(null)".
            return arg->p == nullptr ? Text{8, nullptr, -1} : Text{};
        default:
            return {};
        }
    }

    void Skip() { (void)Next(); }

private:
    // Returns null once the list is used up, which turns missing arguments into defaults.
    const Arg* Next() { return m_index < m_count ? &m_args[m_index++] : nullptr; }

    const Arg* m_args;
    std::size_t m_count;
    std::size_t m_index = 0;
};

// Reads C variadic arguments of the type each conversion names. Nothing is checked, so the format
// must match the arguments exactly. The list is copied with va_copy and ended by the destructor,
// so the caller's va_list is not advanced.
class VaSource {
public:
    explicit VaSource(std::va_list args) { va_copy(m_args, args); }
    ~VaSource() { va_end(m_args); }
    VaSource(const VaSource&) = delete;
    VaSource& operator=(const VaSource&) = delete;

    int NextStar() { return std::clamp(va_arg(m_args, int), -MaxField, MaxField); }

    // The C type follows the modifier. L with an integer conversion reads a long long, and z/I
    // reads size_t without sign extension. None, hh, h, I32 and w read an int.
    Integer NextInteger(Length length) {
        switch (length) {
        case Length::Long:
            return Signed(va_arg(m_args, long));
        case Length::LongLong:
        case Length::LongDouble:
        case Length::Int64:
            return Signed(va_arg(m_args, long long));
        case Length::IntMax:
            return Signed(static_cast<long long>(va_arg(m_args, std::intmax_t)));
        case Length::Size:
            return {static_cast<std::uint64_t>(va_arg(m_args, std::size_t)), sizeof(std::size_t)};
        case Length::PtrDiff:
            return Signed(static_cast<long long>(va_arg(m_args, std::ptrdiff_t)));
        default:
            // char and short arguments arrive promoted to int.
            return Signed(va_arg(m_args, int));
        }
    }

    // A long double is narrowed to double, since AppendPrintf is always called with a double for
    // floats.
    double NextDouble(Length length) {
        if (length == Length::LongDouble)
            return static_cast<double>(va_arg(m_args, long double));
        return va_arg(m_args, double);
    }

    const void* NextPointer() { return va_arg(m_args, const void*); }

    // `wide` comes from Run after %s/%S and h/l/w are resolved. Both kinds are read as
    // NUL-terminated, with length -1.
    Text NextText(bool wide) {
        if (wide)
            return {16, va_arg(m_args, const char16_t*), -1};
        return {8, va_arg(m_args, const char*), -1};
    }

    // Consumes the argument of %n, read as a pointer.
    void Skip() { (void)va_arg(m_args, void*); }

private:
    // Records sizeof(T) so BitsOf can apply integer promotion to the real argument size.
    template <class T> static Integer Signed(T value) {
        return {static_cast<std::uint64_t>(static_cast<long long>(value)), sizeof(T)};
    }

    std::va_list m_args;
};

// Gives the bit width the value is cut to before printing. Without a modifier it is the argument's
// size, but at least 32 bits. For example, a typed int8 of -1 printed with %u uses 32 bits and
// gives 4294967295, as C promotion would. %hhd of 300 uses 8 bits and gives 44.
unsigned BitsOf(Length length, unsigned argumentBytes) {
    switch (length) {
    case Length::Char:
        return 8;
    case Length::Short:
        return 16;
    case Length::Int32:
        return 32;
    case Length::LongLong:
    case Length::LongDouble:
    case Length::IntMax:
    case Length::Int64:
        return 64;
    case Length::Size:
    case Length::PtrDiff:
        return sizeof(std::size_t) * 8;
    case Length::Long:
        return sizeof(long) * 8;
    default:
        // Integer promotion: at least an int.
        return std::max(argumentBytes, 4u) * 8;
    }
}

// Sign-extends the low `width` bits by shifting them to the top and arithmetic-shifting back. For
// example, bits 0xFF at width 8 give -1.
std::int64_t AsSigned(std::uint64_t bits, unsigned width) {
    if (width >= 64)
        return static_cast<std::int64_t>(bits);
    const unsigned shift = 64 - width;
    return static_cast<std::int64_t>(bits << shift) >> shift;
}

// Keeps the low `width` bits. The 64-bit case is separate because shifting by 64 is undefined.
std::uint64_t AsUnsigned(std::uint64_t bits, unsigned width) {
    return width >= 64 ? bits : bits & ((std::uint64_t{1} << width) - 1);
}

// Widens each byte through unsigned char so that bytes of 0x80 and above do not sign-extend in a
// char16_t output.
template <class C> void AppendAscii(std::basic_string<C>& out, const char* text, std::size_t length) {
    for (std::size_t i = 0; i < length; ++i)
        out.push_back(static_cast<C>(static_cast<unsigned char>(text[i])));
}

// The C library writes the number; `spec` is built from checked parts only.
template <class C, class T> void AppendPrintf(std::basic_string<C>& out, const std::string& spec, T value) {
    // Most numbers fit the stack buffer. When snprintf reports a longer result (widths may reach
    // MaxField), a buffer of n+1 bytes is allocated and the number is formatted again. An encoding
    // error (negative n) appends nothing.
    char local[128];
    const int n = std::snprintf(local, sizeof local, spec.c_str(), value);
    if (n < 0)
        return;
    if (static_cast<std::size_t>(n) < sizeof local) {
        AppendAscii(out, local, static_cast<std::size_t>(n));
        return;
    }
    std::string large(static_cast<std::size_t>(n) + 1, '\0');
    std::snprintf(large.data(), large.size(), spec.c_str(), value);
    AppendAscii(out, large.data(), static_cast<std::size_t>(n));
}

// Rebuilds a spec the C library can take: the given flags, width and precision, then `length` and
// the conversion. Integers are passed as long long, hence "ll". '#' is dropped where
// `alternateAllowed` is false. For example, left, width 8 and 'x' give "%-8llx".
std::string NumberSpec(const Spec& spec, const char* length, char conversion, bool alternateAllowed) {
    std::string text("%");
    if (spec.left)
        text += '-';
    if (spec.plus)
        text += '+';
    if (spec.space)
        text += ' ';
    if (spec.alternate && alternateAllowed)
        text += '#';
    if (spec.zero)
        text += '0';
    if (spec.width >= 0)
        text += std::to_string(spec.width);
    if (spec.precision >= 0) {
        text += '.';
        text += std::to_string(spec.precision);
    }
    text += length;
    text += conversion;
    return text;
}

template <class C>
void AppendPadded(std::basic_string<C>& out, const Spec& spec, const std::basic_string<C>& piece) {
    // Texts, characters and pointers are padded with spaces only; the '0' flag has no effect here.
    // A width of 0 or less adds nothing.
    const std::size_t width = spec.width > 0 ? static_cast<std::size_t>(spec.width) : 0;
    const std::size_t pad = width > piece.size() ? width - piece.size() : 0;
    if (!spec.left)
        out.append(pad, static_cast<C>(' '));
    out += piece;
    if (spec.left)
        out.append(pad, static_cast<C>(' '));
}

// Converts a text of either encoding into C units.
template <class C>
void ConvertInto(std::basic_string<C>& piece, int encoding, const void* data, std::size_t n) {
    // UTF-8 into a narrow result is copied byte for byte. Every other pair goes through the
    // Unicode codec one unit at a time, and the codec's result is ignored.
    if (encoding == 8) {
        const auto* bytes = static_cast<const unsigned char*>(data);
        if constexpr (std::is_same_v<C, char>)
            piece.append(reinterpret_cast<const char*>(bytes), n);
        else
            (void)Unicode::DecodeUtf8(bytes, n, [&piece](char16_t unit) { piece.push_back(unit); });
    } else {
        const auto* units = static_cast<const char16_t*>(data);
        if constexpr (std::is_same_v<C, char16_t>)
            piece.append(units, n);
        else
            (void)Unicode::EncodeUtf8(units, n, [&piece](char byte) { piece.push_back(byte); });
    }
}

// The count of source units to take is bounded by the text's known length (if any) and by the
// precision. Precision counts source units, not characters.
template <class C> std::size_t TextLength(const Text& text, int precision) {
    std::size_t limit =
        text.length >= 0 ? static_cast<std::size_t>(text.length) : std::numeric_limits<std::size_t>::max();
    if (precision >= 0)
        limit = std::min(limit, static_cast<std::size_t>(precision));
    if (text.encoding == 8)
        return Unicode::BoundedLength(static_cast<const char*>(text.data), limit);
    return Unicode::BoundedLength(static_cast<const char16_t*>(text.data), limit);
}

// Stops growing at MaxField, so "99999999" gives 1048576. value * 10 + 9 stays within int while
// value is at most MaxField.
template <class C> int ParseNumber(const C*& p) {
    int value = 0;
    while (*p >= '0' && *p <= '9') {
        value = std::min(value * 10 + static_cast<int>(*p - '0'), MaxField);
        ++p;
    }
    return value;
}

// Consumes the modifier and leaves `p` on the conversion letter. A bare "I" means size_t. p[1] is
// only read when p[0] is a digit, so a format ending in "I" is not overrun.
template <class C> Length ParseLength(const C*& p) {
    switch (*p) {
    case 'h':
        ++p;
        if (*p == 'h') {
            ++p;
            return Length::Char;
        }
        return Length::Short;
    case 'l':
        ++p;
        if (*p == 'l') {
            ++p;
            return Length::LongLong;
        }
        return Length::Long;
    case 'q':
        ++p;
        return Length::LongLong;
    case 'L':
        ++p;
        return Length::LongDouble;
    case 'j':
        ++p;
        return Length::IntMax;
    case 'z':
        ++p;
        return Length::Size;
    case 't':
        ++p;
        return Length::PtrDiff;
    case 'w':
        ++p;
        return Length::Wide;
    case 'I':
        ++p;
        if (p[0] == '3' && p[1] == '2') {
            p += 2;
            return Length::Int32;
        }
        if (p[0] == '6' && p[1] == '4') {
            p += 2;
            return Length::Int64;
        }
        return Length::Size;
    default:
        return Length::None;
    }
}

// Literal units are copied. Each '%' starts a conversion, which is parsed into a Spec and then
// served from `source`. Only a conversion's own needs pull arguments, including each '*', so
// argument order follows the format.
template <class C, class Source> void Run(const C* format, Source& source, std::basic_string<C>& out) {
    constexpr bool wideFormat = std::is_same_v<C, char16_t>;
    const C* p = format;
    while (*p != 0) {
        if (*p != '%') {
            out.push_back(*p++);
            continue;
        }
        // `start` marks the '%' so that an unknown or unfinished conversion can be copied as
        // written.
        const C* start = p++;
        Spec spec;
        for (;; ++p) {
            if (*p == '-')
                spec.left = true;
            else if (*p == '+')
                spec.plus = true;
            else if (*p == ' ')
                spec.space = true;
            else if (*p == '#')
                spec.alternate = true;
            else if (*p == '0')
                spec.zero = true;
            else
                break;
        }
        // A negative '*' width means left-justify with its magnitude, as in printf.
        if (*p == '*') {
            ++p;
            const int width = source.NextStar();
            if (width < 0)
                spec.left = true;
            spec.width = width < 0 ? -width : width;
        } else if (*p >= '0' && *p <= '9') {
            spec.width = ParseNumber(p);
        }
        if (*p == '.') {
            ++p;
            if (*p == '*') {
                ++p;
                const int precision = source.NextStar();
                // A negative '*' precision counts as no precision.
                spec.precision = precision < 0 ? -1 : precision;
            } else {
                spec.precision = ParseNumber(p);
            }
        }
        spec.length = ParseLength(p);
        const C unit = *p;
        if (unit == 0) {
            // An unfinished conversion at the end is written as it stands.
            out.append(start, p);
            break;
        }
        ++p;
        // Units of 0x80 and above become '\0' and take the default branch. Otherwise a wide unit
        // such as U+0164 could truncate to 'd' and be taken for a conversion.
        const char conversion = unit < 0x80 ? static_cast<char>(unit) : '\0';
        switch (conversion) {
        case 'd':
        case 'i': {
            const Integer value = source.NextInteger(spec.length);
            const long long number = AsSigned(value.bits, BitsOf(spec.length, value.bytes));
            AppendPrintf(out, NumberSpec(spec, "ll", 'd', false), number);
            break;
        }
        case 'u':
        case 'o':
        case 'x':
        case 'X': {
            const Integer value = source.NextInteger(spec.length);
            const unsigned long long number = AsUnsigned(value.bits, BitsOf(spec.length, value.bytes));
            AppendPrintf(out, NumberSpec(spec, "ll", conversion, conversion != 'u'), number);
            break;
        }
        case 'f':
        case 'F':
        case 'e':
        case 'E':
        case 'g':
        case 'G':
        case 'a':
        case 'A':
            AppendPrintf(out, NumberSpec(spec, "", conversion, true), source.NextDouble(spec.length));
            break;
        case 'c':
        case 'C': {
            // The plain letter means this string's width and the capital letter the other width. h
            // forces narrow and l or w forces wide.
            bool wideChar = (conversion == 'c') == wideFormat;
            if (spec.length == Length::Short)
                wideChar = false;
            else if (spec.length == Length::Long || spec.length == Length::Wide)
                wideChar = true;
            const Integer value = source.NextInteger(Length::None);
            std::basic_string<C> piece;
            if (wideChar) {
                const char16_t ch = static_cast<char16_t>(value.bits);
                // A zero character writes nothing, but padding still applies. A narrow character
                // becomes one unit with the byte's value.
                if (ch != 0)
                    ConvertInto(piece, 16, &ch, 1);
            } else {
                const char ch = static_cast<char>(value.bits);
                if (ch != 0)
                    piece.push_back(static_cast<C>(static_cast<unsigned char>(ch)));
            }
            AppendPadded(out, spec, piece);
            break;
        }
        case 's':
        case 'S': {
            bool wideText = (conversion == 's') == wideFormat;
            if (spec.length == Length::Short)
                wideText = false;
            else if (spec.length == Length::Long || spec.length == Length::Wide)
                wideText = true;
            const Text text = source.NextText(wideText);
            std::basic_string<C> piece;
            // For a null text, "(null)" is cut to the precision, so %.3s gives "(nu".
            if (text.encoding != 0 && text.data == nullptr) {
                static const char null[] = "(null)";
                const std::size_t n = spec.precision >= 0
                                          ? std::min<std::size_t>(6, static_cast<std::size_t>(spec.precision))
                                          : 6;
                AppendAscii(piece, null, n);
            } else if (text.encoding != 0) {
                ConvertInto(piece, text.encoding, text.data, TextLength<C>(text, spec.precision));
            }
            AppendPadded(out, spec, piece);
            break;
        }
        case 'p': {
            // Holds 2*sizeof(void*) hex digits plus the terminator, so %p always writes exactly
            // that many digits, e.g. 16 on a 64-bit build.
            char digits[2 * sizeof(void*) + 1];
            std::snprintf(
                digits, sizeof digits, "%0*llX", static_cast<int>(2 * sizeof(void*)),
                static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(source.NextPointer())));
            std::basic_string<C> piece;
            AppendAscii(piece, digits, 2 * sizeof(void*));
            AppendPadded(out, spec, piece);
            break;
        }
        case 'n':
            // Writing through an argument is not supported; the argument is skipped.
            source.Skip();
            break;
        // "%%" consumes no argument, and any width on it is ignored.
        case '%':
            out.push_back(static_cast<C>('%'));
            break;
        // An unknown conversion is copied verbatim and takes no argument, though arguments already
        // taken for '*' stay consumed.
        default:
            out.append(start, p);
            break;
        }
    }
}

} // namespace

// A null format gives the empty string and reads no arguments. The text built in `out` becomes the
// returned StringT.
template <class C> StringT<C, char> Format(const C* format, const Arg* args, std::size_t count) {
    std::basic_string<C> out;
    if (format != nullptr) {
        TypedSource source(args, count);
        Run(format, source, out);
    }
    return StringT<C, char>(std::basic_string_view<C>(out));
}

// VaSource works on its own copy of `args`, so the caller still owns its list and must end it.
template <class C> StringT<C, char> FormatV(const C* format, std::va_list args) {
    std::basic_string<C> out;
    if (format != nullptr) {
        VaSource source(args);
        Run(format, source, out);
    }
    return StringT<C, char>(std::basic_string_view<C>(out));
}

// Instantiates both engines for both code-unit types, matching the declarations the header's
// Format and FormatV call.
template StringT<char16_t, char> Format<char16_t>(const char16_t*, const Arg*, std::size_t);
template StringT<char, char> Format<char>(const char*, const Arg*, std::size_t);
template StringT<char16_t, char> FormatV<char16_t>(const char16_t*, std::va_list);
template StringT<char, char> FormatV<char>(const char*, std::va_list);

} // namespace Oryx::FormatDetail
