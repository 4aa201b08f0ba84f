/*
 * Checks Variant, the value type handed across a library boundary: its byte layout, its
 * conversions by kind, its data access, its setters, Assign and copies, and calls made straight
 * through its virtual table. ForeignLayout reads the fields from the object's bytes the way the
 * other side declares them. CountingVariant overrides AllocateData and FreeData so tests can count
 * every owned buffer the value takes or releases. The Foreign helpers fetch operations by slot and
 * call them as plain functions with the object first, which works only under the Itanium C++ ABI
 * outside 32-bit Windows; on other targets those tests are skipped.
 */
#include "Utilities/Storage/Variant.h"

#include "Utilities/Storage/Holder.h"
#include "Utilities/Storage/Pair.h"
#include "Utilities/Storage/Result.h"
#include "Utilities/Storage/String.h"
#include "Utilities/Storage/VariantEx.h"

#include "Storage/VariantTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

using namespace Oryx;
using namespace variant_test;

namespace {

// The value's fields as the other side of the library boundary sees them:
// its own declaration of the layout, read from the object's bytes.
struct ForeignLayout {
    // The first word of a polymorphic object is its virtual table pointer.
    const void* vtable;
    // alignas(8) places the value at offset 8 even where pointers are 4 bytes, and 8 bytes hold an
    // int64, a double or a pointer.
    alignas(8) unsigned char value[8];
    std::size_t size;
    std::int32_t type;
};
// The mirror must match Variant's size exactly, or FieldsOf's memcpy would copy past the object or
// leave fields unread.
static_assert(sizeof(ForeignLayout) == sizeof(Variant));

// Copies bytes instead of casting, so the fields are read as the other side reads them, without
// Variant's members.
ForeignLayout FieldsOf(const Variant& v) {
    ForeignLayout f;
    std::memcpy(static_cast<void*>(&f), static_cast<const void*>(&v), sizeof f);
    return f;
}

// For kinds that refer to data, the value field holds the data pointer; memcpy reads it without an
// aliasing cast.
const void* PointerIn(const ForeignLayout& f) {
    const void* p;
    std::memcpy(&p, f.value, sizeof p);
    return p;
}

// Counts what goes through the value's own allocation operations.
class CountingVariant : public Variant {
public:
    // Resets here while the FreeData override still applies; virtual calls made from the base
    // destructor would reach Variant's own version and go uncounted.
    ~CountingVariant() override { Reset(); }
    // When failAllocation is set, returns null without counting, so tests see how each setter
    // handles a failed allocation.
    void* AllocateData(std::size_t bytes) override {
        if (failAllocation)
            return nullptr;
        ++allocations;
        return Variant::AllocateData(bytes);
    }
    void FreeData(void* data) override {
        ++frees;
        Variant::FreeData(data);
    }
    int allocations = 0;
    int frees = 0;
    bool failAllocation = false;
};

} // namespace

// ---- Layout -----------------------------------------------------------------

TEST(VariantLayout, FieldsSitWhereTheLibraryExpectsThem) {
    // The four int32 bytes sit at offset 8, right after the table pointer. Type 2 is Int32 and 9
    // is Text, the same codes that SetFromTypeAndBytes takes.
    Variant v;
    const auto* base = reinterpret_cast<const unsigned char*>(&v);
    v.SetInt32(0x11223344);
    ForeignLayout f = FieldsOf(v);
    EXPECT_EQ(f.type, 2);
    std::int32_t scalar;
    std::memcpy(&scalar, f.value, 4);
    EXPECT_EQ(scalar, 0x11223344);
    EXPECT_EQ(std::memcmp(base + 8, &scalar, 4), 0);

    // sizeof "hello" is 6, so the size field counts the NUL.
    const char text[] = "hello";
    v.SetText(text);
    f = FieldsOf(v);
    EXPECT_EQ(f.type, 9);
    EXPECT_EQ(f.size, sizeof text);
    EXPECT_STREQ(static_cast<const char*>(PointerIn(f)), "hello");
    EXPECT_NE(PointerIn(f), static_cast<const void*>(text)); // an owned copy
    // With 8-byte pointers the layout is fixed: table pointer at 0, value at 8, size at 16, type
    // at 24, padded to 32.
    if constexpr (sizeof(void*) == 8) {
        EXPECT_EQ(sizeof(Variant), 32u);
        std::uint64_t size;
        std::int32_t type;
        std::memcpy(&size, base + 16, 8);
        std::memcpy(&type, base + 24, 4);
        EXPECT_EQ(size, sizeof text);
        EXPECT_EQ(type, 9);
    }
}

