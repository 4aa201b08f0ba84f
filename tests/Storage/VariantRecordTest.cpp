// Values serialised as records and lists: reading, writing, elements, and
// the refusal of malformed records.
#include "Utilities/Storage/Result.h"
#include "Utilities/Storage/Variant.h"

#include "Storage/VariantTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

using namespace Oryx;
using namespace variant_test;

// ---- Records and lists ------------------------------------------------------

TEST(VariantRecords, ReadRecordRefusesMalformedRecords) {
    // Records come from Record(total, reserved, type, data), or from Record(type, data) with a
    // matching total; available caps how many bytes ReadRecord may read.
    struct Case {
        const char* name;
        Bytes record;
        std::size_t available; // 0: the record's length
    };
    // The header is 12 bytes, the size of Record(VariantType::Empty) with no data. 11 available
    // bytes cannot hold it, and totals of 0 or 4 fall below it. Type codes past the list code 10
    // are refused. Int32 and Text records without data are refused, while an Int32 record with the
    // wrong data size is accepted in the next test.
    const std::vector<Case> cases = {
        {"11 bytes available", Record(VariantType::Int32, BytesOf<std::int32_t>(1)), 11},
        {"total beyond available", Record(20, 0, 2, BytesOf<std::int32_t>(1)), 0},
        {"reserved not 0", Record(16, 1, 2, BytesOf<std::int32_t>(1)), 0},
        {"type 11", Record(16, 0, 11, BytesOf<std::int32_t>(1)), 0},
        {"type far out", Record(16, 0, 0xFFFFFFFFu, BytesOf<std::int32_t>(1)), 0},
        {"total below the header", Record(4, 0, 2, BytesOf<std::int32_t>(1)), 0},
        {"total 0", Record(0, 0, 2, BytesOf<std::int32_t>(1)), 0},
        {"12 bytes of int32", Record(VariantType::Int32), 0},
        {"12 bytes of text", Record(VariantType::Text), 0},
        {"empty with data", Record(VariantType::Empty, {1}), 0},
    };
    // Every failed read must also drop the previous text, so a caller never sees stale contents
    // after E_FAIL.
    for (const Case& c : cases) {
        Variant v;
        v.SetText("previous");
        const std::size_t available = c.available != 0 ? c.available : c.record.size();
        EXPECT_EQ(v.ReadRecord(c.record.data(), available), E_FAIL) << c.name;
        EXPECT_TRUE(v.IsEmpty()) << c.name;
    }
    Variant v;
    // A null record fails even with a nonzero length.
    EXPECT_EQ(v.ReadRecord(nullptr, 100), E_FAIL);
}

// Empty and List records with no data are valid, and a list without data has 0 elements.
TEST(VariantRecords, ReadRecordAcceptsWellFormedRecords) {
    Variant v;
    Bytes r = Record(VariantType::Empty);
    EXPECT_EQ(v.ReadRecord(r.data(), r.size()), S_OK);
    EXPECT_TRUE(v.IsEmpty());
    r = Record(VariantType::List);
    EXPECT_EQ(v.ReadRecord(r.data(), r.size()), S_OK);
    EXPECT_EQ(v.GetType(), VariantType::List);
    EXPECT_EQ(v.GetSize(), 0u);
    EXPECT_EQ(v.GetCount(), 0u);
    // Extra bytes after the record are not part of it.
    r = Concat({Record(VariantType::Int32, BytesOf<std::int32_t>(-7)), Bytes(5, 0xEE)});
    EXPECT_EQ(v.ReadRecord(r.data(), r.size()), S_OK);
    // ReadRecord stops at the record's own total, 16 here (12 header + 4), so the five trailing
    // bytes are not read.
    EXPECT_EQ(v.ToInt64(), -7);
    // A data size that does not fit the type: accepted, but the value is empty.
    r = Record(VariantType::Int32, BytesOf<std::int64_t>(1));
    EXPECT_EQ(v.ReadRecord(r.data(), r.size()), S_OK);
    EXPECT_TRUE(v.IsEmpty());
    // Borrowed kinds arrive as owned bytes.
    r = Record(VariantType::BorrowedBytes, {1, 2, 3});
    EXPECT_EQ(v.ReadRecord(r.data(), r.size()), S_OK);
    EXPECT_EQ(v.GetType(), VariantType::Bytes);
}

