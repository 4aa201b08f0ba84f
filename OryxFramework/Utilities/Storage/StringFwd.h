#pragma once
// Forward declarations of the framework strings.

namespace Oryx {

template <class C, class N> class StringT;

// The framework's wide string: UTF-16 code units (the Windows wchar_t).
using String = StringT<char16_t, char>;
// The narrow form: UTF-8 text.
using NarrowString = StringT<char, char>;

} // namespace Oryx
