#pragma once
// A fixed-capacity cache of reference-counted values with age-based
// replacement: each lookup stamps its entry with the next value of the
// cache's counter and counts the use. When the cache is full the entry with
// the greatest age (oldest stamp) goes first, ties broken by the smaller use
// count; free entries are always taken first. Purge frees every entry last
// used before a stamp.
//
// Threads: no lock; the owner's thread only.
#include "ObjectBase/RefCountedObject.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <unordered_map>

namespace Oryx {

template <class K, class V, std::size_t Capacity, class Hash = std::hash<K>> class PurgableObjectCache {
public:
    PurgableObjectCache() { m_index.reserve(Capacity); }

    // The value under `key`, marked used; null when missing.
    V* Lookup(const K& key) {
        const auto found = m_index.find(key);
        if (found == m_index.end())
            return nullptr;
        Entry& entry = m_entries[found->second];
        ++entry.useCount;
        entry.stamp = ++m_stamp;
        return entry.value.Get();
    }

    // Stores `value` under `key` (replacing a value stored there), taking a
    // free entry or the oldest one.
    void Insert(const K& key, RCPtr<V> value) {
        std::size_t slot;
        const auto found = m_index.find(key);
        if (found != m_index.end()) {
            slot = found->second;
        } else {
            slot = ChooseSlot();
            Entry& victim = m_entries[slot];
            if (victim.used)
                m_index.erase(victim.key);
            m_index.emplace(key, slot);
        }
        Entry& entry = m_entries[slot];
        entry.key = key;
        entry.value = std::move(value);
        entry.used = true;
        entry.useCount = 1;
        entry.stamp = ++m_stamp;
    }

    // Frees every entry last used before `stamp`.
    void Purge(std::uint64_t stamp) {
        for (Entry& entry : m_entries) {
            if (entry.used && entry.stamp < stamp)
                Free(entry);
        }
    }
    void Clear() {
        for (Entry& entry : m_entries) {
            if (entry.used)
                Free(entry);
        }
    }

    // The stamp the next use will exceed.
    std::uint64_t GetStamp() const noexcept { return m_stamp; }
    std::size_t GetCount() const noexcept { return m_index.size(); }
    bool Contains(const K& key) const { return m_index.count(key) != 0; }
    static constexpr std::size_t GetCapacity() noexcept { return Capacity; }

private:
    struct Entry {
        K key{};
        RCPtr<V> value;
        bool used = false;
        std::uint32_t useCount = 0;
        std::uint64_t stamp = 0;
    };

    std::size_t ChooseSlot() const {
        std::size_t victim = 0;
        for (std::size_t i = 0; i < Capacity; ++i) {
            const Entry& entry = m_entries[i];
            if (!entry.used)
                return i;
            const Entry& best = m_entries[victim];
            // Oldest stamp = greatest age; equal ages: fewer uses.
            if (entry.stamp < best.stamp || (entry.stamp == best.stamp && entry.useCount < best.useCount))
                victim = i;
        }
        return victim;
    }

    void Free(Entry& entry) {
        m_index.erase(entry.key);
        entry.value = nullptr;
        entry.used = false;
        entry.useCount = 0;
        entry.stamp = 0;
    }

    std::array<Entry, Capacity> m_entries;
    std::unordered_map<K, std::size_t, Hash> m_index;
    std::uint64_t m_stamp = 0;
};

} // namespace Oryx