// Each kind is written twice: first with a null buffer to learn the size, then into a buffer of
// exactly that size. One byte less must write nothing and return 0. Reading the record back must
// give the same type and the same raw bytes.
TEST(VariantRecords, WriteRecordRoundTripsEveryKind) {
    static const unsigned char data[3] = {1, 2, 3};
    const std::vector<std::function<void(Variant&)>> setters = {
        [](Variant&) {},
        [](Variant& v) { v.SetBool(true); },
        [](Variant& v) { v.SetInt32(-3); },
        [](Variant& v) { v.SetInt64(-1234567890123LL); },
        [](Variant& v) { v.SetFloat(0.25f); },
        [](Variant& v) { v.SetDouble(-8.5); },
        [](Variant& v) { v.SetBytes(data, 3); },
        [](Variant& v) { v.SetText("text"); },
        [](Variant& v) { v.SetList(Record(VariantType::Int32, BytesOf<std::int32_t>(4)).data(), 16); },
        [](Variant& v) { v.SetList(nullptr, 0); },
    };
    for (std::size_t i = 0; i < setters.size(); ++i) {
        Variant v;
        setters[i](v);
        const std::size_t size = v.WriteRecord(nullptr, 0);
        Bytes record(size);
        ASSERT_EQ(v.WriteRecord(record.data(), record.size()), size) << i;
        EXPECT_EQ(v.WriteRecord(record.data(), size - 1), 0u) << i;
        Variant back;
        ASSERT_EQ(back.ReadRecord(record.data(), record.size()), S_OK) << i;
        EXPECT_EQ(back.GetType(), v.GetType()) << i;
        std::size_t a = 0, b = 0;
        const void* pa = v.GetRawData(a);
        const void* pb = back.GetRawData(b);
        ASSERT_EQ(a, b) << i;
        // Kinds without data may return no pointer, so memcmp runs only when there are bytes to
        // compare.
        if (a != 0) {
            EXPECT_EQ(std::memcmp(pa, pb, a), 0) << i;
        }
    }
    // No record for bytes without data: a reader would refuse it.
    Variant noBytes;
    noBytes.SetBytes(kEightBytes, 0);
    unsigned char out[32];
    EXPECT_EQ(noBytes.WriteRecord(out, sizeof out), 0u);
}

// An Int32 record is 12 header bytes plus 4, an Empty record is the bare 12, and a Double record
// is 12 plus 8, so the list is 16 + 12 + 20 = 48 bytes.
TEST(VariantLists, SixteenTwelveTwentyHasThreeElements) {
    const Bytes list = Concat({Record(VariantType::Int32, BytesOf<std::int32_t>(42)),
                               Record(VariantType::Empty), Record(VariantType::Double, BytesOf(1.5))});
    ASSERT_EQ(list.size(), 48u);
    Variant v;
    v.SetList(list.data(), list.size());
    EXPECT_EQ(v.GetCount(), 3u);
    Variant element;
    EXPECT_EQ(v.GetElement(0, element), 0);
    EXPECT_EQ(element.GetType(), VariantType::Int32);
    EXPECT_EQ(element.ToInt64(), 42);
    element.SetText("previous");
    // Each GetElement replaces the target's contents, so the Empty element clears the text set
    // just before.
    EXPECT_EQ(v.GetElement(1, element), 0);
    EXPECT_TRUE(element.IsEmpty());
    EXPECT_EQ(v.GetElement(2, element), 0);
    EXPECT_EQ(element.ToDouble(), 1.5);
    element.SetText("previous");
    // Index 3 lies past the three elements: the call returns -1 and still empties the target.
    EXPECT_EQ(v.GetElement(3, element), -1);
    EXPECT_TRUE(element.IsEmpty());
    // An element read into the list value itself.
    EXPECT_EQ(v.GetElement(2, v), 0);
    EXPECT_EQ(v.ToDouble(), 1.5);
}

