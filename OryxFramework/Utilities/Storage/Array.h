/*
 * IArray declares checked virtual operations and builds unchecked access and iteration on GetData
 * and GetCount. ArrayBuffer owns the elements: it constructs and destroys them in place and shifts
 * or swaps them as raw bytes with memmove and memcpy, which is why elements must be trivially
 * relocatable. ArrayImplT validates indices and ranges, raising OutOfRangeError tagged with
 * Derived::GetClassName and the method name, and then forwards to ArrayBuffer. Array,
 * ConstRCPtrArray and RCPtrArray add only their class names; LRCPtrArray adds shared ownership
 * through LRefCountedObject.
 */
#pragma once
// Arrays of values and of smart pointers behind one interface. Elements live
// contiguously in a BufferT sized exactly to the element count (rounded to
// the growth step), so every change of the count may reallocate.
#include "ObjectBase/RefCountedObject.h"
#include "Utilities/Storage/Buffer.h"
#include "Utilities/Storage/Exception.h"
#include "Utilities/Storage/TriviallyRelocatable.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <utility>

namespace Oryx {

template <class T> class IArray {
public:
    virtual std::int32_t GetCount() const = 0;
    // Checked access; an index outside the array raises an out-of-range error.
    virtual T& GetAt(std::int32_t index) = 0;
    virtual const T& GetAt(std::int32_t index) const = 0;
    // New elements are default-constructed.
    virtual void SetCount(std::int32_t count) = 0;
    // `index` may equal the count (insert at the end).
    virtual void Insert(std::int32_t index, const T& value) = 0;
    virtual void RemoveRange(std::int32_t index, std::int32_t count) = 0;
    // Returns the index of the new element.
    virtual std::int32_t Append(const T& value) = 0;
    virtual void Swap(std::int32_t first, std::int32_t second) = 0;
    // Moves the element at `index` into `item` (dropping what `item` held),
    // closes the gap and returns the new count.
    virtual std::int32_t RemoveItem(std::int32_t index, T& item) = 0;
    // The contiguous storage; null when empty.
    virtual T* GetData() = 0;
    virtual const T* GetData() const = 0;
    virtual ~IArray() = default;

    bool IsEmpty() const { return GetCount() == 0; }
    // Unchecked access.
    T& operator[](std::int32_t index) { return GetData()[index]; }
    const T& operator[](std::int32_t index) const { return GetData()[index]; }
    // When the array is empty, GetData is null, so begin equals end and a range-for runs zero
    // times.
    T* begin() { return GetData(); }
    T* end() { return GetData() + GetCount(); }
    const T* begin() const { return GetData(); }
    const T* end() const { return GetData() + GetCount(); }
};

// Value storage: a BufferT whose granularity and slack are GrowCount and
// SlackCount elements.
template <class T, std::size_t GrowCount = 1, std::size_t SlackCount = 0> class ArrayBuffer {
    static_assert(IsTriviallyRelocatableV<T>, "elements are moved by copying their bytes");
    static_assert(alignof(T) <= 8, "buffers are 8-byte aligned");
    static_assert(GrowCount > 0, "the growth step must be positive");

public:
    using Storage = BufferT<GrowCount * sizeof(T), SlackCount * sizeof(T), 8, T*>;

    ArrayBuffer() noexcept = default;
    // The storage is sized first, then the elements are copy-constructed one at a time. A
    // constructor's throw skips the destructor, so the catch block itself destroys the elements
    // already built and releases the storage before rethrowing.
    ArrayBuffer(const ArrayBuffer& other) {
        const std::int32_t count = other.GetCount();
        ResizeElements(count);
        std::int32_t built = 0;
        try {
            for (; built < count; ++built)
                new (GetData() + built) T(other.GetData()[built]);
        } catch (...) {
            Destroy(0, built);
            m_storage.Allocate(0);
            throw;
        }
    }
    ArrayBuffer(ArrayBuffer&& other) noexcept : m_storage(std::move(other.m_storage)) {}
    ArrayBuffer& operator=(const ArrayBuffer& other) {
        if (this != &other) {
            // The copy is built before anything changes, so a throw leaves this array intact; the
            // old elements die with `copy`.
            ArrayBuffer copy(other);
            m_storage.Swap(copy.m_storage);
        }
        return *this;
    }
    ArrayBuffer& operator=(ArrayBuffer&& other) noexcept {
        if (this != &other) {
            // The old contents end up in `taken` and are destroyed when it leaves scope.
            ArrayBuffer taken(std::move(other));
            m_storage.Swap(taken.m_storage);
        }
        return *this;
    }
    ~ArrayBuffer() { Destroy(0, GetCount()); }

    std::int32_t GetCount() const noexcept {
        // The byte size is always a multiple of sizeof(T), because ResizeElements only ever sets
        // count * sizeof(T).
        return static_cast<std::int32_t>(m_storage.GetSize() / sizeof(T));
    }
    T* GetData() noexcept { return m_storage.GetElements(); }
    const T* GetData() const noexcept { return m_storage.GetElements(); }
    T& operator[](std::int32_t index) noexcept { return GetData()[index]; }
    const T& operator[](std::int32_t index) const noexcept { return GetData()[index]; }
    const Storage& GetStorage() const noexcept { return m_storage; }

    // Shrinking destroys the tail before resizing. Growing resizes first, then default-constructs;
    // if a constructor throws, the new elements built so far are destroyed and the count returns
    // to `old`.
    void SetCount(std::int32_t count) {
        const std::int32_t old = GetCount();
        if (count < old) {
            Destroy(count, old);
            ResizeElements(count);
        } else if (count > old) {
            ResizeElements(count);
            std::int32_t built = old;
            try {
                for (; built < count; ++built)
                    new (GetData() + built) T();
            } catch (...) {
                Destroy(old, built);
                ResizeElements(old);
                throw;
            }
        }
    }

    // Takes the value by value so that inserting an element of this array
    // is safe while the storage moves.
    void Insert(std::int32_t index, T value) {
        // No bounds check is made here; ArrayImplT::Insert checks first.
        const std::int32_t count = GetCount();
        ResizeElements(count + 1);
        T* data = GetData();
        // The ranges overlap, hence memmove. With a count of 3 and index 1, two elements move from
        // slot 1 to slot 2, and slot 1 is then constructed over its stale bytes without being
        // destroyed.
        std::memmove(static_cast<void*>(data + index + 1), static_cast<const void*>(data + index),
                     static_cast<std::size_t>(count - index) * sizeof(T));
        new (data + index) T(std::move(value));
    }

    std::int32_t Append(T value) {
        const std::int32_t index = GetCount();
        ResizeElements(index + 1);
        // The rvalue overload in ArrayImplT lets a temporary reach this parameter without a copy.
        new (GetData() + index) T(std::move(value));
        return index;
    }

    void RemoveRange(std::int32_t index, std::int32_t count) {
        if (count <= 0)
            return;
        const std::int32_t total = GetCount();
        // The removed elements are destroyed before the tail bytes slide over them. With a total
        // of 5, index 1 and a count of 2, elements 3 and 4 move to 1 and 2, and the size becomes
        // 3.
        Destroy(index, index + count);
        T* data = GetData();
        std::memmove(static_cast<void*>(data + index), static_cast<const void*>(data + index + count),
                     static_cast<std::size_t>(total - index - count) * sizeof(T));
        ResizeElements(total - count);
    }

    void Swap(std::int32_t first, std::int32_t second) noexcept {
        if (first == second)
            return;
        // Byte swap: valid for trivially relocatable elements and touches no
        // reference counts.
        alignas(T) unsigned char temp[sizeof(T)];
        T* data = GetData();
        std::memcpy(temp, static_cast<const void*>(data + first), sizeof(T));
        std::memcpy(static_cast<void*>(data + first), static_cast<const void*>(data + second), sizeof(T));
        std::memcpy(static_cast<void*>(data + second), temp, sizeof(T));
    }

    void Clear() {
        Destroy(0, GetCount());
        m_storage.Allocate(0);
    }

private:
    void ResizeElements(std::int32_t count) {
        // A negative count is reported as an allocation failure instead of being cast to a huge
        // size_t.
        if (count < 0)
            RaiseBadAlloc();
        m_storage.Resize(static_cast<std::size_t>(count) * sizeof(T));
    }
    void Destroy(std::int32_t from, std::int32_t to) noexcept {
        // Trivially destructible types skip the loop entirely.
        if constexpr (!std::is_trivially_destructible_v<T>) {
            T* data = GetData();
            for (std::int32_t i = from; i < to; ++i)
                data[i].~T();
        }
    }

    Storage m_storage;
};

// IArray over an ArrayBuffer; Derived supplies the class name for error texts.
template <class T, class Derived, std::size_t GrowCount, std::size_t SlackCount>
class ArrayImplT : public IArray<T> {
public:
    using Items = ArrayBuffer<T, GrowCount, SlackCount>;

