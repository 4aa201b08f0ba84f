// The values with text and their conversions (VariantEx), and the
// parameter objects of notifications (LPair, LHolder).
#include "Utilities/Storage/VariantEx.h"
#include "Utilities/Storage/Holder.h"
#include "Utilities/Storage/Pair.h"
#include "Utilities/Storage/String.h"
#include "Utilities/Storage/Variant.h"

#include "Storage/VariantTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

using namespace Oryx;
using namespace variant_test;

// ---- VariantEx ----------------------------------------------------------------

namespace {

// Builds a std::u16string from the view so that ToString results compare with u"" literals and
// print readably on failure.
std::u16string U16(const String& s) {
    return std::u16string(s.ToView());
}

} // namespace

// ToBool is true only for "true" in any letter case with nothing around it, so "True " and "1" are
// false. The integer conversions read leading whitespace, an optional single sign and decimal
// digits, and stop at the first other character, so "3.75" gives 3 and "1e3x" gives 1. The float
// conversions read the whole number instead, giving 1000 for "1e3x".
TEST(VariantExText, ConversionsReadTheText) {
    struct Case {
        const char* text;
        bool toBool;
        std::uint32_t toUInt;
        std::int64_t toInt64;
        float toFloat;
        double toDouble;
    };
    const float infF = std::numeric_limits<float>::infinity();
    const double inf = std::numeric_limits<double>::infinity();
    const std::int64_t max64 = std::numeric_limits<std::int64_t>::max();
    const std::int64_t min64 = std::numeric_limits<std::int64_t>::min();
    // For ToUInt, "-12" wraps to 2^32 - 12 = 0xFFFFFFF4 and "-4294967295" wraps to 1, but a
    // magnitude beyond 32 bits, such as 4294967296 or either 20-digit number, gives 0xFFFFFFFF
    // whatever its sign. ToInt64 saturates at the int64 limits. "1e39" overflows only the float,
    // and "0x1A" gives 0 everywhere, so hex is not parsed.
    const std::vector<Case> cases = {
        {"abc", false, 0, 0, 0, 0},
        {"", false, 0, 0, 0, 0},
        {"TRUE", true, 0, 0, 0, 0},
        {"tRuE", true, 0, 0, 0, 0},
        {"True ", false, 0, 0, 0, 0},
        {"1", false, 1, 1, 1, 1},
        {"  -12abc", false, 0xFFFFFFF4u, -12, -12, -12},
        {"\t+7", false, 7, 7, 7, 7},
        {"- 5", false, 0, 0, 0, 0},
        {"--5", false, 0, 0, 0, 0},
        {"3.75", false, 3, 3, 3.75f, 3.75},
        {".5", false, 0, 0, 0.5f, 0.5},
        {"1e3x", false, 1, 1, 1000, 1000},
        {"0x1A", false, 0, 0, 0, 0},
        {"4294967296", false, 0xFFFFFFFFu, 4294967296LL, 4294967296.0f, 4294967296.0},
        {"-4294967295", false, 1, -4294967295LL, -4294967295.0f, -4294967295.0},
        {"99999999999999999999", false, 0xFFFFFFFFu, max64, 1e20f, 1e20},
        {"-99999999999999999999", false, 0xFFFFFFFFu, min64, -1e20f, -1e20},
        {"-9223372036854775808", false, 0xFFFFFFFFu, min64, -9223372036854775808.0f, -9223372036854775808.0},
        {"1e39", false, 1, 1, infF, 1e39},
        {"1e999", false, 1, 1, infF, inf},
        {"-1e-999", false, 0xFFFFFFFFu, -1, -0.0f, -0.0},
        {"inf", false, 0, 0, infF, inf},
    };
    for (const Case& c : cases) {
        VariantEx v;
        v.SetText(c.text);
        EXPECT_EQ(v.ToBool(), c.toBool) << '"' << c.text << '"';
        EXPECT_EQ(v.ToUInt(), c.toUInt) << '"' << c.text << '"';
        EXPECT_EQ(v.ToInt64(), c.toInt64) << '"' << c.text << '"';
        ExpectSameNumber(c.toFloat, v.ToFloat(), "ToFloat", c.text);
        ExpectSameNumber(c.toDouble, v.ToDouble(), "ToDouble", c.text);
    }
}