// GetCount steps through the data by each record's total for as long as a 4-byte total fits. Three
// left-over bytes add nothing and five add an element. GetElement returns -1 where less than a
// header remains, as in the 4-byte list. It returns 0 for a full header whose total runs past the
// data.
TEST(VariantLists, OddListsNeverReadOutsideTheirData) {
    struct Case {
        const char* name;
        Bytes list;
        std::size_t count;
        std::vector<std::int32_t> results; // GetElement for indexes 0 .. count
    };
    const Bytes i32 = Record(VariantType::Int32, BytesOf<std::int32_t>(1));
    const std::vector<Case> cases = {
        {"4 bytes", {16, 0, 0, 0}, 1, {-1, -1}},
        {"3 bytes left over", Concat({i32, {1, 2, 3}}), 1, {0, -1}},
        {"5 bytes left over", Concat({i32, {16, 0, 0, 0, 0}}), 2, {0, -1, -1}},
        {"record past the end", Concat({i32, Record(40, 0, 2, BytesOf<std::int32_t>(1))}), 2, {0, 0, -1}},
        {"total 0 ends the list", Concat({Record(0, 0, 2, BytesOf<std::int32_t>(1)), i32}), 1, {0, -1}},
        // Steps onto the reserved field, whose 0 ends the list.
        {"total 4", Concat({Record(4, 0, 2, {}), i32}), 2, {0, 0, -1}},
        {"total 8", Concat({Record(8, 0, 2, {}), Record(12, 0, 0, {})}), 3, {0, 0, 0, -1}},
        {"huge total", Concat({Record(0xFFFFFFFFu, 0, 2, {}), i32}), 1, {0, -1}},
    };
    for (const Case& c : cases) {
        Variant v;
        v.SetList(c.list.data(), c.list.size());
        EXPECT_EQ(v.GetCount(), c.count) << c.name;
        for (std::size_t i = 0; i < c.results.size(); ++i) {
            Variant element;
            EXPECT_EQ(v.GetElement(i, element), c.results[i]) << c.name << " index " << i;
        }
    }
    // Counting and element reads apply only to list values: bytes that hold a well-formed record
    // are not read as a list.
    Variant notAList;
    notAList.SetBytes(i32.data(), i32.size());
    Variant element;
    EXPECT_EQ(notAList.GetCount(), 0u);
    EXPECT_EQ(notAList.GetElement(0, element), -1);
}

// A List record holds a whole list as its data. Outer element 0 is therefore a list value with two
// elements of its own, reached with a second GetElement.
TEST(VariantLists, NestedListsAreElements) {
    const Bytes inner = Concat({Record(VariantType::Text, {'i', 'n', 0}), Record(VariantType::Bool, {1})});
    const Bytes outer = Concat({Record(VariantType::List, inner), Record(VariantType::Float, BytesOf(2.0f))});
    Variant v;
    v.SetList(outer.data(), outer.size());
    ASSERT_EQ(v.GetCount(), 2u);
    Variant element;
    ASSERT_EQ(v.GetElement(0, element), 0);
    ASSERT_EQ(element.GetCount(), 2u);
    Variant leaf;
    ASSERT_EQ(element.GetElement(0, leaf), 0);
    EXPECT_STREQ(leaf.AsString(), "in");
    ASSERT_EQ(element.GetElement(1, leaf), 0);
    EXPECT_TRUE(leaf.ToBool());
}
