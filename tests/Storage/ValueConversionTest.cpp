// The framework's Variant and the device interface library's own values
// convert alike: both use one conversion of the shared layout.
#include "Hwlink/ValueAbi.h"
#include "Utilities/Storage/Variant.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>

namespace {

using Oryx::Variant;

// Infinity compares equal to itself, so the overflowing cases can use exact EXPECT_EQ like the
// others.
constexpr float kInfinity = std::numeric_limits<float>::infinity();

// Both sides must narrow a double the same way. FLT_MAX is 0x1.fffffep127 and the halfway point to
// 2^128 is 0x1.ffffffp127. Anything between the two rounds down to FLT_MAX, the halfway value
// rounds to even, which is 2^128 and so infinity, and 1e-50 underflows to 0.
TEST(ValueConversion, ADoubleBeyondTheLargestFloatBecomesTheSameFloatInTheVariantAndTheLibrary) {
    struct Case {
        double value;
        float expected;
    };
    const Case cases[] = {
        {FLT_MAX, FLT_MAX},
        {std::nextafter(static_cast<double>(FLT_MAX), 1e300), FLT_MAX}, // just above: rounds down
        {0x1.fffffefp127, FLT_MAX},                                      // below the halfway point
        {0x1.ffffffp127, kInfinity},                                     // halfway: rounds to 2^128
        {DBL_MAX, kInfinity},
        {-0x1.fffffefp127, -FLT_MAX},
        {-DBL_MAX, -kInfinity},
        {1e-50, 0.0f},
    };
    // Each case fills a Variant through its own setter and the library value through the generic
    // Set with a type code and raw bytes, so one double reaches two separate conversions.
    for (const Case& c : cases) {
        Variant variant;
        variant.SetDouble(c.value);
        hwlink::LibraryValue library;
        // ASSERT ends the test if the library refuses the double, since its ToFloat would then
        // read no value.
        ASSERT_TRUE(library.Set(hwlink::kDouble, &c.value, sizeof c.value));
        EXPECT_EQ(variant.ToFloat(), c.expected) << c.value;
        EXPECT_EQ(library.ToFloat(), c.expected) << c.value;
    }
}

// Each kind is given to both sides as the same type code, pointer and byte count, and every
// conversion must agree.
TEST(ValueConversion, EveryKindConvertsAlikeInTheVariantAndTheLibrary) {
    const bool yes = true;
    const std::int32_t i32 = -7;
    const std::int64_t i64 = 0x1'0000'0005;
    const float f = 2.5f;
    const double d = -1e12;
    // sizeof counts the NUL, so the text is passed as 5 bytes.
    const char text[] = "four";
    const unsigned char bytes[] = {1, 2, 3};
    struct Case {
        std::int32_t kind;
        const void* data;
        std::size_t size;
    };
    const Case cases[] = {
        {hwlink::kEmpty, nullptr, 0},     {hwlink::kBool, &yes, sizeof yes}, {hwlink::kInt32, &i32, sizeof i32},
        {hwlink::kInt64, &i64, sizeof i64}, {hwlink::kFloat, &f, sizeof f},    {hwlink::kDouble, &d, sizeof d},
        {hwlink::kText, text, sizeof text}, {hwlink::kBytes, bytes, sizeof bytes},
    };
    for (const Case& c : cases) {
        hwlink::LibraryValue library;
        ASSERT_TRUE(library.Set(c.kind, c.data, c.size));
        Variant variant;
        // A default Variant is already empty, so only the other kinds go through
        // SetFromTypeAndBytes.
        if (c.kind != hwlink::kEmpty) {
            ASSERT_TRUE(variant.SetFromTypeAndBytes(c.kind, c.data, c.size)) << c.kind;
        }
        EXPECT_EQ(variant.ToBool(), library.ToBool()) << c.kind;
        EXPECT_EQ(variant.ToUInt(), library.ToUInt()) << c.kind;
        EXPECT_EQ(variant.ToInt64(), library.ToInt64()) << c.kind;
        EXPECT_EQ(variant.ToFloat(), library.ToFloat()) << c.kind;
        EXPECT_EQ(variant.ToDouble(), library.ToDouble()) << c.kind;
    }
}

} // namespace