// ---- Conversions --------------------------------------------------------------

namespace {

struct ConversionCase {
    const char* name;
    std::function<void(Variant&)> set;
    bool toBool;
    std::uint32_t toUInt;
    std::int64_t toInt64;
    float toFloat;
    double toDouble;
};

// Read little-endian, {0x34, 0x12} is 0x1234 = 4660, the value the two-byte cases expect.
const unsigned char kTwoBytes[2] = {0x34, 0x12};

} // namespace

TEST(VariantConversions, ByKind) {
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<ConversionCase> cases = {
        {"empty", [](Variant&) {}, false, 0, 0, 0, 0},
        {"bool true", [](Variant& v) { v.SetBool(true); }, true, 1, 1, 1, 1},
        {"bool false", [](Variant& v) { v.SetBool(false); }, false, 0, 0, 0, 0},
        {"int32 -5", [](Variant& v) { v.SetInt32(-5); }, true, 0xFFFFFFFBu, -5, -5, -5},
        {"int64 2^32+2", [](Variant& v) { v.SetInt64(0x100000002LL); }, true, 2, 0x100000002LL, 4294967298.0f,
         4294967298.0},
        {"int64 2^32", [](Variant& v) { v.SetInt64(0x100000000LL); }, true, 0, 0x100000000LL, 4294967296.0f,
         4294967296.0},
        {"float 2.5", [](Variant& v) { v.SetFloat(2.5f); }, true, 3, 3, 2.5f, 2.5},
        {"double -2.5", [](Variant& v) { v.SetDouble(-2.5); }, true, static_cast<std::uint32_t>(-3), -3,
         -2.5f, -2.5},
        {"double 0.4", [](Variant& v) { v.SetDouble(0.4); }, true, 0, 0, 0.4f, 0.4},
        {"double 0", [](Variant& v) { v.SetDouble(0.0); }, false, 0, 0, 0, 0},
        {"double 1e300", [](Variant& v) { v.SetDouble(1e300); }, true, 0xFFFFFFFFu,
         std::numeric_limits<std::int64_t>::max(), static_cast<float>(inf), 1e300},
        {"bytes", [](Variant& v) { v.SetBytes(kEightBytes, 8); }, true, 1, 0x200000001LL, 1.0f, 8589934593.0},
        {"two bytes", [](Variant& v) { v.SetBytes(kTwoBytes, 2); }, true, 0x1234, 0x1234, 4660.0f, 4660.0},
        {"no bytes", [](Variant& v) { v.SetBytes(kEightBytes, 0); }, false, 0, 0, 0, 0},
        {"borrowed bytes", [](Variant& v) { v.SetBorrowedBytes(kEightBytes, 8); }, true, 1, 0x200000001LL,
         1.0f, 8589934593.0},
        {"borrowed data", [](Variant& v) { v.SetBorrowedData(kTwoBytes, 2); }, true, 0x1234, 0x1234, 4660.0f,
         4660.0},
        {"text abc", [](Variant& v) { v.SetText("abc"); }, true, 3, 3, 3, 3},
        {"empty text", [](Variant& v) { v.SetText(""); }, false, 0, 0, 0, 0},
        {"list",
         [](Variant& v) { v.SetList(Record(VariantType::Int32, BytesOf<std::int32_t>(7)).data(), 16); }, true,
         0, 0, 0, 0},
        {"empty list", [](Variant& v) { v.SetList(nullptr, 0); }, false, 0, 0, 0, 0},
    };
    for (const ConversionCase& c : cases) {
        Variant v;
        c.set(v);
        EXPECT_EQ(v.ToBool(), c.toBool) << c.name;
        EXPECT_EQ(v.ToUInt(), c.toUInt) << c.name;
        EXPECT_EQ(v.ToInt64(), c.toInt64) << c.name;
        ExpectSameNumber(c.toFloat, v.ToFloat(), "ToFloat", c.name);
        ExpectSameNumber(c.toDouble, v.ToDouble(), "ToDouble", c.name);
    }
}

