#pragma once
// What the value tests share: serialised value records (explicit header
// fields, or well-formed records of a type and its data), eight bytes of
// data, and the comparison of converted numbers.
#include "Utilities/Storage/Variant.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

namespace variant_test {

using Oryx::VariantType;

using Bytes = std::vector<unsigned char>;

inline void Append32(Bytes& out, std::uint32_t v) {
    const auto* p = reinterpret_cast<const unsigned char*>(&v);
    out.insert(out.end(), p, p + 4);
}

// A serialised record with explicit header fields.
inline Bytes Record(std::uint32_t total, std::uint32_t reserved, std::uint32_t type, const Bytes& data = {}) {
    Bytes out;
    Append32(out, total);
    Append32(out, reserved);
    Append32(out, type);
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

// A well-formed record of the given type and data.
inline Bytes Record(VariantType type, const Bytes& data = {}) {
    return Record(static_cast<std::uint32_t>(12 + data.size()), 0, static_cast<std::uint32_t>(type), data);
}

template <class T> Bytes BytesOf(T v) {
    Bytes out(sizeof v);
    std::memcpy(out.data(), &v, sizeof v);
    return out;
}

inline Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Two 32-bit words, 1 and 2, in little-endian order.
inline const unsigned char kEightBytes[8] = {1, 0, 0, 0, 2, 0, 0, 0};

// A converted number: infinities compared exactly, others as doubles.
inline void ExpectSameNumber(double expected, double actual, const char* what, const char* name) {
    if (std::isinf(expected))
        EXPECT_EQ(expected, actual) << what << " of " << name;
    else
        EXPECT_DOUBLE_EQ(expected, actual) << what << " of " << name;
}

} // namespace variant_test
