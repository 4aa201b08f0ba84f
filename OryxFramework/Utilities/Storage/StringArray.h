#pragma once
// Arrays and pairs of framework strings.
#include "Utilities/Storage/Array.h"
#include "Utilities/Storage/String.h"
#include "Utilities/Storage/ValuePair.h"

namespace Oryx {

template <class C> using StringArrayT = Array<StringT<C, char>>;
using StringArray = StringArrayT<char16_t>;
using NarrowStringArray = StringArrayT<char>;

using StringPair = Pair<String, String>;

} // namespace Oryx
