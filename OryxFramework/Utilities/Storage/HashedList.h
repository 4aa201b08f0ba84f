#pragma once
// A hashed list for caches: 2^B buckets of key/value pairs, the bucket of a
// key being B bits of the key value.
#include "Utilities/Storage/Array.h"
#include "Utilities/Storage/ValuePair.h"

#include <cstdint>
#include <functional>
#include <type_traits>

namespace Oryx {

// Bits S to S + B - 1 of an integral, enumeration or pointer key.
template <unsigned B, unsigned S, class K> struct GetBits {
    static_assert(B > 0 && B < 32 && S < 64, "bit range out of the key");

    std::uint32_t operator()(const K& key) const noexcept {
        return static_cast<std::uint32_t>((KeyValue(key) >> S) & ((std::uint64_t{1} << B) - 1));
    }

private:
    static std::uint64_t KeyValue(const K& key) noexcept {
        if constexpr (std::is_pointer_v<K>)
            return reinterpret_cast<std::uintptr_t>(key);
        else if constexpr (std::is_enum_v<K>)
            return static_cast<std::uint64_t>(
                static_cast<std::make_unsigned_t<std::underlying_type_t<K>>>(key));
        else
            return static_cast<std::uint64_t>(static_cast<std::make_unsigned_t<K>>(key));
    }
};

// V: the stored value; K: its key; GetKey: callable (function, member
// function or data member pointer) giving the key of a value; B: bucket
// bits; Bits: the bucket of a key.
template <class V, class K, auto GetKey, unsigned B = 8, class Bits = GetBits<B, 0, K>> class HashedList {
public:
    static constexpr std::uint32_t BucketCount = std::uint32_t{1} << B;
    using Entry = Pair<K, V>;
    using Bucket = ArrayBuffer<Entry>;

    std::int32_t GetCount() const noexcept { return m_count; }

    void Clear() {
        for (Bucket& bucket : m_buckets)
            bucket.Clear();
        m_count = 0;
    }

    // Replaces the value of an existing key (false) or adds the entry (true).
    bool AddOrReplace(const V& value) {
        K key = std::invoke(GetKey, value);
        Bucket& bucket = BucketOf(key);
        const std::int32_t index = IndexIn(bucket, key);
        if (index >= 0) {
            bucket[index].second = value;
            return false;
        }
        bucket.Append(Entry{std::move(key), value});
        ++m_count;
        return true;
    }

    // The value of `key`, or `defaultValue` when absent.
    V Find(const K& key, const V& defaultValue) const {
        const V* value = Lookup(key);
        return value != nullptr ? *value : defaultValue;
    }

    // Pointer to the stored value, or null; valid until the list changes.
    const V* Lookup(const K& key) const {
        const Bucket& bucket = BucketOf(key);
        const std::int32_t index = IndexIn(bucket, key);
        return index >= 0 ? &bucket[index].second : nullptr;
    }
    V* Lookup(const K& key) {
        Bucket& bucket = BucketOf(key);
        const std::int32_t index = IndexIn(bucket, key);
        return index >= 0 ? &bucket[index].second : nullptr;
    }

    bool Remove(const K& key) {
        Bucket& bucket = BucketOf(key);
        const std::int32_t index = IndexIn(bucket, key);
        if (index < 0)
            return false;
        bucket.RemoveRange(index, 1);
        --m_count;
        return true;
    }

    // Calls `visit(value)` for every entry, bucket by bucket.
    template <class F> void ForEach(F&& visit) const {
        for (const Bucket& bucket : m_buckets) {
            for (std::int32_t i = 0, n = bucket.GetCount(); i < n; ++i)
                visit(bucket[i].second);
        }
    }

private:
    Bucket& BucketOf(const K& key) { return m_buckets[Bits{}(key) & (BucketCount - 1)]; }
    const Bucket& BucketOf(const K& key) const { return m_buckets[Bits{}(key) & (BucketCount - 1)]; }

    // Searches from the last entry to the first.
    static std::int32_t IndexIn(const Bucket& bucket, const K& key) {
        for (std::int32_t i = bucket.GetCount() - 1; i >= 0; --i) {
            if (bucket[i].first == key)
                return i;
        }
        return -1;
    }

    Bucket m_buckets[BucketCount];
    std::int32_t m_count = 0;
};

} // namespace Oryx
