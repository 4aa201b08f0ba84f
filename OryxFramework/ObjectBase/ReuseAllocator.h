#pragma once
// A per-class allocator that recycles the blocks of one class: freed blocks
// go onto a stack of free indexes and are handed out again, so frequent
// parameter objects cost no heap traffic once warm. Blocks return to the heap
// only at process exit. Not synchronised: the classes that use it are created
// and released on the GUI thread.
#include "Utilities/Storage/Array.h"
#include "Utilities/Storage/Exception.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace Oryx {

// GrowCount: growth step, in entries, of the block list and the free stack
// (each with a shrink slack of 1600 entries).
template <class T, std::size_t GrowCount = 4> class ReuseAllocator {
public:
    // Each block starts with a header holding its own index, padded so that
    // the object after it is aligned for T.
    static constexpr std::size_t HeaderSize = std::max<std::size_t>(sizeof(std::int32_t), alignof(T));
    static_assert(alignof(T) <= alignof(std::max_align_t), "blocks come from the C heap");

    // The allocator of T. It is never destroyed, so objects released during
    // process exit can still be freed; the free blocks go back to the heap at
    // exit.
    static ReuseAllocator& Instance() {
        static ReuseAllocator* const instance = new ReuseAllocator;
        static const ExitRelease exitRelease{instance};
        return *instance;
    }

    // Storage for one T; any other size (a derived class without an allocator
    // of its own) is served by the general heap.
    void* Allocate(std::size_t size) {
        if (size != sizeof(T))
            return HeapAllocate(size);
        const std::int32_t freeCount = m_free.GetCount();
        if (freeCount > 0) {
            const std::int32_t index = m_free[freeCount - 1];
            m_free.SetCount(freeCount - 1);
            return static_cast<unsigned char*>(m_blocks[index]) + HeaderSize;
        }
        const std::int32_t index = m_blocks.GetCount();
        void* block = std::malloc(HeaderSize + sizeof(T));
        if (block == nullptr)
            RaiseBadAlloc();
        try {
            m_blocks.Append(block);
            // Reserve room to take every block back (the shrink slack keeps
            // it), so that Free never has to grow the stack.
            m_free.SetCount(m_blocks.GetCount());
            m_free.SetCount(freeCount);
        } catch (...) {
            if (m_blocks.GetCount() > index)
                m_blocks.SetCount(index);
            std::free(block);
            throw;
        }
        *static_cast<std::int32_t*>(block) = index;
        return static_cast<unsigned char*>(block) + HeaderSize;
    }

    // Takes back what Allocate handed out for an object of `size` bytes.
    void Free(void* object, std::size_t size) noexcept {
        if (object == nullptr)
            return;
        if (size != sizeof(T)) {
            ::operator delete(object);
            return;
        }
        void* block = static_cast<unsigned char*>(object) - HeaderSize;
        const std::int32_t index = *static_cast<const std::int32_t*>(block);
        if (m_exited) {
            m_blocks[index] = nullptr;
            std::free(block);
            return;
        }
        // Allocate keeps room on the free stack for every block, so this
        // does not allocate; should it fail all the same, the block simply
        // stays out of circulation.
        try {
            m_free.Append(index);
        } catch (...) {
        }
    }

    std::int32_t GetBlockCount() const noexcept { return m_blocks.GetCount(); }
    std::int32_t GetFreeCount() const noexcept { return m_free.GetCount(); }

private:
    ReuseAllocator() = default;
    ReuseAllocator(const ReuseAllocator&) = delete;
    ReuseAllocator& operator=(const ReuseAllocator&) = delete;

    static void* HeapAllocate(std::size_t size) { return ::operator new(size); }

    // Returns the free blocks to the heap at exit; blocks still in use are
    // freed one by one when their objects go.
    void ReleaseFreeBlocks() noexcept {
        for (std::int32_t i = 0, n = m_free.GetCount(); i < n; ++i) {
            const std::int32_t index = m_free[i];
            std::free(m_blocks[index]);
            m_blocks[index] = nullptr;
        }
        m_free.Clear();
        m_exited = true;
    }

    struct ExitRelease {
        ReuseAllocator* allocator;
        ~ExitRelease() { allocator->ReleaseFreeBlocks(); }
    };

    ArrayBuffer<void*, GrowCount, 1600> m_blocks;
    ArrayBuffer<std::int32_t, GrowCount, 1600> m_free;
    bool m_exited = false;
};

} // namespace Oryx

// Class-specific operator new and delete through the class's ReuseAllocator.
#define ORYX_REUSE_ALLOCATED(Class)                                                                           \
    static void* operator new(std::size_t size) { return ::Oryx::ReuseAllocator<Class, 4>::Instance().Allocate(size); } \
    static void operator delete(void* object, std::size_t size) noexcept {                                    \
        ::Oryx::ReuseAllocator<Class, 4>::Instance().Free(object, size);                                      \
    }
