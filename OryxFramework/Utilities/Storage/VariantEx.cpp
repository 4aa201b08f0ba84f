#include "Utilities/Storage/VariantEx.h"

#include "Utilities/Storage/Result.h"
#include "Utilities/Storage/String.h"

#include <charconv>
#include <cstring>
#include <limits>
#include <new>
#include <system_error>

namespace Oryx {

// The grammar of the text conversions is ASCII (blanks, signs, digits, the
// word "True"), so they read the UTF-8 text directly: its UTF-16 form would
// give the same results.
namespace {

bool IsBlank(char c) noexcept {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool IsDigit(char c) noexcept {
    return c >= '0' && c <= '9';
}

struct ScannedInteger {
    bool negative = false;
    bool overflow = false; // the magnitude exceeds 64 bits
    std::uint64_t magnitude = 0;
};

// Optional blanks, an optional sign, then decimal digits up to the first
// other character.
ScannedInteger ScanInteger(const char* p, const char* end) noexcept {
    ScannedInteger result;
    while (p < end && IsBlank(*p))
        ++p;
    if (p < end && (*p == '+' || *p == '-'))
        result.negative = *p++ == '-';
    constexpr std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
    for (; p < end && IsDigit(*p); ++p) {
        const auto digit = static_cast<std::uint64_t>(*p - '0');
        if (result.magnitude > (max - digit) / 10)
            result.overflow = true;
        else
            result.magnitude = result.magnitude * 10 + digit;
    }
    return result;
}

// 32-bit unsigned reading: a negative number gives its two's complement,
// a magnitude beyond 32 bits gives the largest value.
std::uint32_t ParseUInt32(const char* p, const char* end) noexcept {
    const ScannedInteger s = ScanInteger(p, end);
    if (s.overflow || s.magnitude > std::numeric_limits<std::uint32_t>::max())
        return std::numeric_limits<std::uint32_t>::max();
    const auto magnitude = static_cast<std::uint32_t>(s.magnitude);
    return s.negative ? 0u - magnitude : magnitude;
}

// 64-bit signed reading, saturating at the range ends.
std::int64_t ParseInt64(const char* p, const char* end) noexcept {
    const ScannedInteger s = ScanInteger(p, end);
    constexpr std::uint64_t maxPositive =
        static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    if (s.negative) {
        if (s.overflow || s.magnitude > maxPositive + 1)
            return std::numeric_limits<std::int64_t>::min();
        return s.magnitude == maxPositive + 1 ? std::numeric_limits<std::int64_t>::min()
                                              : -static_cast<std::int64_t>(s.magnitude);
    }
    if (s.overflow || s.magnitude > maxPositive)
        return std::numeric_limits<std::int64_t>::max();
    return static_cast<std::int64_t>(s.magnitude);
}

// For a decimal number out of the floating-point range: whether it is too
// large (rather than too small), from its decimal exponent.
bool IsTooLarge(const char* p, const char* end) noexcept {
    long long digitsBeforePoint = 0; // significant digits before the point
    long long zerosAfterPoint = 0;   // zeros after the point before the first other digit
    bool significant = false;
    for (; p < end && IsDigit(*p); ++p) {
        if (*p != '0' || significant) {
            significant = true;
            ++digitsBeforePoint;
        }
    }
    if (p < end && *p == '.') {
        for (++p; p < end && IsDigit(*p); ++p) {
            if (significant)
                continue;
            if (*p == '0')
                ++zerosAfterPoint;
            else
                significant = true;
        }
    }
    long long exponent = 0;
    if (p < end && (*p == 'e' || *p == 'E')) {
        ++p;
        bool negative = false;
        if (p < end && (*p == '+' || *p == '-'))
            negative = *p++ == '-';
        for (; p < end && IsDigit(*p); ++p)
            if (exponent < 1000000000)
                exponent = exponent * 10 + (*p - '0');
        if (negative)
            exponent = -exponent;
    }
    return (digitsBeforePoint > 0 ? digitsBeforePoint : -zerosAfterPoint) + exponent > 0;
}

// Optional blanks, an optional sign, then a decimal floating-point number
// (or "inf", "nan") up to the first character that does not continue it;
// nothing readable gives 0.
template <class T> T ParseFloating(const char* p, const char* end) noexcept {
    while (p < end && IsBlank(*p))
        ++p;
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-'))
        negative = *p++ == '-';
    if (p >= end || *p == '+' || *p == '-')
        return T(0);
    T value{};
    const std::from_chars_result r = std::from_chars(p, end, value, std::chars_format::general);
    if (r.ec == std::errc::invalid_argument)
        return T(0);
    if (r.ec == std::errc::result_out_of_range)
        value = IsTooLarge(p, r.ptr) ? std::numeric_limits<T>::infinity() : T(0);
    return negative ? -value : value;
}

} // namespace

VariantEx::VariantEx() noexcept = default;

VariantEx::VariantEx(const VariantEx& other) : Variant(), IStringable() {
    Assign(other);
}

VariantEx::VariantEx(const Variant& other) : Variant(), IStringable() {
    Assign(other);
}

VariantEx& VariantEx::operator=(const VariantEx& other) {
    Assign(other);
    return *this;
}

VariantEx& VariantEx::operator=(const Variant& other) {
    Assign(other);
    return *this;
}

// Frees the buffer while this is still a VariantEx: Variant's destructor
// would only reach Variant::FreeData.
VariantEx::~VariantEx() {
    Reset();
}

const char* VariantEx::TextBegin(std::size_t& length) const noexcept {
    const char* text = GetType() == VariantType::Text ? static_cast<const char*>(DataPointer()) : nullptr;
    if (text == nullptr || GetSize() == 0) {
        length = 0;
        return text;
    }
    const void* nul = std::memchr(text, 0, GetSize());
    length = nul != nullptr ? static_cast<std::size_t>(static_cast<const char*>(nul) - text) : GetSize();
    return text;
}

bool VariantEx::ToBool() const {
    std::size_t length = 0;
    const char* text = TextBegin(length);
    if (text == nullptr)
        return Variant::ToBool();
    static constexpr char kTrue[] = "true";
    if (length != sizeof kTrue - 1)
        return false;
    for (std::size_t i = 0; i < length; ++i) {
        const char c = text[i] >= 'A' && text[i] <= 'Z' ? static_cast<char>(text[i] - 'A' + 'a') : text[i];
        if (c != kTrue[i])
            return false;
    }
    return true;
}

std::uint32_t VariantEx::ToUInt() const {
    std::size_t length = 0;
    const char* text = TextBegin(length);
    return text != nullptr ? ParseUInt32(text, text + length) : Variant::ToUInt();
}

std::int64_t VariantEx::ToInt64() const {
    std::size_t length = 0;
    const char* text = TextBegin(length);
    return text != nullptr ? ParseInt64(text, text + length) : Variant::ToInt64();
}

float VariantEx::ToFloat() const {
    std::size_t length = 0;
    const char* text = TextBegin(length);
    return text != nullptr ? ParseFloating<float>(text, text + length) : Variant::ToFloat();
}

double VariantEx::ToDouble() const {
    std::size_t length = 0;
    const char* text = TextBegin(length);
    return text != nullptr ? ParseFloating<double>(text, text + length) : Variant::ToDouble();
}

// Like Variant's, it reports a failed allocation with null rather than an
// exception: the library side calls it too.
void* VariantEx::AllocateData(std::size_t bytes) {
    // The value holds one buffer: none while its current data lives in it.
    if (m_buffer && OwnsData() && DataPointer() == m_buffer->GetData())
        return nullptr;
    auto* buffer = new (std::nothrow) LByteBuffer();
    if (buffer == nullptr)
        return nullptr;
    const RCPtr<LIBuffer> owner(buffer);
    try {
        buffer->Allocate(bytes != 0 ? bytes : 1);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    m_buffer = owner;
    return buffer->GetData();
}

void VariantEx::FreeData(void* data) {
    // Only the buffer this value holds can be released here.
    if (m_buffer && data != nullptr && m_buffer->GetData() == data)
        m_buffer.Reset();
}

void VariantEx::SetText(const NarrowString& text) {
    Reset();
    // Attaching makes a copy of a buffer that is locked for writing.
    ConstRCPtr<LIBuffer> buffer = text.GetBufferObject();
    const char* data = buffer ? reinterpret_cast<const char*>(buffer->GetData()) : nullptr;
    const std::size_t size = buffer ? buffer->GetSize() : 0;
    if (data == nullptr || size < 1 || data[size - 1] != '\0') {
        Variant::SetText(text.GetString(), static_cast<std::size_t>(text.GetLength()));
        return;
    }
    m_buffer = std::move(buffer);
    SetPointer(VariantType::Text, data, size);
}

String VariantEx::ToString() const {
    switch (GetType()) {
    case VariantType::Bool:
        return String(Variant::ToBool() ? u"true" : u"false");
    case VariantType::Int32:
        return String::Format(u"%I32d", static_cast<std::int32_t>(Variant::ToInt64()));
    case VariantType::Int64:
        return String::Format(u"%I64d", Variant::ToInt64());
    case VariantType::Float:
    case VariantType::Double:
        return String::Format(u"%f", Variant::ToDouble());
    case VariantType::Text: {
        std::size_t length = 0;
        const char* text = TextBegin(length);
        constexpr auto max = static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max());
        return String(text, static_cast<std::int32_t>(length < max ? length : max));
    }
    case VariantType::BorrowedBytes:
    case VariantType::BorrowedData:
    case VariantType::Bytes:
        return String::Format(u"%I64X", ValueBits());
    default:
        return String();
    }
}

} // namespace Oryx
