#pragma once
// How attribute values of skin documents are read. Every comparison with a
// keyword is exact and case-sensitive.
#include "Utilities/Graphics/Color.h"
#include "Utilities/Storage/String.h"

#include <cstdint>

namespace Oryx::SkinValues {

// True only for exactly "True".
bool ReadBoolean(const String& text);
// A decimal integer as the C library reads one: leading white space and a
// sign allowed, reading stops at the first other character, no digits give
// 0; values beyond the 32-bit range are clamped.
std::int32_t ReadInteger(const String& text);
// "0x" and up to four hexadecimal digits (reading stops at the fifth digit
// or the first other character; none gives 0); any other text as
// ReadInteger.
std::int32_t ReadHexInteger(const String& text);
// A floating-point number as the C library reads one, kept as a float.
float ReadReal(const String& text);
// An integer number of pixels, kept as a double.
double ReadPixels(const String& text);
// An optional "0x"/"0X" prefix and exactly 8 (AARRGGBB), 6 (RRGGBB) or 2
// (AA) hexadecimal digits; channels not given stay 0, as do all four for
// any other text.
ColorT ReadColor(const String& text);

} // namespace Oryx::SkinValues
