#pragma once
// Raw byte buffers with a growth policy fixed per instantiation, and their
// reference-counted form that strings and values share.
#include "ObjectBase/RefCountedObject.h"
#include "Utilities/Storage/Allocator.h"
#include "Utilities/Storage/Exception.h"
#include "Utilities/Storage/Result.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

namespace Oryx {

// Slot order: GetSize, Allocate, Resize, FillBytes, FillWords, GetCapacity,
// GetData (then the destructor).
class IBuffer {
public:
    // Used size in bytes.
    virtual std::size_t GetSize() const = 0;
    // Discards the contents and provides at least `size` bytes.
    virtual void Allocate(std::size_t size) = 0;
    // Changes the used size keeping the contents.
    virtual void Resize(std::size_t size) = 0;
    // Offsets are in bytes; a negative count means up to the end of the used
    // size. A range beyond the used size gives E_INVALIDARG.
    virtual ORYXRESULT FillBytes(std::uint8_t value, std::size_t offset, std::ptrdiff_t count) = 0;
    // `count` is in 16-bit words.
    virtual ORYXRESULT FillWords(std::uint16_t value, std::size_t offset, std::ptrdiff_t count) = 0;
    // Allocated bytes.
    virtual std::size_t GetCapacity() const = 0;
    // First byte, null when nothing is allocated.
    virtual std::uint8_t* GetData() const = 0;
    virtual ~IBuffer() = default;
};

using AllocatorGetter = IAllocator* (*)();

// G: granularity (capacities are multiples of G bytes); S: shrink slack in
// bytes; A: alignment of the data; T: element pointer type of GetElements.
// Allocation failure raises ExceptionNoMsg<std::bad_alloc> and leaves the
// buffer unchanged; shrinking never fails.
template <std::size_t G, std::size_t S, std::size_t A, class T,
          AllocatorGetter GetAllocator = &GetSystemAllocator>
class BufferT final : public IBuffer {
    static_assert(G > 0, "granularity must be positive");
    static_assert(A > 0 && (A & (A - 1)) == 0 && A <= alignof(std::max_align_t),
                  "the allocator's blocks must satisfy the alignment");
    static_assert(std::is_pointer_v<T>, "T is the element pointer type");

public:
    static constexpr std::size_t Granularity = G;
    static constexpr std::size_t ShrinkSlack = S;

    BufferT() noexcept = default;
    // Byte copy of the used size into a block of exactly that size (rounded to G).
    BufferT(const BufferT& other) {
        if (other.m_size == 0)
            return;
        Allocate(other.m_size);
        std::memcpy(m_data, other.m_data, other.m_size);
    }
    BufferT(BufferT&& other) noexcept
        : m_data(std::exchange(other.m_data, nullptr)), m_size(std::exchange(other.m_size, 0)),
          m_capacity(std::exchange(other.m_capacity, 0)), m_block(std::exchange(other.m_block, nullptr)) {}
    BufferT& operator=(const BufferT& other) {
        if (this != &other) {
            BufferT copy(other);
            Swap(copy);
        }
        return *this;
    }
    BufferT& operator=(BufferT&& other) noexcept {
        if (this != &other) {
            BufferT taken(std::move(other));
            Swap(taken);
        }
        return *this;
    }
    ~BufferT() override { FreeBlock(); }

    std::size_t GetSize() const override { return m_size; }

    void Allocate(std::size_t size) override {
        if (size == 0) {
            FreeBlock();
            return;
        }
        const std::size_t capacity = RoundUp(size);
        if (capacity != m_capacity || m_block == nullptr) {
            void* block = GetAllocator()->Allocate(capacity);
            if (block == nullptr)
                RaiseBadAlloc();
            GetAllocator()->Free(m_block);
            SetBlock(block, capacity);
        }
        m_size = size;
    }

    void Resize(std::size_t size) override {
        if (m_block == nullptr) {
            Allocate(size);
            return;
        }
        // Grow to fit, shrink only when the unused part exceeds the slack.
        if (size > m_capacity || m_capacity - size > std::max<std::size_t>(S, G - 1)) {
            const std::size_t capacity = RoundUp(size);
            if (capacity == 0) {
                FreeBlock();
                return;
            }
            void* block = GetAllocator()->Reallocate(m_block, capacity);
            if (block != nullptr)
                SetBlock(block, capacity);
            else if (size > m_capacity)
                RaiseBadAlloc();
            // A failed shrink keeps the larger block.
        }
        m_size = size;
    }

    ORYXRESULT FillBytes(std::uint8_t value, std::size_t offset, std::ptrdiff_t count) override {
        if (offset > m_size)
            return E_INVALIDARG;
        const std::size_t available = m_size - offset;
        const std::size_t bytes = count < 0 ? available : static_cast<std::size_t>(count);
        if (bytes > available)
            return E_INVALIDARG;
        if (bytes != 0)
            std::memset(m_data + offset, value, bytes);
        return S_OK;
    }