// NaN is not equal to zero, so it is true, yet the integer conversions give 0 and avoid the
// undefined cast of NaN to an integer.
TEST(VariantConversions, NaNIsTrueAndConvertsToZero) {
    Variant v;
    v.SetDouble(std::numeric_limits<double>::quiet_NaN());
    EXPECT_TRUE(v.ToBool());
    EXPECT_EQ(v.ToUInt(), 0u);
    EXPECT_EQ(v.ToInt64(), 0);
    v.SetFloat(std::numeric_limits<float>::quiet_NaN());
    EXPECT_TRUE(v.ToBool());
    EXPECT_EQ(v.ToInt64(), 0);
}

// Scalar kinds hand out a pointer into the object's own value field at offset 8; byte, text and
// list kinds hand out their buffer. Scalars have an array of 1, and bytes and text have one
// element per byte. Borrowed data and lists have raw data but no array, and only text has a
// string.
TEST(VariantAccess, RawDataArrayAndStringByKind) {
    struct Case {
        const char* name;
        std::function<void(Variant&)> set;
        std::size_t rawSize;
        bool rawIsValue; // the raw data is the value's own bytes
        std::size_t arrayCount;
        bool hasArray;
        bool hasString;
    };
    static const unsigned char data[3] = {1, 2, 3};
    const std::vector<Case> cases = {
        {"empty", [](Variant&) {}, 0, false, 0, false, false},
        {"bool", [](Variant& v) { v.SetBool(true); }, 1, true, 1, true, false},
        {"int32", [](Variant& v) { v.SetInt32(1); }, 4, true, 1, true, false},
        {"int64", [](Variant& v) { v.SetInt64(1); }, 8, true, 1, true, false},
        {"float", [](Variant& v) { v.SetFloat(1); }, 4, true, 1, true, false},
        {"double", [](Variant& v) { v.SetDouble(1); }, 8, true, 1, true, false},
        {"borrowed bytes", [](Variant& v) { v.SetBorrowedBytes(data, 3); }, 3, false, 3, true, false},
        {"borrowed data", [](Variant& v) { v.SetBorrowedData(data, 3); }, 3, false, 0, false, false},
        {"bytes", [](Variant& v) { v.SetBytes(data, 3); }, 3, false, 3, true, false},
        {"text", [](Variant& v) { v.SetText("ab"); }, 3, false, 3, true, true},
        {"list", [](Variant& v) { v.SetList(Record(VariantType::Empty).data(), 12); }, 12, false, 0, false,
         false},
    };
    for (const Case& c : cases) {
        Variant v;
        c.set(v);
        const auto* self = reinterpret_cast<const unsigned char*>(&v);
        // Both out-parameters start at 99 so the test sees each call write them, 0 included.
        std::size_t size = 99;
        const void* raw = v.GetRawData(size);
        EXPECT_EQ(size, c.rawSize) << c.name;
        EXPECT_EQ(raw == nullptr, c.rawSize == 0) << c.name;
        EXPECT_EQ(raw == self + 8, c.rawIsValue) << c.name;
        std::size_t count = 99;
        const void* array = v.GetArray(count);
        EXPECT_EQ(count, c.arrayCount) << c.name;
        EXPECT_EQ(array != nullptr, c.hasArray) << c.name;
        // For buffer kinds the array is the raw buffer itself.
        if (c.hasArray && !c.rawIsValue) {
            EXPECT_EQ(array, raw) << c.name;
        }
        EXPECT_EQ(v.AsString() != nullptr, c.hasString) << c.name;
    }
    // Borrowed bytes are not copied: the raw pointer is the caller's own array.
    Variant borrowed;
    borrowed.SetBorrowedBytes(data, 3);
    std::size_t size = 0;
    EXPECT_EQ(borrowed.GetRawData(size), static_cast<const void*>(data));
}

// ---- Setters ----------------------------------------------------------------

