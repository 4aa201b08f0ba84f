/*
 * Exercises Array, RCPtrArray and ConstRCPtrArray and the sorting helpers of ArrayUtils.
 * Reference-counted LItem objects from MakeItems show, through GetRefCount, that removal,
 * insertion, copies, count changes, swaps and sorting keep exactly one reference per stored
 * element. RaisedText cuts a raised error down to its kind, method and source, so whole messages
 * can be compared for each bad range. The sorting tests run data of several shapes and sizes
 * through Sort, SortIndecies and IntroSort and compare the result with std::sort. Sentinel
 * elements around the sorted range show that nothing outside it moves.
 */
#include "Utilities/Storage/Array.h"
#include "Utilities/Storage/ArrayUtils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <string>
#include <vector>

using namespace Oryx;

namespace StorageTest {

// Counts its references through the virtual LRefCountedObject base; value is only read, as a sort
// key.
class LItem : public virtual LRefCountedObject {
public:
    explicit LItem(int v) : value(v) {}
    int value;
};

} // namespace StorageTest

namespace {

using StorageTest::LItem;

// Kind, method and source of a framework error text, without the line.
template <class E, class F> std::string RaisedText(F&& f) {
    // The catch-all and the fixed text for "nothing raised" mean a wrong exception kind or a
    // silent call fails the comparison with a readable message.
    try {
        f();
    } catch (const E& e) {
        std::string text = e.what();
        // rfind finds the last " : Line ", and the method and source before it are kept; when none
        // is found, substr keeps the whole text.
        return text.substr(0, text.rfind(" : Line "));
    } catch (...) {
        return "other exception";
    }
    return "nothing raised";
}

// Each item starts with one reference, held by the returned vector, and the counts checked below
// build on that.
std::vector<RCPtr<LItem>> MakeItems(int n) {
    std::vector<RCPtr<LItem>> items;
    for (int i = 0; i < n; ++i)
        items.emplace_back(new LItem(i));
    return items;
}

TEST(ArrayTest, StorageIsSizedToTheElementCount) {
    Array<std::int32_t> numbers;
    for (int i = 0; i < 5; ++i)
        numbers.Append(i);
    // GetCapacity is in bytes and matches the count exactly: five 4-byte ints give 20, and after
    // one removal four give 16, so storage also shrinks.
    EXPECT_EQ(numbers.GetCapacity(), 20u);
    std::int32_t removed = -1;
    // RemoveItem returns the new count and writes the removed element to its out argument.
    EXPECT_EQ(numbers.RemoveItem(0, removed), 4);
    EXPECT_EQ(removed, 0);
    EXPECT_EQ(numbers.GetCapacity(), 16u);
    EXPECT_EQ(numbers[0], 1);

    auto items = MakeItems(5);
    RCPtrArray<LItem> pointers;
    for (auto& item : items)
        pointers.Append(item);
    // Pointer arrays size their storage the same way, one pointer per element.
    EXPECT_EQ(pointers.GetCapacity(), 5 * sizeof(void*));
    RCPtr<LItem> out;
    pointers.RemoveItem(4, out);
    EXPECT_EQ(pointers.GetCapacity(), 4 * sizeof(void*));
}

TEST(ArrayTest, RemoveItemMovesTheElementOutAndClosesTheGap) {
    auto items = MakeItems(4);
    RCPtrArray<LItem> array;
    for (int i = 0; i < 3; ++i)
        array.Append(items[i]);
    RCPtr<LItem> out = items[3];
    // out already holds items[3], so assigning the removed element to it must release that
    // reference.
    EXPECT_EQ(items[3]->GetRefCount(), 2);

    EXPECT_EQ(array.RemoveItem(1, out), 2);
    EXPECT_EQ(out, items[1]);
    EXPECT_EQ(items[1]->GetRefCount(), 2); // ours and out: the array's reference moved
    EXPECT_EQ(items[3]->GetRefCount(), 1); // out's previous pointee was released
    ASSERT_EQ(array.GetCount(), 2);
    EXPECT_EQ(array[0], items[0]);
    EXPECT_EQ(array[1], items[2]);
}

TEST(ArrayTest, RemoveItemOutsideTheArrayRaisesOutOfRange) {
    auto items = MakeItems(2);
    RCPtrArray<LItem> array;
    array.Append(items[0]);
    RCPtr<LItem> out = items[1];
    // Index 1 equals the count, so it is outside as well. After each failure the array, out and
    // the reference counts are all unchanged.
    for (int index : {1, -1, 1000}) {
        EXPECT_EQ(RaisedText<OutOfRangeError>([&] { array.RemoveItem(index, out); }),
                  "Out of Range : Oryx::RCPtrArray<class StorageTest::LItem,1,0>::RemoveItem : "
                  "Utilities/Storage/Array");
    }
    EXPECT_EQ(array.GetCount(), 1);
    EXPECT_EQ(out, items[1]);
    EXPECT_EQ(items[0]->GetRefCount(), 2);

    // An empty ConstRCPtrArray raises on index 0 too, and its message carries its own template
    // arguments.
    ConstRCPtrArray<LItem, 256, 256> ring;
    ConstRCPtr<LItem> constOut;
    EXPECT_EQ(RaisedText<OutOfRangeError>([&] { ring.RemoveItem(0, constOut); }),
              "Out of Range : Oryx::ConstRCPtrArray<class StorageTest::LItem,256,256>::RemoveItem : "
              "Utilities/Storage/Array");
}

TEST(ArrayTest, ElementsOfTheArrayItselfCanBeAppendedAndInserted) {
    auto items = MakeItems(3);
    RCPtrArray<LItem> array;
    for (auto& item : items)
        array.Append(item);
    // Each append reallocates; the argument refers into the old storage.
    for (int i = 0; i < 50; ++i)
        array.Append(array[0]);
    // Insert at 0 takes array[2], which is items[2], and everything shifts up by one, so items[0]
    // ends up at 1 and at 53. items[0] then has the vector's reference, its own slot's and 50
    // appended ones, 52 in all; items[2] has 3.
    array.Insert(0, array[2]);
    EXPECT_EQ(array.GetCount(), 54);
    EXPECT_EQ(array[0], items[2]);
    EXPECT_EQ(array[1], items[0]);
    EXPECT_EQ(array[53], items[0]);
    EXPECT_EQ(items[0]->GetRefCount(), 52);
    EXPECT_EQ(items[2]->GetRefCount(), 3);
}

TEST(ArrayTest, ReferencesFollowTheElements) {
    auto items = MakeItems(3);
    {
        RCPtrArray<LItem> array;
        for (auto& item : items)
            array.Append(item);
        // Copying takes a reference for each element, so each item goes from 2 references to 3.
        RCPtrArray<LItem> copy = array;
        EXPECT_EQ(items[0]->GetRefCount(), 3);
        // Shrinking the copy to one element drops its references to items[1] and items[2].
        copy.SetCount(1);
        EXPECT_EQ(items[1]->GetRefCount(), 2);
        copy.SetCount(3); // new elements are empty
        EXPECT_FALSE(copy[2]);
        // Removing two elements from the front leaves items[0] held only by the vector and by
        // copy[0].
        array.RemoveRange(0, 2);
        EXPECT_EQ(items[0]->GetRefCount(), 2);
        EXPECT_EQ(array[0], items[2]);
        array.Swap(0, 0);
        // Swapping with an empty slot moves the pointer: copy goes from (items[0], empty, empty)
        // to (empty, empty, items[0]).
        copy.Swap(0, 2);
        EXPECT_EQ(copy[2], items[0]);
        EXPECT_FALSE(copy[0]);
    }
    // Once both arrays are destroyed, only the vector's reference remains.
    for (auto& item : items)
        EXPECT_EQ(item->GetRefCount(), 1);
}

TEST(ArrayTest, OtherRangeErrorsNameTheirMethod) {
    Array<int> array;
    array.Append(1);
    // With one element, index 1 is valid for Insert (appending at the end) and a zero-length
    // RemoveRange at 0 is accepted. Index 1 is refused by GetAt and Swap, as is a RemoveRange of
    // one element there, and SetCount refuses a negative count.
    EXPECT_EQ(RaisedText<OutOfRangeError>([&] { array.GetAt(1); }),
              "Out of Range : Oryx::Array<int>::GetAt : Utilities/Storage/Array");
    EXPECT_EQ(RaisedText<OutOfRangeError>([&] { array.Insert(2, 0); }),
              "Out of Range : Oryx::Array<int>::Insert : Utilities/Storage/Array");
    EXPECT_EQ(RaisedText<OutOfRangeError>([&] { array.RemoveRange(1, 1); }),
              "Out of Range : Oryx::Array<int>::RemoveRange : Utilities/Storage/Array");
    EXPECT_EQ(RaisedText<OutOfRangeError>([&] { array.Swap(0, 1); }),
              "Out of Range : Oryx::Array<int>::Swap : Utilities/Storage/Array");
    EXPECT_EQ(RaisedText<OutOfRangeError>([&] { array.SetCount(-1); }),
              "Out of Range : Oryx::Array<int>::SetCount : Utilities/Storage/Array");
    array.Insert(1, 2);
    array.RemoveRange(0, 0);
    EXPECT_EQ(array.GetCount(), 2);
}

// --- Sorting -------------------------------------------------------------

bool Less(const int& a, const int& b) {
    return a < b;
}

Array<int> ArrayOf(const std::vector<int>& values) {
    Array<int> array;
    for (int v : values)
        array.Append(v);
    return array;
}

std::vector<int> VectorOf(const IArray<int>& array) {
    return std::vector<int>(array.begin(), array.end());
}

// Sort takes a start and a count. A count below 2 returns before the range is checked, so starts
// of 100 and -5 pass. From a count of 2 on, a range past the end or a negative start raises and
// leaves the array as it was.
TEST(SortTest, FewerThanTwoElementsReturnWithoutCheckingTheRange) {
    Array<int> array = ArrayOf({3, 1, 2});
    EXPECT_NO_THROW(ArrayUtils::Sort(array, 100, 1, Less));
    EXPECT_NO_THROW(ArrayUtils::Sort(array, -5, 0, Less));
    EXPECT_EQ(RaisedText<OutOfRangeError>([&] { ArrayUtils::Sort(array, 2, 2, Less); }),
              "Out of Range : Oryx::ArrayUtils::Sort : Utilities/Storage/ArrayUtils");
    EXPECT_EQ(RaisedText<OutOfRangeError>([&] { ArrayUtils::Sort(array, -1, 2, Less); }),
              "Out of Range : Oryx::ArrayUtils::Sort : Utilities/Storage/ArrayUtils");
    EXPECT_EQ(VectorOf(array), (std::vector<int>{3, 1, 2}));
    // The two elements at indexes 1 and 2 are already in order, so only the full sort changes the
    // array.
    ArrayUtils::Sort(array, 1, 2, Less);
    EXPECT_EQ(VectorOf(array), (std::vector<int>{3, 1, 2}));
    ArrayUtils::Sort(array, 0, 3, Less);
    EXPECT_EQ(VectorOf(array), (std::vector<int>{1, 2, 3}));
}

TEST(SortTest, SortIndeciesChecksTheRangeBeforeAnythingElse) {
    Array<int> array = ArrayOf({30, 10, 20});
    Array<std::int32_t> indexes;
    indexes.Append(7);
    // Unlike Sort, SortIndecies checks a count of 0 as well: start 4 lies past the three elements.
    for (const auto& range : {std::pair{3, 1}, std::pair{4, 0}, std::pair{0, 4}, std::pair{-1, 1}}) {
        EXPECT_EQ(RaisedText<OutOfRangeError>(
                      [&] { ArrayUtils::SortIndecies(indexes, array, range.first, range.second, Less); }),
                  "Out of Range : Oryx::ArrayUtils::SortIndecies : Utilities/Storage/ArrayUtils")
            << range.first << "," << range.second;
    }
    EXPECT_EQ(indexes.GetCount(), 1); // untouched by the failed calls

    // A valid empty range clears the earlier content of indexes. The output holds element indexes,
    // not values: 10 at 1, 20 at 2 and 30 at 0 give (1, 2, 0), and the array itself is not
    // reordered.
    ArrayUtils::SortIndecies(indexes, array, 3, 0, Less);
    EXPECT_EQ(indexes.GetCount(), 0);
    ArrayUtils::SortIndecies(indexes, array, 2, 1, Less);
    EXPECT_EQ(VectorOf(indexes), std::vector<int>{2});
    ArrayUtils::SortIndecies(indexes, array, 0, 3, Less);
    EXPECT_EQ(VectorOf(indexes), (std::vector<int>{1, 2, 0}));
    EXPECT_EQ(VectorOf(array), (std::vector<int>{30, 10, 20}));
}

enum class Shape { Random, FewValues, Sorted, Reversed, OrganPipe };

// FewValues gives many duplicates (values 0 to 3), Sorted and Reversed give ordered runs, and
// OrganPipe rises then falls; for example, n = 5 gives 0, 1, 2, 2, 1.
std::vector<int> MakeData(int n, Shape shape, std::mt19937& rng) {
    std::vector<int> v(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        switch (shape) {
        case Shape::Random:
            v[i] = static_cast<int>(rng() % 100000);
            break;
        case Shape::FewValues:
            v[i] = static_cast<int>(rng() % 4);
            break;
        case Shape::Sorted:
            v[i] = i;
            break;
        case Shape::Reversed:
            v[i] = n - i;
            break;
        case Shape::OrganPipe:
            v[i] = std::min(i, n - i);
            break;
        }
    }
    return v;
}

TEST(SortTest, SortsEveryShapeAroundTheInsertionSortLimit) {
    // One seeded generator shared by every case keeps the data the same from run to run, while
    // each case still gets new values.
    std::mt19937 rng(12345);
    for (int n : {2, 3, 31, 32, 33, 40, 41, 64, 100, 1000, 4096}) {
        for (Shape shape :
             {Shape::Random, Shape::FewValues, Shape::Sorted, Shape::Reversed, Shape::OrganPipe}) {
            const std::vector<int> data = MakeData(n, shape, rng);
            // Sort an inner range; the elements around it stay where they are.
            Array<int> array;
            // -7 before the range and -9 after it show that sorting n elements from index 1 writes
            // nowhere else.
            array.Append(-7);
            for (int v : data)
                array.Append(v);
            array.Append(-9);
            ArrayUtils::Sort(array, 1, n, Less);
            std::vector<int> sorted = data;
            std::sort(sorted.begin(), sorted.end());
            ASSERT_EQ(array[0], -7);
            ASSERT_EQ(array[n + 1], -9);
            ASSERT_TRUE(std::equal(sorted.begin(), sorted.end(), array.begin() + 1))
                << "n=" << n << " shape=" << static_cast<int>(shape);
        }
    }
}

TEST(SortTest, HeapSortTakesOverWhenTheDepthBudgetIsSpent) {
    std::mt19937 rng(99);
    for (int n : {33, 100, 1000}) {
        std::vector<int> data = MakeData(n, Shape::Random, rng);
        std::vector<int> expected = data;
        std::sort(expected.begin(), expected.end());
        auto less = [](int a, int b) { return a < b; };
        // IntroSort is called directly on raw pointers with a depth budget of 0, 1 or 2, and every
        // budget must still give the std::sort result.
        for (std::ptrdiff_t budget : {0, 1, 2}) {
            std::vector<int> v = data;
            ArrayUtils::Detail::IntroSort(v.data(), v.data() + v.size(), budget, less);
            EXPECT_EQ(v, expected) << "n=" << n << " budget=" << budget;
        }
    }
}

TEST(SortTest, AcceptsQsortStyleComparisons) {
    std::mt19937 rng(7);
    Array<int> array = ArrayOf(MakeData(200, Shape::Random, rng));
    // An int result is read as in qsort, where a negative value means a comes first. b − a is
    // negative when a > b, so larger values go first and the array ends up descending; values
    // below 100000 keep the difference from overflowing.
    ArrayUtils::Sort(array, 0, array.GetCount(), [](const int& a, const int& b) { return b - a; });
    EXPECT_TRUE(std::is_sorted(array.begin(), array.end(), std::greater<>()));
}

TEST(SortTest, InconsistentComparisonsStayInsideTheRange) {
    std::mt19937 rng(3);
    for (int n : {5, 33, 100, 2000}) {
        std::vector<int> data(static_cast<std::size_t>(n));
        std::iota(data.begin(), data.end(), 0);
        std::vector<int> padded = data;
        padded.push_back(-1);
        Array<int> array = ArrayOf(padded);
        // A random answer and an always-true answer break any ordering, so the resulting order is
        // not checked. The sort must still stay inside 0 to n − 1, leaving the -1 past the range
        // last, and must keep every value exactly once.
        ArrayUtils::Sort(array, 0, n, [&rng](const int&, const int&) { return (rng() & 1) != 0; });
        ArrayUtils::Sort(array, 0, n, [](const int&, const int&) { return true; });
        std::vector<int> result = VectorOf(array);
        EXPECT_EQ(result.back(), -1);
        result.pop_back();
        std::sort(result.begin(), result.end());
        EXPECT_EQ(result, data) << "n=" << n; // still a permutation
    }
}

TEST(SortTest, SortIndeciesOrdersIndexesByElement) {
    std::mt19937 rng(11);
    for (int n : {2, 32, 33, 500}) {
        Array<int> array = ArrayOf(MakeData(n + 10, Shape::FewValues, rng));
        Array<std::int32_t> indexes;
        // Start 5 and count n over an array of n + 10 elements give each index from 5 to n + 4
        // exactly once. The indexes are ordered so that their elements never decrease, and
        // FewValues supplies many ties.
        ArrayUtils::SortIndecies(indexes, array, 5, n, Less);
        ASSERT_EQ(indexes.GetCount(), n);
        std::vector<int> seen = VectorOf(indexes);
        for (int i = 1; i < n; ++i)
            EXPECT_LE(array[seen[i - 1]], array[seen[i]]);
        std::sort(seen.begin(), seen.end());
        std::vector<int> expected(static_cast<std::size_t>(n));
        std::iota(expected.begin(), expected.end(), 5);
        EXPECT_EQ(seen, expected);
    }
}

TEST(SortTest, SortingSmartPointersKeepsTheirCounts) {
    std::mt19937 rng(5);
    std::vector<RCPtr<LItem>> items;
    RCPtrArray<LItem> array;
    for (int i = 0; i < 300; ++i) {
        // The vector and the array each hold one reference, so a count other than 2 after sorting
        // means a move or swap gained or lost a reference.
        items.emplace_back(new LItem(static_cast<int>(rng() % 50)));
        array.Append(items.back());
    }
    ArrayUtils::Sort(array, 0, array.GetCount(),
                     [](const RCPtr<LItem>& a, const RCPtr<LItem>& b) { return a->value < b->value; });
    for (int i = 1; i < array.GetCount(); ++i)
        EXPECT_LE(array[i - 1]->value, array[i]->value);
    for (auto& item : items)
        EXPECT_EQ(item->GetRefCount(), 2);
}

} // namespace