    std::int32_t GetCount() const override { return m_items.GetCount(); }
    T& GetAt(std::int32_t index) override {
        CheckIndex(index, "GetAt");
        return m_items[index];
    }
    const T& GetAt(std::int32_t index) const override {
        CheckIndex(index, "GetAt");
        return m_items[index];
    }
    void SetCount(std::int32_t count) override {
        if (count < 0)
            RaiseOutOfRange("SetCount");
        m_items.SetCount(count);
    }
    void Insert(std::int32_t index, const T& value) override {
        if (index < 0 || index > m_items.GetCount())
            RaiseOutOfRange("Insert");
        m_items.Insert(index, value);
    }
    void RemoveRange(std::int32_t index, std::int32_t count) override {
        // The sum is formed in 64 bits, so an index and a count near the int32 limit cannot wrap
        // past the check.
        const std::int64_t end = static_cast<std::int64_t>(index) + count;
        if (index < 0 || count < 0 || end > m_items.GetCount())
            RaiseOutOfRange("RemoveRange");
        m_items.RemoveRange(index, count);
    }
    std::int32_t Append(const T& value) override { return m_items.Append(value); }
    std::int32_t Append(T&& value) { return m_items.Append(std::move(value)); }
    void Swap(std::int32_t first, std::int32_t second) override {
        CheckIndex(first, "Swap");
        CheckIndex(second, "Swap");
        m_items.Swap(first, second);
    }
    std::int32_t RemoveItem(std::int32_t index, T& item) override {
        CheckIndex(index, "RemoveItem");
        // The element is moved out before RemoveRange destroys the moved-from remains; move
        // assignment drops what `item` held.
        item = std::move(m_items[index]);
        m_items.RemoveRange(index, 1);
        return m_items.GetCount();
    }
    T* GetData() override { return m_items.GetData(); }
    const T* GetData() const override { return m_items.GetData(); }