TEST(VariantSetters, SetFromTypeAndBytesSizeRules) {
    struct Case {
        std::int32_t type;
        Bytes data;
        VariantType expected;
    };
    // Scalar types need exactly their own size, or the value stays empty. Types 6, 7 and 8 all
    // become owned Bytes, 9 becomes text and 10 a list. Type 0, and any code outside 0..10, leaves
    // the value empty whatever the data.
    const std::vector<Case> cases = {
        {1, {1}, VariantType::Bool},
        {1, {1, 0}, VariantType::Empty},
        {2, BytesOf<std::int32_t>(5), VariantType::Int32},
        {2, BytesOf<std::int64_t>(5), VariantType::Empty},
        {4, BytesOf(1.5f), VariantType::Float},
        {4, BytesOf(1.5), VariantType::Empty},
        {3, BytesOf<std::int64_t>(5), VariantType::Int64},
        {3, BytesOf<std::int32_t>(5), VariantType::Empty},
        {5, BytesOf(1.5), VariantType::Double},
        {5, {}, VariantType::Empty},
        {6, {1, 2, 3}, VariantType::Bytes},
        {7, {1, 2, 3}, VariantType::Bytes},
        {8, {1, 2, 3}, VariantType::Bytes},
        {9, {'a', 'b', 0}, VariantType::Text},
        {10, Record(VariantType::Empty), VariantType::List},
        {0, {}, VariantType::Empty},
        {0, {1}, VariantType::Empty},
        {11, {1, 2, 3, 4}, VariantType::Empty},
        {-1, {1, 2, 3, 4}, VariantType::Empty},
    };
    for (const Case& c : cases) {
        Variant v;
        v.SetText("previous"); // every setter first frees what was there
        v.SetFromTypeAndBytes(c.type, c.data.data(), c.data.size());
        EXPECT_EQ(v.GetType(), c.expected) << "type " << c.type << ", " << c.data.size() << " bytes";
        if (c.expected == VariantType::Bytes || c.expected == VariantType::List) {
            std::size_t size = 0;
            const void* raw = v.GetRawData(size);
            ASSERT_EQ(size, c.data.size());
            EXPECT_NE(raw, static_cast<const void*>(c.data.data())); // copied, never borrowed
            EXPECT_EQ(std::memcmp(raw, c.data.data(), size), 0);
        }
    }
}

// Text taken from bytes ends at the first NUL or at the end of the data, with a NUL added. The 4
// unterminated bytes give size 5, and "x", NUL, ... gives "x" with size 2 and a count of 1.
TEST(VariantSetters, TextFromBytesStopsAtTheNulOrTheEnd) {
    Variant v;
    const char unterminated[4] = {'a', 'b', 'c', 'd'};
    v.SetFromTypeAndBytes(9, unterminated, sizeof unterminated);
    EXPECT_STREQ(v.AsString(), "abcd");
    EXPECT_EQ(v.GetSize(), 5u);
    const char early[6] = {'x', 0, 'y', 'z', 0, 0};
    v.SetFromTypeAndBytes(9, early, sizeof early);
    EXPECT_STREQ(v.AsString(), "x");
    EXPECT_EQ(v.GetSize(), 2u);
    EXPECT_EQ(v.ToUInt(), 1u);
}

// Each source points into the value's current buffer, which the setter frees, so the data must be
// taken before the old buffer goes. Bytes 4..7 of the eight read as 2, the high half of
// 0x200000001.
TEST(VariantSetters, SourceInsideTheOwnDataSurvivesTheReset) {
    Variant v;
    v.SetText("hello world");
    v.SetText(v.AsString() + 6);
    EXPECT_STREQ(v.AsString(), "world");
    v.SetBytes(kEightBytes, 8);
    std::size_t size = 0;
    const void* raw = v.GetRawData(size);
    v.SetFromTypeAndBytes(2, static_cast<const unsigned char*>(raw) + 4, 4);
    EXPECT_EQ(v.GetType(), VariantType::Int32);
    EXPECT_EQ(v.ToUInt(), 2u);
    const Bytes list = Concat({Record(VariantType::Text, {'h', 'i', 0})});
    v.SetList(list.data(), list.size());
    raw = v.GetRawData(size);
    EXPECT_EQ(v.ReadRecord(raw, size), S_OK);
    EXPECT_STREQ(v.AsString(), "hi");
}

