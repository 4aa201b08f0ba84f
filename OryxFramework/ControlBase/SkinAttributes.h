/*
 * Thin wrappers that look an attribute up by name in an LXmlAttributes set and, only when it is
 * present, convert its text through SkinValues into the caller's variable, so a handler can preset
 * a default and let the document override it. The converter is chosen by the target's type for
 * bool, float and String, and by the function's name where two readings share a type.
 */
#pragma once
// Attribute readers shared by the control factory's element handlers: each
// leaves its target alone when the attribute is absent.
#include "ControlBase/ControlFactory.h"
#include "ControlBase/SkinValues.h"

#include <cstdint>

namespace Oryx::SkinAttributes {

inline bool Is(const String& name, const char16_t* keyword) {
    return name.Equals(keyword);
}

inline void Read(const LXmlAttributes& attributes, const char16_t* name, bool& value) {
    if (const String* text = attributes.Find(name))
        value = SkinValues::ReadBoolean(*text);
}
inline void Read(const LXmlAttributes& attributes, const char16_t* name, float& value) {
    if (const String* text = attributes.Find(name))
        value = SkinValues::ReadReal(*text);
}
inline void Read(const LXmlAttributes& attributes, const char16_t* name, String& value) {
    if (const String* text = attributes.Find(name))
        value = *text;
}
inline void ReadInt(const LXmlAttributes& attributes, const char16_t* name, std::int32_t& value) {
    if (const String* text = attributes.Find(name))
        value = SkinValues::ReadInteger(*text);
}
// ReadInt and ReadHex both fill an int32 but read differently: for "0x1F" ReadHex gives 31, while
// ReadInt stops at the 'x' and gives 0.
inline void ReadHex(const LXmlAttributes& attributes, const char16_t* name, std::int32_t& value) {
    if (const String* text = attributes.Find(name))
        value = SkinValues::ReadHexInteger(*text);
}
inline void ReadPixels(const LXmlAttributes& attributes, const char16_t* name, double& value) {
    if (const String* text = attributes.Find(name))
        value = SkinValues::ReadPixels(*text);
}

} // namespace Oryx::SkinAttributes
