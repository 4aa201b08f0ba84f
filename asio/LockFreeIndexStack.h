#pragma once
// A lock-free LIFO list of entries of a fixed pool, named by their index.
// Several lists may share one pool's link array, as long as each entry is in
// at most one list at a time. The head is an index with a change counter in
// one 64-bit word, so a pop that raced with pops and pushes of the same entry
// (the ABA case) fails its exchange and tries again.
#include <atomic>
#include <cstdint>

class LockFreeIndexStack {
public:
    static constexpr std::uint32_t kNone = 0xFFFFFFFFu;

    // links: one next-index per entry of the pool, kept by the caller.
    explicit LockFreeIndexStack(std::atomic<std::uint32_t>* links) noexcept : m_links(links) {}
    LockFreeIndexStack(const LockFreeIndexStack&) = delete;
    LockFreeIndexStack& operator=(const LockFreeIndexStack&) = delete;

    void Push(std::uint32_t index) noexcept {
        std::uint64_t head = m_head.load(std::memory_order_relaxed);
        for (;;) {
            m_links[index].store(IndexOf(head), std::memory_order_relaxed);
            const std::uint64_t next = Make(index, TagOf(head) + 1);
            if (m_head.compare_exchange_weak(head, next, std::memory_order_release, std::memory_order_relaxed))
                return;
        }
    }

    // The most recently pushed entry, or kNone when the list is empty.
    std::uint32_t Pop() noexcept {
        std::uint64_t head = m_head.load(std::memory_order_acquire);
        for (;;) {
            const std::uint32_t index = IndexOf(head);
            if (index == kNone)
                return kNone;
            const std::uint32_t below = m_links[index].load(std::memory_order_relaxed);
            const std::uint64_t next = Make(below, TagOf(head) + 1);
            if (m_head.compare_exchange_weak(head, next, std::memory_order_acquire, std::memory_order_acquire))
                return index;
        }
    }

    bool IsEmpty() const noexcept { return IndexOf(m_head.load(std::memory_order_acquire)) == kNone; }

    // Forgets every entry; not to be called while others push or pop.
    void Clear() noexcept { m_head.store(Make(kNone, 0), std::memory_order_relaxed); }

private:
    static constexpr std::uint64_t Make(std::uint32_t index, std::uint32_t tag) noexcept {
        return static_cast<std::uint64_t>(tag) << 32 | index;
    }
    static constexpr std::uint32_t IndexOf(std::uint64_t head) noexcept { return static_cast<std::uint32_t>(head); }
    static constexpr std::uint32_t TagOf(std::uint64_t head) noexcept { return static_cast<std::uint32_t>(head >> 32); }

    std::atomic<std::uint32_t>* m_links;
    alignas(8) std::atomic<std::uint64_t> m_head{Make(kNone, 0)};
    static_assert(std::atomic<std::uint64_t>::is_always_lock_free, "the list head must be lock-free");
};