    ORYXRESULT FillWords(std::uint16_t value, std::size_t offset, std::ptrdiff_t count) override {
        if (offset > m_size)
            return E_INVALIDARG;
        const std::size_t available = (m_size - offset) / sizeof(std::uint16_t);
        const std::size_t words = count < 0 ? available : static_cast<std::size_t>(count);
        if (words > available)
            return E_INVALIDARG;
        std::uint8_t* p = m_data + offset;
        for (std::size_t i = 0; i < words; ++i, p += sizeof value)
            std::memcpy(p, &value, sizeof value);
        return S_OK;
    }

    std::size_t GetCapacity() const override { return m_capacity; }
    std::uint8_t* GetData() const override { return m_data; }

    T GetElements() const noexcept { return reinterpret_cast<T>(m_data); }

    void Swap(BufferT& other) noexcept {
        std::swap(m_data, other.m_data);
        std::swap(m_size, other.m_size);
        std::swap(m_capacity, other.m_capacity);
        std::swap(m_block, other.m_block);
    }

    // `size` rounded up to a multiple of G; raises when that overflows.
    static std::size_t RoundUp(std::size_t size) {
        if (size > SIZE_MAX - (G - 1))
            RaiseBadAlloc();
        return (size + G - 1) / G * G;
    }

private:
    void SetBlock(void* block, std::size_t capacity) noexcept {
        m_block = block;
        m_data = static_cast<std::uint8_t*>(block);
        m_capacity = capacity;
    }
    void FreeBlock() noexcept {
        if (m_block != nullptr)
            GetAllocator()->Free(m_block);
        m_data = nullptr;
        m_size = 0;
        m_capacity = 0;
        m_block = nullptr;
    }

    std::uint8_t* m_data = nullptr;
    std::size_t m_size = 0;
    std::size_t m_capacity = 0;
    void* m_block = nullptr;
};

// The reference-counted buffer interface.
class LIBuffer : public IBuffer, public virtual LRefCountedObject {
public:
    ~LIBuffer() override = default;
};

template <std::size_t G, std::size_t S, std::size_t A, class T,
          AllocatorGetter GetAllocator = &GetSystemAllocator>
class LBufferT final : public LIBuffer {
public:
    using Storage = BufferT<G, S, A, T, GetAllocator>;

    LBufferT() = default;
    explicit LBufferT(std::size_t size) { m_buffer.Allocate(size); }

    std::size_t GetSize() const override { return m_buffer.GetSize(); }
    void Allocate(std::size_t size) override { m_buffer.Allocate(size); }
    void Resize(std::size_t size) override { m_buffer.Resize(size); }
    ORYXRESULT FillBytes(std::uint8_t value, std::size_t offset, std::ptrdiff_t count) override {
        return m_buffer.FillBytes(value, offset, count);
    }
    ORYXRESULT FillWords(std::uint16_t value, std::size_t offset, std::ptrdiff_t count) override {
        return m_buffer.FillWords(value, offset, count);
    }
    std::size_t GetCapacity() const override { return m_buffer.GetCapacity(); }
    std::uint8_t* GetData() const override { return m_buffer.GetData(); }

    T GetElements() const noexcept { return m_buffer.GetElements(); }

    // A new, shareable buffer holding a byte copy of the used size.
    ConstRCPtr<LRefCountedObject> CreateCopy() const override {
        return ConstRCPtr<LRefCountedObject>(new LBufferT(*this));
    }

private:
    // Copies are made only through CreateCopy; the copy starts unowned.
    LBufferT(const LBufferT& other) : LRefCountedObject(other), LIBuffer(other), m_buffer(other.m_buffer) {}

    Storage m_buffer;
};

// The instantiations in use. Pointer-element buffers are sized in elements,
// so their byte constants scale with the pointer size (the values in the
// comments are those of 32-bit builds).
template <class C> using LStringBufferT = LBufferT<1, 128, 8, C*>; // string buffers: 1 / 128
using LStringBuffer = LStringBufferT<char16_t>;
using LNarrowStringBuffer = LStringBufferT<char>;
using ByteBuffer = BufferT<1, 0, 8, std::uint8_t*>; // plain bytes: 1 / 0
using LByteBuffer = LBufferT<1, 0, 8, std::uint8_t*>;
using PointerArrayBuffer = BufferT<4, 0, 8, void**>; // pointer, int32 and float arrays: 4 / 0
using Int32ArrayBuffer = BufferT<4, 0, 8, std::int32_t*>;
using FloatArrayBuffer = BufferT<4, 0, 8, float*>;
using DoubleArrayBuffer = BufferT<8, 0, 8, double*>;               // doubles: 8 / 0
template <class R> using RectArrayBufferT = BufferT<16, 0, 8, R*>; // rectangles: 16 / 0
// Block lists of the reuse allocators: 4 and 1600 pointers (16 / 6400).
using BlockListBuffer = BufferT<4 * sizeof(void*), 1600 * sizeof(void*), 8, void**>;
// The notification ring: 256 and 256 pointers (1024 / 1024).
using NotificationRingBuffer = BufferT<256 * sizeof(void*), 256 * sizeof(void*), 8, void**>;

} // namespace Oryx