// A plain Variant converts text to its character count, so "abc" (GetSize 4 with its NUL) gives 3
// and is true, while VariantEx parses the text and gets 0 and false.
TEST(VariantExText, SameTextReadsDifferentlyInVariant) {
    Variant plain;
    plain.SetText("abc");
    VariantEx ex;
    ex.SetText("abc");
    EXPECT_EQ(plain.GetSize(), 4u);
    EXPECT_EQ(plain.ToUInt(), 3u);
    EXPECT_TRUE(plain.ToBool());
    EXPECT_EQ(ex.ToUInt(), 0u);
    EXPECT_FALSE(ex.ToBool());
    // Through a Variant reference the overrides still apply.
    const Variant& asVariant = ex;
    EXPECT_EQ(asVariant.ToUInt(), 0u);
}

// Only text conversion is overridden: for doubles, bools, integers and bytes the two types must
// agree on every conversion.
TEST(VariantExText, OtherKindsConvertAsInVariant) {
    const std::vector<std::function<void(Variant&)>> setters = {
        [](Variant& v) { v.SetDouble(2.5); },
        [](Variant& v) { v.SetDouble(-2.5); },
        [](Variant& v) { v.SetBool(true); },
        [](Variant& v) { v.SetInt64(-7); },
        [](Variant& v) { v.SetBytes(kEightBytes, 8); },
    };
    for (std::size_t i = 0; i < setters.size(); ++i) {
        Variant plain;
        VariantEx ex;
        setters[i](plain);
        setters[i](ex);
        EXPECT_EQ(ex.ToBool(), plain.ToBool()) << i;
        EXPECT_EQ(ex.ToUInt(), plain.ToUInt()) << i;
        EXPECT_EQ(ex.ToInt64(), plain.ToInt64()) << i;
        EXPECT_EQ(ex.ToDouble(), plain.ToDouble()) << i;
    }
}

// Integers print in decimal, while floats and doubles print with six decimals, so 1e20 shows all
// 21 integer digits. UTF-8 text is decoded, so its two-byte sequence becomes one UTF-16 unit, and
// a list prints nothing.
TEST(VariantExText, ToStringFormats) {
    struct Case {
        const char* name;
        std::function<void(Variant&)> set;
        std::u16string expected;
    };
    const std::vector<Case> cases = {
        {"empty", [](Variant&) {}, u""},
        {"true", [](Variant& v) { v.SetBool(true); }, u"true"},
        {"false", [](Variant& v) { v.SetBool(false); }, u"false"},
        {"int32", [](Variant& v) { v.SetInt32(-42); }, u"-42"},
        {"int32 min", [](Variant& v) { v.SetInt32(std::numeric_limits<std::int32_t>::min()); },
         u"-2147483648"},
        {"int64", [](Variant& v) { v.SetInt64(-9000000000LL); }, u"-9000000000"},
        {"float", [](Variant& v) { v.SetFloat(0.5f); }, u"0.500000"},
        {"double", [](Variant& v) { v.SetDouble(-2.25); }, u"-2.250000"},
        {"large double", [](Variant& v) { v.SetDouble(1e20); }, u"100000000000000000000.000000"},
        {"text", [](Variant& v) { v.SetText("h\xC3\xA9llo"); }, u"h\u00E9llo"},
        {"list", [](Variant& v) { v.SetList(Record(VariantType::Empty).data(), 12); }, u""},
    };
    for (const Case& c : cases) {
        VariantEx v;
        c.set(v);
        EXPECT_EQ(U16(v.ToString()), c.expected) << c.name;
    }
    // The byte kinds write their pointer.
    static const unsigned char data[2] = {1, 2};
    const std::vector<std::function<void(Variant&)>> byteKinds = {
        [](Variant& v) { v.SetBorrowedBytes(data, 2); },
        [](Variant& v) { v.SetBorrowedData(data, 2); },
        [](Variant& v) { v.SetBytes(data, 2); },
    };
    for (const auto& set : byteKinds) {
        VariantEx v;
        set(v);
        // size only serves as GetRawData's out-parameter. The expected text is the data pointer in
        // upper-case hex without a prefix, as %llX writes it.
        std::size_t size = 0;
        char expected[32];
        std::snprintf(expected, sizeof expected, "%llX",
                      static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(v.GetRawData(size))));
        EXPECT_EQ(U16(v.ToString()), U16(String(expected)));
    }
}

