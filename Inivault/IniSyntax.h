// Names, values and keys of the ini format: validation, case folding, the
// value quoting and the split of "Node\Key".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace inivault {

// Removes blanks (spaces and tabs) at both ends.
std::string_view TrimBlanks(std::string_view text);

// ASCII lower case; names compare case-insensitively through it.
std::string FoldCase(std::string_view text);
bool EqualFolded(std::string_view a, std::string_view b);

bool IsValidKeyName(std::string_view name);
bool IsValidNodeName(std::string_view name);

// A key given by a caller, split into node (empty: the leading section) and key.
struct KeyPath {
    std::string node;
    std::string key;
};

// Splits "Key", "Node\Key" or "Node/Key" and checks both names.
// Returns INIVAULT_OK, INIVAULT_E_INVALIDARG or INIVAULT_E_TOOBIG.
int32_t ParseKeyPath(const char* text, KeyPath& out);

// Checks a node argument (NULL or "" is the leading section).
int32_t ParseNodeName(const char* text, std::string& out);

// Checks a value argument: not NULL, at most INIVAULT_MAX_VALUE bytes.
int32_t CheckValue(const char* text, std::string_view& out);

// Value as written after "=": verbatim, or quoted with escapes when it would
// not read back verbatim.
std::string EncodeValue(std::string_view value);

// Value as read from the text after "=" (blanks already trimmed): unquoted
// when it is a well-formed quoted text, otherwise as it stands.
std::string DecodeValue(std::string_view text);

// A 32-bit decimal integer with an optional sign and nothing else.
std::optional<int32_t> ParseInt32(std::string_view text);

} // namespace inivault
