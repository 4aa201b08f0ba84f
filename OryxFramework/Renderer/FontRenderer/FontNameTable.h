#pragma once
// Reading font files' naming tables: the family and subfamily names of every
// font in a TrueType/OpenType file or collection. Pure byte parsing of
// outside input: every offset and length is checked against the data, so a
// truncated or hostile file yields what could be read and an error text,
// never a read outside the data.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Oryx {

struct FontNamePair {
    std::u16string family;
    // Lower-cased ("regular", "bold", "italic", "bold italic", ...).
    std::u16string subfamily;
};

// Appends every (family, subfamily) pair found in the file's data, in the
// order of the fonts and their name records. Returns false with a short
// reason when a part of the file was truncated or inconsistent (the pairs
// read before that stay appended).
bool ReadFontNames(const std::uint8_t* data, std::size_t size, std::vector<FontNamePair>& names, std::string& error);

} // namespace Oryx