// NarrowString's buffer is reference counted. After SetText the string and the value both hold it,
// so the count is 2 and the value's text is the string's own memory. The size of 6 is "48000" plus
// its NUL.
TEST(VariantExText, SetTextSharesTheStringsBuffer) {
    VariantEx v;
    {
        NarrowString text("48000");
        v.SetText(text);
        EXPECT_EQ(v.GetType(), VariantType::Text);
        EXPECT_EQ(v.GetSize(), 6u);
        EXPECT_EQ(static_cast<const void*>(v.AsString()), static_cast<const void*>(text.GetString()));
        EXPECT_EQ(text.GetBufferObject()->GetRefCount(), 2);
        EXPECT_EQ(v.ToUInt(), 48000u);
        // Changing the string leaves the value's text alone.
        text += "1";
        EXPECT_STREQ(v.AsString(), "48000");
    }
    EXPECT_STREQ(v.AsString(), "48000"); // the value keeps the buffer alive
    // Copying a VariantEx gives the copy its own text instead of another reference, so the two
    // pointers differ.
    VariantEx copy(v);
    EXPECT_NE(copy.AsString(), v.AsString());
    EXPECT_STREQ(copy.AsString(), "48000");

    // An empty string still makes a text value holding only its NUL (size 1), and that text parses
    // as false.
    v.SetText(NarrowString());
    EXPECT_EQ(v.GetType(), VariantType::Text);
    EXPECT_EQ(v.GetSize(), 1u);
    EXPECT_FALSE(v.ToBool());
}

// While the string is locked for writing, sharing its buffer would let writes through the lock
// show in the value, so SetText copies. The 'X' written afterwards must not reach the value's 'a'.
TEST(VariantExText, SetTextFromALockedStringTakesACopy) {
    NarrowString text("abc");
    char* writable = text.Lock(8);
    ASSERT_NE(writable, nullptr);
    VariantEx v;
    v.SetText(text);
    EXPECT_NE(static_cast<const void*>(v.AsString()), static_cast<const void*>(writable));
    writable[0] = 'X';
    EXPECT_EQ(v.AsString()[0], 'a');
    // Pairs with Lock(8) once the checks are done.
    text.Unlock();
}

// Building a VariantEx from a plain Variant, and assigning between VariantEx values, copies the
// text into a separate buffer. The later SetBytes on ex must therefore leave the text in other
// alone.
TEST(VariantExCopies, UseTheReferenceCountedBuffer) {
    Variant source;
    source.SetText("from a plain value");
    VariantEx ex(source);
    EXPECT_STREQ(ex.AsString(), "from a plain value");
    EXPECT_NE(ex.AsString(), source.AsString());
    VariantEx other;
    other = ex;
    ex.SetBytes(kEightBytes, 8);
    EXPECT_STREQ(other.AsString(), "from a plain value");
    // The plain value receives the eight bytes, which read as 0x200000001 as in
    // VariantConversions.ByKind.
    source = ex; // back into a plain value
    EXPECT_EQ(source.ToInt64(), 0x200000001LL);
    // A list element read into a VariantEx.
    const Bytes list = Concat({Record(VariantType::Text, {'4', '2', 0})});
    Variant listValue;
    listValue.SetList(list.data(), list.size());
    ASSERT_EQ(listValue.GetElement(0, other), 0);
    // GetElement fills the VariantEx through its override, so "42" parses to 42 instead of the
    // plain character count of 2.
    EXPECT_EQ(other.ToUInt(), 42u);
}

// ---- Notification parameters ----------------------------------------------------

TEST(VariantParameters, PairWritesItsKeyAndHolderKeepsItsValue) {
    Variant value;
    value.SetDouble(48000.0);
    // 4000000000 lies above the int32 range, so the expected text checks that the key is written
    // as unsigned.
    RCPtr<LPair<unsigned int, Variant, UnsignedToString>> pair(
        new LPair<unsigned int, Variant, UnsignedToString>(4000000000u, value));
    EXPECT_EQ(U16(pair->ToString()), u"4000000000");
    EXPECT_EQ(pair->GetKey(), 4000000000u);
    EXPECT_EQ(pair->GetValue().ToDouble(), 48000.0);
    // Without a key writer it is the class name, as for any object.
    RCPtr<LPair<int, int>> plain(new LPair<int, int>(1, 2));
    EXPECT_NE(U16(plain->ToString()).find(u"LPair"), std::u16string::npos);

    // The holder returns whatever the constructor or the last SetValue stored.
    RCPtr<LHolder<long>> holder(new LHolder<long>(-3));
    EXPECT_EQ(holder->GetValue(), -3);
    holder->SetValue(5);
    EXPECT_EQ(holder->GetValue(), 5);
}