// SetBytes allocates (1). SetText frees that buffer and allocates (2). Assigning the list frees
// and allocates (3). SetInt32 only frees, making 3 frees. The last text is freed by the
// destructor's Reset.
TEST(VariantSetters, OwnedBuffersGoThroughTheValuesOwnOperations) {
    CountingVariant v;
    v.SetBytes(kEightBytes, 8);
    v.SetText("abc");
    Variant other;
    other.SetList(Record(VariantType::Empty).data(), 12);
    v.Assign(other);
    v.SetInt32(1);
    EXPECT_EQ(v.allocations, 3);
    EXPECT_EQ(v.frees, 3);
    v.SetText("kept until destruction");
    EXPECT_EQ(v.allocations, 4);
}

// With every allocation failing, each owned setter and Assign leave the value empty instead of
// half set, and ReadRecord reports E_OUTOFMEMORY instead of E_FAIL.
TEST(VariantSetters, FailedAllocationLeavesTheValueEmpty) {
    CountingVariant v;
    v.failAllocation = true;
    v.SetText("abc");
    EXPECT_TRUE(v.IsEmpty());
    v.SetBytes(kEightBytes, 8);
    EXPECT_TRUE(v.IsEmpty());
    const Bytes record = Record(VariantType::Bytes, {1, 2});
    EXPECT_EQ(v.ReadRecord(record.data(), record.size()), E_OUTOFMEMORY);
    EXPECT_TRUE(v.IsEmpty());
    Variant source;
    source.SetText("abc");
    v.Assign(source);
    EXPECT_TRUE(v.IsEmpty());
}

// ---- Assign -----------------------------------------------------------------

TEST(VariantAssign, BorrowedSharesThePointerOwnedCopiesTheData) {
    static const unsigned char data[4] = {9, 8, 7, 6};
    struct Case {
        const char* name;
        std::function<void(Variant&)> set;
        bool shares;
    };
    const std::vector<Case> cases = {
        {"borrowed bytes", [](Variant& v) { v.SetBorrowedBytes(data, 4); }, true},
        {"borrowed data", [](Variant& v) { v.SetBorrowedData(data, 4); }, true},
        {"bytes", [](Variant& v) { v.SetBytes(data, 4); }, false},
        {"text", [](Variant& v) { v.SetText("abc"); }, false},
        {"list", [](Variant& v) { v.SetList(Record(VariantType::Empty).data(), 12); }, false},
    };
    // The target starts with one allocation for "previous", which Assign frees. An owned source
    // costs a second allocation for the copy; a borrowed source costs none, as its pointer is
    // shared.
    for (const Case& c : cases) {
        Variant source;
        c.set(source);
        CountingVariant target;
        target.SetText("previous");
        target.Assign(source);
        EXPECT_EQ(target.frees, 1) << c.name;
        EXPECT_EQ(target.GetType(), source.GetType()) << c.name;
        std::size_t sourceSize = 0, targetSize = 0;
        const void* sourceData = source.GetRawData(sourceSize);
        const void* targetData = target.GetRawData(targetSize);
        ASSERT_EQ(targetSize, sourceSize) << c.name;
        EXPECT_EQ(targetData == sourceData, c.shares) << c.name;
        EXPECT_EQ(std::memcmp(targetData, sourceData, sourceSize), 0) << c.name;
        EXPECT_EQ(target.allocations, c.shares ? 1 : 2) << c.name;
    }
}

// Copy construction and assignment each take their own text buffer, so changing a reaches neither
// b nor c, and b and c do not share.
TEST(VariantAssign, CopiesAreIndependentAndSelfAssignmentKeepsTheValue) {
    Variant a;
    a.SetText("first");
    Variant b(a);
    Variant c;
    c = a;
    a.SetText("changed");
    EXPECT_STREQ(b.AsString(), "first");
    EXPECT_STREQ(c.AsString(), "first");
    EXPECT_NE(b.AsString(), c.AsString());
    // Assigning a value to itself through a reference must keep the text intact.
    Variant& alias = c;
    c = alias;
    EXPECT_STREQ(c.AsString(), "first");
}

