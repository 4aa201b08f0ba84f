#pragma once
// Which element types the framework's arrays may move by copying bytes: the
// array buffers grow with realloc and close gaps with memmove.
#include "Utilities/Storage/StringFwd.h"

#include <type_traits>

namespace Oryx {

template <class T> class ConstRCPtr;
template <class T> class RCPtr;

template <class T> struct IsTriviallyRelocatable : std::is_trivially_copyable<T> {};
// Smart pointers and strings are one pointer with no pointer to themselves.
template <class T> struct IsTriviallyRelocatable<ConstRCPtr<T>> : std::true_type {};
template <class T> struct IsTriviallyRelocatable<RCPtr<T>> : std::true_type {};
template <class C, class N> struct IsTriviallyRelocatable<StringT<C, N>> : std::true_type {};

template <class T> inline constexpr bool IsTriviallyRelocatableV = IsTriviallyRelocatable<T>::value;

} // namespace Oryx
