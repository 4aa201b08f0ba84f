/*
 * Tests a growable buffer template for how it grows, shrinks, reuses blocks, fails, fills and
 * copies. A counting allocator is plugged in through the allocator function argument and records
 * each call, so a test can tell a kept block from a new one. The fixture resets those counters
 * before each test. The last test checks the growth and slack constants of each named
 * instantiation.
 */
#include "Utilities/Storage/Buffer.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace Oryx;

namespace {

// Counts the allocator calls so tests can tell a kept block from a new one.
struct CountingAllocator final : IAllocator {
    // AllocateZeroed counts here too, so this counts every new block, zeroed or not.
    int allocations = 0;
    int reallocations = 0;
    int frees = 0;
    // When set, each allocating call is still counted but returns null, which simulates
    // exhaustion; Free still forwards.
    bool fail = false;
    void* Allocate(std::size_t size) override {
        ++allocations;
        return fail ? nullptr : GetSystemAllocator()->Allocate(size);
    }
    void* AllocateZeroed(std::size_t count, std::size_t size) override {
        ++allocations;
        return fail ? nullptr : GetSystemAllocator()->AllocateZeroed(count, size);
    }
    void* Reallocate(void* block, std::size_t size) override {
        ++reallocations;
        return fail ? nullptr : GetSystemAllocator()->Reallocate(block, size);
    }
    void Free(void* block) override {
        // Null is forwarded but not counted, so frees counts only real blocks that were released.
        if (block != nullptr)
            ++frees;
        GetSystemAllocator()->Free(block);
    }
};

// A single global object, because the buffer template takes a function pointer (GetCounting)
// rather than an allocator object.
CountingAllocator g_counting;
IAllocator* GetCounting() {
    return &g_counting;
}

// Every buffer of this alias allocates through GetCounting, so g_counting sees all of its calls.
template <std::size_t G, std::size_t S> using CountedBuffer = BufferT<G, S, 8, std::uint8_t*, &GetCounting>;

class BufferTest : public ::testing::Test {
protected:
    // Assigning a fresh object resets every counter and clears fail, since g_counting outlives
    // each test.
    void SetUp() override { g_counting = CountingAllocator(); }
};

TEST_F(BufferTest, StringBufferShrinksOnlyBeyondItsSlack) {
    CountedBuffer<1, 128> buffer;
    // With granularity 1, growth from empty is exact: a capacity of 300 for a size of 300.
    buffer.Resize(300);
    ASSERT_EQ(buffer.GetCapacity(), 300u);
    std::memset(buffer.GetData(), 'x', 300);

    buffer.Resize(200); // 100 bytes unused: within the slack
    EXPECT_EQ(buffer.GetSize(), 200u);
    EXPECT_EQ(buffer.GetCapacity(), 300u);
    // Zero reallocations proves the block was kept, not merely that the capacity reads the same.
    EXPECT_EQ(g_counting.reallocations, 0);

    buffer.Resize(100); // 200 bytes unused: reallocated to fit
    EXPECT_EQ(buffer.GetSize(), 100u);
    EXPECT_EQ(buffer.GetCapacity(), 100u);
    EXPECT_EQ(g_counting.reallocations, 1);
    // The last kept byte still holds 'x', so the shrinking reallocation preserved the content.
    EXPECT_EQ(buffer.GetData()[99], 'x');

    buffer.Resize(101); // growth is exact, no doubling
    EXPECT_EQ(buffer.GetCapacity(), 101u);
}

TEST_F(BufferTest, GrowthRoundsToTheGranularity) {
    CountedBuffer<16, 0> rects;
    // 17 rounds up to the next multiple of 16, which is 32.
    rects.Resize(17);
    EXPECT_EQ(rects.GetCapacity(), 32u);
    rects.Resize(32);
    EXPECT_EQ(rects.GetCapacity(), 32u);
    rects.Resize(16); // 16 unused > max(0, 15)
    EXPECT_EQ(rects.GetCapacity(), 16u);
    rects.Resize(2); // 14 unused <= 15: kept
    EXPECT_EQ(rects.GetCapacity(), 16u);
    // A size of zero releases the block entirely and leaves a null data pointer.
    rects.Resize(0);
    EXPECT_EQ(rects.GetCapacity(), 0u);
    EXPECT_EQ(rects.GetData(), nullptr);
}

TEST_F(BufferTest, AllocateKeepsABlockOfTheSameCapacityAndFreesOnZero) {
    CountedBuffer<4, 0> buffer;
    // With granularity 4, 10 rounds up to 12, at the cost of one allocation.
    buffer.Allocate(10);
    EXPECT_EQ(buffer.GetCapacity(), 12u);
    buffer.Allocate(9); // same rounded capacity: no new block
    EXPECT_EQ(g_counting.allocations, 1);
    EXPECT_EQ(buffer.GetSize(), 9u);
    // 13 rounds to 16, a different capacity, so the old block is freed and a new one allocated
    // instead of reallocated.
    buffer.Allocate(13);
    EXPECT_EQ(g_counting.allocations, 2);
    EXPECT_EQ(g_counting.frees, 1);
    buffer.Allocate(0);
    EXPECT_EQ(buffer.GetSize(), 0u);
    EXPECT_EQ(buffer.GetCapacity(), 0u);
    EXPECT_EQ(buffer.GetData(), nullptr);
    EXPECT_EQ(g_counting.frees, 2);
}

TEST_F(BufferTest, ExhaustionRaisesAndKeepsTheBuffer) {
    CountedBuffer<1, 0> buffer;
    buffer.Resize(8);
    std::memset(buffer.GetData(), 7, 8);
    // From here on, every allocation and reallocation returns null.
    g_counting.fail = true;
    // Growing needs a new block, so both calls throw, and the checks that follow show size and
    // content untouched.
    EXPECT_THROW(buffer.Resize(64), BadAllocError);
    EXPECT_THROW(buffer.Allocate(64), BadAllocError);
    EXPECT_EQ(buffer.GetSize(), 8u);
    EXPECT_EQ(buffer.GetData()[7], 7);
    // A failed shrink keeps the larger block instead of failing.
    buffer.Resize(1);
    EXPECT_EQ(buffer.GetSize(), 1u);
    EXPECT_EQ(buffer.GetCapacity(), 8u);
    g_counting.fail = false;
}

TEST_F(BufferTest, FillRangesAreChecked) {
    ByteBuffer buffer;
    buffer.Allocate(10);
    // A count of -1 fills from the start to the end, here all 10 bytes.
    EXPECT_EQ(buffer.FillBytes(0xAB, 0, -1), S_OK);
    EXPECT_EQ(buffer.GetData()[9], 0xAB);
    // Start 4 with count 6 covers bytes 4 to 9 exactly, so byte 3 keeps 0xAB.
    EXPECT_EQ(buffer.FillBytes(0, 4, 6), S_OK);
    EXPECT_EQ(buffer.GetData()[3], 0xAB);
    EXPECT_EQ(buffer.GetData()[9], 0);
    // 4 + 7 = 11 passes the size of 10, so the fill is rejected.
    EXPECT_EQ(buffer.FillBytes(0, 4, 7), E_INVALIDARG);
    // A start past the end fails even with a zero count, while a start equal to the size is
    // accepted.
    EXPECT_EQ(buffer.FillBytes(0, 11, 0), E_INVALIDARG);
    EXPECT_EQ(buffer.FillBytes(0, 10, 0), S_OK);

    // The start is a byte offset and the count is in words: 2 + 4×2 = 10 ends exactly at the size.
    EXPECT_EQ(buffer.FillWords(0x1234, 2, 4), S_OK);
    std::uint16_t word = 0;
    std::memcpy(&word, buffer.GetData() + 8, 2);
    EXPECT_EQ(word, 0x1234);
    EXPECT_EQ(buffer.FillWords(0xFFFF, 1, -1), S_OK); // four whole words from byte 1
    EXPECT_EQ(buffer.GetData()[8], 0xFF);
    // 0x12 is the high byte of 0x1234, which sits at byte 9 on a little-endian machine.
    EXPECT_EQ(buffer.GetData()[9], 0x12); // the odd last byte is not touched
    // 2 + 5×2 = 12 exceeds the size of 10.
    EXPECT_EQ(buffer.FillWords(0, 2, 5), E_INVALIDARG);
}

TEST_F(BufferTest, CreateCopyIsAnExactByteCopyOfTheUsedSize) {
    RCPtr<LStringBuffer> original(new LStringBuffer());
    original->Resize(300);
    std::memset(original->GetData(), 'a', 300);
    original->Resize(250); // within the slack: the block keeps 300 bytes
    ASSERT_EQ(original->GetCapacity(), 300u);
    // CreateCopy returns the base ref-counted type, which the next line converts to the buffer
    // interface.
    ConstRCPtr<LRefCountedObject> copy = original->CreateCopy();
    ConstRCPtr<LIBuffer> typed(copy, 0);
    // Dropping the untyped reference leaves typed as the only owner, which is why the count
    // checked below is 1.
    copy.Reset();
    ASSERT_TRUE(typed);
    EXPECT_NE(typed.Get(), static_cast<const LIBuffer*>(original.Get()));
    EXPECT_EQ(typed->GetSize(), 250u);
    // The copy's capacity is the used size of 250, not the 300 bytes of the original's block.
    EXPECT_EQ(typed->GetCapacity(), 250u);
    EXPECT_EQ(typed->GetRefCount(), 1);
    EXPECT_TRUE(typed->IsShareable());
    EXPECT_EQ(std::memcmp(typed->GetData(), original->GetData(), 250), 0);
}

TEST(BufferConstants, InstantiationsUseTheirGrowthAndSlack) {
    EXPECT_EQ(LStringBuffer::Storage::Granularity, 1u);
    EXPECT_EQ(LStringBuffer::Storage::ShrinkSlack, 128u);
    EXPECT_EQ(Int32ArrayBuffer::Granularity, 4u);
    EXPECT_EQ(DoubleArrayBuffer::Granularity, 8u);
    EXPECT_EQ(RectArrayBufferT<float>::Granularity, 16u);
    // The block-list and ring-buffer sizes scale with the pointer width.
    EXPECT_EQ(BlockListBuffer::Granularity, 4 * sizeof(void*));
    EXPECT_EQ(BlockListBuffer::ShrinkSlack, 1600 * sizeof(void*));
    EXPECT_EQ(NotificationRingBuffer::Granularity, 256 * sizeof(void*));
}

} // namespace