    void Clear() { m_items.Clear(); }
    // Index of the first element equal to `value`, or -1.
    template <class U> std::int32_t IndexOf(const U& value) const {
        for (std::int32_t i = 0, n = m_items.GetCount(); i < n; ++i) {
            // The comparison uses whatever operator== accepts a T and a U.
            if (m_items[i] == value)
                return i;
        }
        return -1;
    }
    // Allocated bytes of the storage.
    std::size_t GetCapacity() const noexcept { return m_items.GetStorage().GetCapacity(); }

protected:
    // The special members are protected, so only the named array classes create or copy
    // ArrayImplT; deletion through IArray uses its public virtual destructor.
    ArrayImplT() = default;
    ArrayImplT(const ArrayImplT&) = default;
    ArrayImplT(ArrayImplT&&) noexcept = default;
    ArrayImplT& operator=(const ArrayImplT&) = default;
    ArrayImplT& operator=(ArrayImplT&&) noexcept = default;
    ~ArrayImplT() override = default;

private:
    void CheckIndex(std::int32_t index, const char* method) const {
        // The unsigned cast turns a negative index into a huge value (-1 becomes 4294967295), so
        // one comparison rejects both ends.
        if (static_cast<std::uint32_t>(index) >= static_cast<std::uint32_t>(m_items.GetCount()))
            RaiseOutOfRange(method);
    }
    [[noreturn]] static void RaiseOutOfRange(const char* method) {
        // The error text is Derived::GetClassName() followed by "::" and the method, for example
        // "...::GetAt".
        ORYX_RAISE(OutOfRangeError, "", Derived::GetClassName() + "::" + method);
    }

    Items m_items;
};

// Array of values.
template <class T> class Array : public ArrayImplT<T, Array<T>, 1, 0> {
public:
    static std::string GetClassName() { return "Oryx::Array<" + TypeDisplayName<T>() + ">"; }
};

// Array of ConstRCPtr<T>, one reference per element.
template <class T, std::size_t GrowCount = 1, std::size_t SlackCount = 0>
class ConstRCPtrArray
    : public ArrayImplT<ConstRCPtr<T>, ConstRCPtrArray<T, GrowCount, SlackCount>, GrowCount, SlackCount> {
public:
    static std::string GetClassName() {
        // The growth and slack counts are part of the name, so RCPtrArray<T,4,2> ends in ",4,2>".
        return "Oryx::ConstRCPtrArray<" + TypeDisplayName<T>() + "," + std::to_string(GrowCount) + "," +
               std::to_string(SlackCount) + ">";
    }
};

// Array of RCPtr<T>, one reference per element.
template <class T, std::size_t GrowCount = 1, std::size_t SlackCount = 0>
class RCPtrArray : public ArrayImplT<RCPtr<T>, RCPtrArray<T, GrowCount, SlackCount>, GrowCount, SlackCount> {
public:
    static std::string GetClassName() {
        return "Oryx::RCPtrArray<" + TypeDisplayName<T>() + "," + std::to_string(GrowCount) + "," +
               std::to_string(SlackCount) + ">";
    }
};

// A reference-counted RCPtrArray, for lists shared between owners.
template <class T, std::size_t GrowCount = 1, std::size_t SlackCount = 0>
class LRCPtrArray : public RCPtrArray<T, GrowCount, SlackCount>, public virtual LRefCountedObject {};

} // namespace Oryx
