#pragma once
// LHolder<T>: one value in a reference-counted object, used as a notification
// parameter (LHolder<long>, LHolder<int>, LHolder<double>, LHolder<bool>).
#include "ObjectBase/RefCountedObject.h"

#include <utility>

namespace Oryx {

template <class T> class LHolder : public virtual LRefCountedObject {
public:
    using ValueType = T;

    LHolder() = default;
    explicit LHolder(T value) : m_value(std::move(value)) {}

    const T& GetValue() const noexcept { return m_value; }
    T& GetValue() noexcept { return m_value; }
    void SetValue(T value) { m_value = std::move(value); }

private:
    T m_value{};
};

} // namespace Oryx
