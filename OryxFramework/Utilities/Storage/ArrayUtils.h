#pragma once
// In-place sorting of array ranges: an unstable introspective sort.
//
// The comparison is called with two elements and either returns bool (true
// when the first goes before the second) or an integer (negative when the
// first goes before the second, as qsort comparisons do). A comparison that
// is not a strict weak ordering gives an unspecified order but never makes
// the sort leave the range.
#include "Utilities/Storage/Array.h"
#include "Utilities/Storage/Exception.h"

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

namespace Oryx::ArrayUtils {

namespace Detail {

// Ranges of at most this many elements are finished by insertion sort.
inline constexpr std::ptrdiff_t InsertionSortLimit = 32;

template <class Compare> struct Less {
    Compare& compare;
    template <class A, class B> bool operator()(const A& a, const B& b) const {
        using R = std::invoke_result_t<Compare&, const A&, const B&>;
        if constexpr (std::is_same_v<std::remove_cvref_t<R>, bool>)
            return compare(a, b);
        else
            return compare(a, b) < 0;
    }
};

template <class T, class L> void InsertionSort(T* first, T* last, L& less) {
    for (T* i = first + 1; i < last; ++i) {
        if (!less(*i, *(i - 1)))
            continue;
        T value = std::move(*i);
        T* j = i;
        do {
            *j = std::move(*(j - 1));
            --j;
        } while (j > first && less(value, *(j - 1)));
        *j = std::move(value);
    }
}

template <class T, class L> void SiftDown(T* heap, std::ptrdiff_t hole, std::ptrdiff_t count, L& less) {
    T value = std::move(heap[hole]);
    for (std::ptrdiff_t child = 2 * hole + 1; child < count; child = 2 * hole + 1) {
        if (child + 1 < count && less(heap[child], heap[child + 1]))
            ++child;
        if (!less(value, heap[child]))
            break;
        heap[hole] = std::move(heap[child]);
        hole = child;
    }
    heap[hole] = std::move(value);
}

template <class T, class L> void HeapSort(T* first, T* last, L& less) {
    const std::ptrdiff_t count = last - first;
    for (std::ptrdiff_t i = count / 2 - 1; i >= 0; --i)
        SiftDown(first, i, count, less);
    for (std::ptrdiff_t end = count - 1; end > 0; --end) {
        std::swap(first[0], first[end]);
        SiftDown(first, 0, end, less);
    }
}

// Orders *a, *b, *c so that *b is their median.
template <class T, class L> void Median3(T* a, T* b, T* c, L& less) {
    if (less(*b, *a))
        std::swap(*a, *b);
    if (less(*c, *b)) {
        std::swap(*b, *c);
        if (less(*b, *a))
            std::swap(*a, *b);
    }
}

// Partitions [first, last) around a median-of-three (ninther for large
// ranges) pivot and returns the pivot's final position: everything before it
// is not greater, everything after it not less.
template <class T, class L> T* Partition(T* first, T* last, L& less) {
    const std::ptrdiff_t count = last - first;
    T* mid = first + count / 2;
    if (count > 40) {
        const std::ptrdiff_t step = count / 8;
        Median3(first, first + step, first + 2 * step, less);
        Median3(mid - step, mid, mid + step, less);
        Median3(last - 1 - 2 * step, last - 1 - step, last - 1, less);
        Median3(first + step, mid, last - 1 - step, less);
    } else {
        Median3(first, mid, last - 1, less);
    }
    std::swap(*first, *mid);

    // Both scans stop on elements equal to the pivot, which keeps runs of
    // equal elements balanced; the bounds keep a bad comparison in range.
    T* lo = first + 1;
    T* hi = last - 1;
    for (;;) {
        while (lo <= hi && less(*lo, *first))
            ++lo;
        while (lo <= hi && less(*first, *hi))
            --hi;
        if (lo >= hi)
            break;
        std::swap(*lo, *hi);
        ++lo;
        --hi;
    }
    std::swap(*first, *hi);
    return hi;
}

// Quick-sort partitioning while more than InsertionSortLimit elements
// remain; heap sort once the depth budget `ideal` is used up (it starts at
// the element count and shrinks to three quarters at each level).
template <class T, class L> void IntroSort(T* first, T* last, std::ptrdiff_t ideal, L& less) {
    for (;;) {
        const std::ptrdiff_t count = last - first;
        if (count <= InsertionSortLimit) {
            if (count > 1)
                InsertionSort(first, last, less);
            return;
        }
        if (ideal <= 0) {
            HeapSort(first, last, less);
            return;
        }
        T* pivot = Partition(first, last, less);
        ideal = (ideal >> 1) + (ideal >> 2);
        // Recurse into the smaller side, loop on the larger one.
        if (pivot - first < last - (pivot + 1)) {
            IntroSort(first, pivot, ideal, less);
            first = pivot + 1;
        } else {
            IntroSort(pivot + 1, last, ideal, less);
            last = pivot;
        }
    }
}

inline bool RangeExceeds(std::int32_t first, std::int32_t count, std::int32_t available) {
    return first < 0 || count < 0 || static_cast<std::int64_t>(first) + count > available;
}

} // namespace Detail

// Sorts `count` elements from `first`. Fewer than two elements return at
// once; otherwise a range outside the array raises an out-of-range error.
template <class T, class Compare>
void Sort(IArray<T>& array, std::int32_t first, std::int32_t count, Compare compare) {
    if (count < 2)
        return;
    if (Detail::RangeExceeds(first, count, array.GetCount()))
        ORYX_RAISE(OutOfRangeError, "", "Oryx::ArrayUtils::Sort");
    T* data = array.GetData() + first;
    Detail::Less<Compare> less{compare};
    Detail::IntroSort(data, data + count, count, less);
}

// Sets `indexes` to first, first + 1, ... (count entries) and sorts them by
// the elements of `array` they designate. The range is checked first, so a
// range outside the array raises even for a count of 0 or 1.
template <class T, class Compare>
void SortIndecies(IArray<std::int32_t>& indexes, const IArray<T>& array, std::int32_t first,
                  std::int32_t count, Compare compare) {
    if (Detail::RangeExceeds(first, count, array.GetCount()))
        ORYX_RAISE(OutOfRangeError, "", "Oryx::ArrayUtils::SortIndecies");
    indexes.SetCount(count);
    std::int32_t* order = indexes.GetData();
    for (std::int32_t i = 0; i < count; ++i)
        order[i] = first + i;
    if (count < 2)
        return;
    const T* elements = array.GetData();
    auto byElement = [&compare, elements](std::int32_t a, std::int32_t b) {
        return Detail::Less<Compare>{compare}(elements[a], elements[b]);
    };
    Detail::IntroSort(order, order + count, count, byElement);
}

} // namespace Oryx::ArrayUtils