// ---- The library boundary -----------------------------------------------------

// The other side of the boundary reaches a value only through its first word,
// the table of virtual operations, and its field layout. With the Itanium C++
// ABI the destructor fills slots 0 and 1, and a member function is called
// with the object as its first argument: so with GCC or Clang, except on
// 32-bit Windows, where member functions take the object in a register
// (thiscall) and cannot be called as plain functions.
#if defined(__GNUC__) && (!defined(_WIN32) || defined(_WIN64))
#define ORYX_TEST_FOREIGN_CALLS 1
#endif
// The message reported for the skipped tests on targets without these calls.
#define ORYX_TEST_NO_FOREIGN_CALLS_REASON                                                                    \
    "a member function cannot be called as a plain function with the object as first argument here "         \
    "(32-bit Windows thiscall, or not the Itanium C++ ABI)"

#ifdef ORYX_TEST_FOREIGN_CALLS
namespace {
namespace Foreign {

// Slots 0 and 1 hold the destructor, so the operations start at 2 in the order the test expects
// Variant to declare them.
enum Slot {
    kToBool = 2,
    kToUInt,
    kToInt64,
    kToFloat,
    kToDouble,
    kGetRawData,
    kGetArray,
    kAsString,
    kAllocateData,
    kFreeData,
};

// Reads the table pointer from the object's first word, then the entry at the slot, and copies it
// into the function pointer type Fn without a cast.
template <class Fn> Fn Operation(const void* object, int slot) {
    const void* const* table;
    std::memcpy(&table, object, sizeof table);
    Fn fn;
    std::memcpy(&fn, &table[slot], sizeof fn);
    return fn;
}

struct Reading {
    bool toBool;
    std::uint32_t toUInt;
    std::int64_t toInt64;
    float toFloat;
    double toDouble;
    const void* raw;
    std::size_t rawSize;
    const void* array;
    std::size_t arrayCount;
    const char* text;
};

// Each operation receives the object as its first argument, which is how this block's targets pass
// the object to a member function.
Reading Read(const void* object) {
    Reading r{};
    r.toBool = Operation<bool (*)(const void*)>(object, kToBool)(object);
    r.toUInt = Operation<std::uint32_t (*)(const void*)>(object, kToUInt)(object);
    r.toInt64 = Operation<std::int64_t (*)(const void*)>(object, kToInt64)(object);
    r.toFloat = Operation<float (*)(const void*)>(object, kToFloat)(object);
    r.toDouble = Operation<double (*)(const void*)>(object, kToDouble)(object);
    using Data = const void* (*)(const void*, std::size_t*);
    r.raw = Operation<Data>(object, kGetRawData)(object, &r.rawSize);
    r.array = Operation<Data>(object, kGetArray)(object, &r.arrayCount);
    r.text = Operation<const char* (*)(const void*)>(object, kAsString)(object);
    return r;
}

// Replaces the value's contents by an owned byte copy, the way the library
// fills a value it was given: FreeData on what the value owns, AllocateData
// for the new data, then the fields.
void FillBytes(void* object, const void* data, std::size_t size) {
    ForeignLayout f;
    std::memcpy(static_cast<void*>(&f), object, sizeof f);
    // Types 8 to 10, which include text (9), own their buffer, so a non-null pointer there is
    // first released through the value's own FreeData.
    if (f.type >= 8 && f.type <= 10 && PointerIn(f) != nullptr)
        Operation<void (*)(void*, void*)>(object, kFreeData)(object, const_cast<void*>(PointerIn(f)));
    void* p = Operation<void* (*)(void*, std::size_t)>(object, kAllocateData)(object, size);
    ASSERT_NE(p, nullptr);
    std::memcpy(p, data, size);
    // Clears the whole value field so that a 4-byte pointer leaves none of the old bytes behind.
    std::memset(f.value, 0, sizeof f.value);
    std::memcpy(f.value, &p, sizeof p);
    f.size = size;
    // Type 8 is the owned Bytes kind, as the tests using this helper then check.
    f.type = 8;
    // Everything after the table pointer.
    std::memcpy(static_cast<unsigned char*>(object) + 8, reinterpret_cast<const unsigned char*>(&f) + 8,
                sizeof f - 8);
}

} // namespace Foreign
} // namespace

