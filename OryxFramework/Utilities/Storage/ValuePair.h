#pragma once
// Pair<A, B>: two values held together (hashed-list entries, pairs of
// strings). LPair, the reference-counted key/value object, is another class.
#include "Utilities/Storage/TriviallyRelocatable.h"

#include <type_traits>

namespace Oryx {

template <class A, class B> struct Pair {
    A first{};
    B second{};

    friend bool operator==(const Pair&, const Pair&) = default;
};

template <class A, class B>
struct IsTriviallyRelocatable<Pair<A, B>>
    : std::bool_constant<IsTriviallyRelocatableV<A> && IsTriviallyRelocatableV<B>> {};

} // namespace Oryx
