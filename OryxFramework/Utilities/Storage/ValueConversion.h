#pragma once
// The conversions of a value between its kinds, in one place: the framework's
// Variant and the device interface library's own values share the layout
// (kind codes, eight value bytes, a size) and convert alike. Header only and
// free of the Variant class, so the library compiles it without linking any
// of the framework.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

namespace Oryx::ValueConversion {

// The kind codes of the shared layout.
enum Kind : std::int32_t {
    kEmpty = 0,
    kBool = 1,
    kInt32 = 2,
    kInt64 = 3,
    kFloat = 4,
    kDouble = 5,
    kBorrowedBytes = 6,
    kBorrowedData = 7,
    kBytes = 8,
    kText = 9,
    kList = 10,
};

// One value as the conversions see it: its kind, its eight value bytes (a
// scalar in the low bytes, or a data pointer) and the data size.
struct Fields {
    std::int32_t kind;
    const unsigned char* value;
    std::size_t size;
};

template <class T> T Scalar(const Fields& fields) noexcept {
    T v;
    std::memcpy(&v, fields.value, sizeof v);
    return v;
}

inline const void* DataPointer(const Fields& fields) noexcept {
    return Scalar<const void*>(fields);
}

// Rounds half away from zero; NaN gives 0 and values beyond the 64-bit range
// saturate (a plain conversion would be undefined there).
inline std::int64_t RoundToInt64(double value) noexcept {
    if (std::isnan(value))
        return 0;
    const double rounded = std::round(value);
    if (rounded >= 9223372036854775808.0)
        return std::numeric_limits<std::int64_t>::max();
    if (rounded < -9223372036854775808.0)
        return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(rounded);
}

// Double to float, rounded to nearest; values that round beyond the float
// range become infinities, as IEEE arithmetic gives them (the plain
// conversion is undefined there). A double just above the largest float
// rounds to the largest float.
inline float NarrowToFloat(double value) noexcept {
    constexpr double overflow = 0x1.ffffffp127; // halfway between the largest float and 2^128
    if (value >= overflow)
        return std::numeric_limits<float>::infinity();
    if (value <= -overflow)
        return -std::numeric_limits<float>::infinity();
    return static_cast<float>(value);
}

// The first bytes of the data, as many as it holds.
template <class T> T LeadingData(const Fields& fields) noexcept {
    T v = 0;
    if (const void* p = DataPointer(fields))
        std::memcpy(&v, p, fields.size < sizeof v ? fields.size : sizeof v);
    return v;
}

inline bool ToBool(const Fields& fields) noexcept {
    switch (fields.kind) {
    case kBool:
        return fields.value[0] != 0;
    case kInt32:
    case kBorrowedBytes:
    case kBorrowedData:
        return Scalar<std::uint32_t>(fields) != 0;
    case kInt64:
        return Scalar<std::uint64_t>(fields) != 0;
    case kFloat:
        return !(Scalar<float>(fields) == 0.0f); // NaN counts as true
    case kDouble:
        return !(Scalar<double>(fields) == 0.0);
    case kBytes:
    case kList:
        return fields.size != 0;
    case kText:
        return fields.size > 1;
    default:
        return false;
    }
}

inline std::uint32_t ToUInt(const Fields& fields) noexcept {
    switch (fields.kind) {
    case kBool:
        return fields.value[0];
    case kInt32:
    case kInt64:
        return Scalar<std::uint32_t>(fields);
    case kFloat:
        return static_cast<std::uint32_t>(RoundToInt64(Scalar<float>(fields)));
    case kDouble:
        return static_cast<std::uint32_t>(RoundToInt64(Scalar<double>(fields)));
    case kBorrowedBytes:
    case kBorrowedData:
    case kBytes:
        return LeadingData<std::uint32_t>(fields);
    case kText:
        return fields.size > 0 ? static_cast<std::uint32_t>(fields.size - 1) : 0;
    default:
        return 0;
    }
}

inline std::int64_t ToInt64(const Fields& fields) noexcept {
    switch (fields.kind) {
    case kBool:
        return fields.value[0];
    case kInt32:
        return Scalar<std::int32_t>(fields);
    case kInt64:
        return Scalar<std::int64_t>(fields);
    case kFloat:
        return RoundToInt64(Scalar<float>(fields));
    case kDouble:
        return RoundToInt64(Scalar<double>(fields));
    case kBorrowedBytes:
    case kBorrowedData:
    case kBytes:
        return LeadingData<std::int64_t>(fields);
    case kText:
        return fields.size > 0 ? static_cast<std::int64_t>(fields.size - 1) : 0;
    default:
        return 0;
    }
}

inline float ToFloat(const Fields& fields) noexcept {
    switch (fields.kind) {
    case kBool:
        return fields.value[0] != 0 ? 1.0f : 0.0f;
    case kInt32:
        return static_cast<float>(Scalar<std::int32_t>(fields));
    case kInt64:
        return static_cast<float>(Scalar<std::int64_t>(fields));
    case kFloat:
        return Scalar<float>(fields);
    case kDouble:
        return NarrowToFloat(Scalar<double>(fields));
    case kBorrowedBytes:
    case kBorrowedData:
    case kBytes:
    case kText:
        return static_cast<float>(ToUInt(fields));
    default:
        return 0.0f;
    }
}

inline double ToDouble(const Fields& fields) noexcept {
    switch (fields.kind) {
    case kBool:
        return fields.value[0] != 0 ? 1.0 : 0.0;
    case kInt32:
        return Scalar<std::int32_t>(fields);
    case kInt64:
        return static_cast<double>(Scalar<std::int64_t>(fields));
    case kFloat:
        return Scalar<float>(fields);
    case kDouble:
        return Scalar<double>(fields);
    case kBorrowedBytes:
    case kBorrowedData:
    case kBytes:
    case kText:
        return static_cast<double>(ToInt64(fields));
    default:
        return 0.0;
    }
}

} // namespace Oryx::ValueConversion