// For every kind, calls through the table must return the same results, pointers and sizes as
// direct calls.
TEST(VariantBoundary, AValueIsReadThroughItsTableOfOperations) {
    struct Case {
        const char* name;
        std::function<void(Variant&)> set;
    };
    static const unsigned char data[6] = {1, 2, 3, 4, 5, 6};
    const std::vector<Case> cases = {
        {"empty", [](Variant&) {}},
        {"int32", [](Variant& v) { v.SetInt32(-5); }},
        {"double", [](Variant& v) { v.SetDouble(2.5); }},
        {"bytes", [](Variant& v) { v.SetBytes(data, 6); }},
        {"text", [](Variant& v) { v.SetText("12"); }},
    };
    for (const Case& c : cases) {
        Variant v;
        c.set(v);
        const Foreign::Reading r = Foreign::Read(&v);
        EXPECT_EQ(r.toBool, v.ToBool()) << c.name;
        EXPECT_EQ(r.toUInt, v.ToUInt()) << c.name;
        EXPECT_EQ(r.toInt64, v.ToInt64()) << c.name;
        EXPECT_EQ(r.toFloat, v.ToFloat()) << c.name;
        EXPECT_EQ(r.toDouble, v.ToDouble()) << c.name;
        std::size_t rawSize = 0, arrayCount = 0;
        EXPECT_EQ(r.raw, v.GetRawData(rawSize)) << c.name;
        EXPECT_EQ(r.rawSize, rawSize) << c.name;
        EXPECT_EQ(r.array, v.GetArray(arrayCount)) << c.name;
        EXPECT_EQ(r.arrayCount, arrayCount) << c.name;
        EXPECT_EQ(r.text, v.AsString()) << c.name;
    }
}

// 2 allocations are "previous" plus the filled copy, and 1 free is "previous". The Reset that
// brings frees to 2 shows the value owns the new buffer. The four bytes read little-endian are
// 0x12345678.
TEST(VariantBoundary, AValueFilledThroughItsTableUsesItsOwnAllocation) {
    static const unsigned char data[4] = {0x78, 0x56, 0x34, 0x12};
    CountingVariant v;
    v.SetText("previous");
    Foreign::FillBytes(&v, data, sizeof data);
    EXPECT_EQ(v.allocations, 2);
    EXPECT_EQ(v.frees, 1);
    EXPECT_EQ(v.GetType(), VariantType::Bytes);
    EXPECT_EQ(v.ToUInt(), 0x12345678u);
    v.Reset();
    EXPECT_EQ(v.frees, 2);
}

// A VariantEx's table holds its overrides, so "12" parses to 12 instead of the plain character
// count of 2. FillBytes then turns the value into 4 bytes that read as 4.
TEST(VariantExCopies, TheLibraryReachesTheOverridesThroughTheTable) {
    VariantEx v;
    v.SetText("12");
    const Foreign::Reading r = Foreign::Read(&v);
    EXPECT_EQ(r.toUInt, 12u);
    EXPECT_EQ(r.toDouble, 12.0);
    EXPECT_EQ(r.text, v.AsString());
    static const unsigned char data[4] = {4, 0, 0, 0};
    Foreign::FillBytes(&v, data, sizeof data);
    EXPECT_EQ(v.GetType(), VariantType::Bytes);
    EXPECT_EQ(v.ToUInt(), 4u);
}
#else
// Keeps the same test names on other targets, so they are reported as skipped instead of missing.
TEST(VariantBoundary, AValueIsReadThroughItsTableOfOperations) {
    GTEST_SKIP() << ORYX_TEST_NO_FOREIGN_CALLS_REASON;
}
TEST(VariantBoundary, AValueFilledThroughItsTableUsesItsOwnAllocation) {
    GTEST_SKIP() << ORYX_TEST_NO_FOREIGN_CALLS_REASON;
}
TEST(VariantExCopies, TheLibraryReachesTheOverridesThroughTheTable) {
    GTEST_SKIP() << ORYX_TEST_NO_FOREIGN_CALLS_REASON;
}
#endif
