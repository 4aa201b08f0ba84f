/*
 * Tests a hash list with a fixed number of buckets, keyed by a member function and bucketed by a
 * GetBits functor that takes a bit field from the key. Glyph supplies its key through GetUniqueID.
 * The tests check the bit extraction, then adding, replacing, finding with a default, removing and
 * iterating, including many keys that share one bucket.
 */
#include "Utilities/Storage/HashedList.h"

#include <gtest/gtest.h>

#include <cstdint>

using namespace Oryx;

namespace {

// A minimal element: code is the key and advance the payload that tells entries apart.
struct Glyph {
    std::uint32_t code = 0;
    int advance = 0;
    std::uint32_t GetUniqueID() const { return code; }
};

using GlyphTable = HashedList<Glyph, std::uint32_t, &Glyph::GetUniqueID, 8, GetBits<8, 0, std::uint32_t>>;

TEST(GetBitsTest, TakesBitsFromTheShift) {
    // Width 8 at shift 0 keeps the low byte: 0x12345 gives 0x45.
    EXPECT_EQ((GetBits<8, 0, std::uint32_t>{}(0x12345u)), 0x45u);
    // Shift 4 drops one hex digit first, leaving 0x1234, whose low byte is 0x34.
    EXPECT_EQ((GetBits<8, 4, std::uint32_t>{}(0x12345u)), 0x34u);
    // -1 has every bit set, so its low byte is 0xFF.
    EXPECT_EQ((GetBits<8, 0, int>{}(-1)), 0xFFu);
    const void* pointer = reinterpret_cast<const void*>(std::uintptr_t{0xABC0});
    // The pointer is taken as an integer: 0xABC0 >> 4 = 0xABC, whose low byte is 0xBC.
    EXPECT_EQ((GetBits<8, 4, const void*>{}(pointer)), 0xBCu);
}

TEST(HashedListTest, AddReplaceFindRemove) {
    GlyphTable table;
    EXPECT_TRUE(table.AddOrReplace({65, 7}));
    EXPECT_TRUE(table.AddOrReplace({65 + 256, 9})); // same bucket, other key
    EXPECT_TRUE(table.AddOrReplace({66, 8}));
    EXPECT_EQ(table.GetCount(), 3);

    EXPECT_FALSE(table.AddOrReplace({65, 70})); // replaced
    EXPECT_EQ(table.GetCount(), 3);
    // Find yields the stored entry or the given default; Lookup yields a pointer or null.
    EXPECT_EQ(table.Find(65, {}).advance, 70);
    EXPECT_EQ(table.Find(65 + 256, {}).advance, 9);
    EXPECT_EQ(table.Find(67, {0, -1}).advance, -1);
    ASSERT_NE(table.Lookup(66), nullptr);
    EXPECT_EQ(table.Lookup(66)->advance, 8);

    EXPECT_TRUE(table.Remove(65));
    EXPECT_FALSE(table.Remove(65));
    EXPECT_EQ(table.GetCount(), 2);
    EXPECT_EQ(table.Find(65, {0, -1}).advance, -1);
    // Removing 65 leaves 65 + 256, which shares its bucket, still reachable.
    EXPECT_EQ(table.Find(65 + 256, {}).advance, 9);

    int visited = 0;
    table.ForEach([&visited](const Glyph&) { ++visited; });
    EXPECT_EQ(visited, 2);

    table.Clear();
    EXPECT_EQ(table.GetCount(), 0);
    EXPECT_EQ(table.Lookup(66), nullptr);
}

TEST(HashedListTest, ManyKeysInOneBucketStayDistinct) {
    // Bits 4..11: keys that differ only in their low 4 bits share a bucket.
    HashedList<Glyph, std::uint32_t, &Glyph::GetUniqueID, 8, GetBits<8, 4, std::uint32_t>> table;
    // Keys 0x100 to 0x10F all have 0x10 in bits 4 to 11, so all sixteen land in one bucket.
    for (std::uint32_t k = 0; k < 16; ++k)
        EXPECT_TRUE(table.AddOrReplace({0x100 + k, static_cast<int>(k)}));
    for (std::uint32_t k = 0; k < 16; ++k)
        EXPECT_EQ(table.Find(0x100 + k, {}).advance, static_cast<int>(k));
    EXPECT_TRUE(table.Remove(0x107));
    // Removing an entry in the middle of the chain keeps its neighbours findable.
    EXPECT_EQ(table.Find(0x108, {}).advance, 8);
    EXPECT_EQ(table.GetCount(), 15);
}

} // namespace
