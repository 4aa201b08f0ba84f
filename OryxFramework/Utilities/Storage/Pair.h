#pragma once
// LPair<K, V, KeyToString>: a key and a value in a reference-counted object,
// used as a notification parameter. Its ToString is KeyToString applied to
// the key; with no KeyToString (void) it is the class name, as for every
// reference-counted object.
#include "ObjectBase/RefCountedObject.h"
#include "Utilities/Storage/String.h"

#include <type_traits>
#include <utility>

namespace Oryx {

// Writes an unsigned key in decimal ("%u").
struct UnsignedToString {
    String operator()(unsigned int key) const { return String::Format(u"%u", key); }
};

template <class K, class V, class KeyToString = void> class LPair : public virtual LRefCountedObject {
public:
    using KeyType = K;
    using ValueType = V;

    LPair() = default;
    LPair(K key, V value) : m_key(std::move(key)), m_value(std::move(value)) {}

    const K& GetKey() const noexcept { return m_key; }
    const V& GetValue() const noexcept { return m_value; }
    V& GetValue() noexcept { return m_value; }
    void SetValue(V value) { m_value = std::move(value); }

    String ToString() const override {
        if constexpr (std::is_void_v<KeyToString>)
            return LRefCountedObject::ToString();
        else
            return KeyToString{}(m_key);
    }

private:
    K m_key{};
    V m_value{};
};

} // namespace Oryx
