/*
 * Applies the ini format's text rules that the rest of the library builds on: it checks node and
 * key names, splits a caller's key path into node and key, bounds argument lengths, folds ASCII
 * case and round-trips values through quoting. EncodeValue and DecodeValue are a pair. A value
 * EncodeValue puts in quotes comes back from DecodeValue, through Unquote, with its escapes
 * undone. A value it leaves verbatim never both starts and ends with a quote, so DecodeValue
 * returns it unchanged. Each argument check measures with strnlen, bounded one byte past its
 * limit, so an overlong text fails with INIVAULT_E_TOOBIG without being scanned to its end.
 */
#include "IniSyntax.h"

#include "Inivault.h"

#include <charconv>
#include <cstring>

namespace inivault {
namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

bool IsControl(char c) {
    const auto u = static_cast<unsigned char>(c);
    return u < 0x20 || u == 0x7f;
}

bool IsSeparator(char c) {
    return c == '\\' || c == '/';
}

// Separators are refused in names because they would split a key path in a different place.
bool HasControlOrSeparator(std::string_view name) {
    for (const char c : name)
        if (IsControl(c) || IsSeparator(c))
            return true;
    return false;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// True when a verbatim write would not read back the same. Blanks at the ends are trimmed on
// reading, and a text like "a" in quotes would be unquoted by DecodeValue. Control characters,
// tab, CR and LF among them, would break the line. An empty value is written as nothing after "=".
bool NeedsQuoting(std::string_view value) {
    if (value.empty())
        return false;
    if (IsBlank(value.front()) || IsBlank(value.back()))
        return true;
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
        return true;
    for (const char c : value)
        if (IsControl(c))
            return true;
    return false;
}

// Decodes the inside of a quoted value; false when it is not well formed.
bool Unquote(std::string_view inner, std::string& out) {
    out.reserve(inner.size());
    for (std::size_t i = 0; i < inner.size(); ++i) {
        const char c = inner[i];
        // EncodeValue escapes every quote, so a bare one means the text is not its output;
        // DecodeValue then keeps the whole text as it stands.
        if (c == '"')
            return false;
        if (c != '\\') {
            out.push_back(c);
            continue;
        }
        // A backslash at the very end has nothing to escape.
        if (++i == inner.size())
            return false;
        switch (inner[i]) {
        case '\\':
            out.push_back('\\');
            break;
        case '"':
            out.push_back('"');
            break;
        case 'n':
            out.push_back('\n');
            break;
        case 'r':
            out.push_back('\r');
            break;
        case 't':
            out.push_back('\t');
            break;
        case 'x': {
            // Two more characters must follow the x: for the inner text \x41 (size 4, x at 1), 1 +
            // 2 = 3 < 4 passes and gives 0x41; for \x4, 3 >= 3 fails.
            if (i + 2 >= inner.size())
                return false;
            const int hi = HexDigit(inner[i + 1]);
            const int lo = HexDigit(inner[i + 2]);
            // \x00 is refused, so a decoded value never holds a NUL byte.
            if (hi < 0 || lo < 0 || (hi == 0 && lo == 0))
                return false;
            out.push_back(static_cast<char>(hi * 16 + lo));
            i += 2;
            break;
        }
        default:
            return false;
        }
    }
    return true;
}

} // namespace

std::string_view TrimBlanks(std::string_view text) {
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

std::string FoldCase(std::string_view text) {
    std::string folded(text);
    for (char& c : folded)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return folded;
}

// Gives the same result as comparing FoldCase of both, without building two strings.
bool EqualFolded(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i];
        char y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<char>(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

bool IsValidKeyName(std::string_view name) {
    if (name.empty() || name.size() > INIVAULT_MAX_NAME)
        return false;
    // A key line starting with these would read as a comment or a section header, and an "=" in
    // the name would split the line at the wrong place.
    if (name.front() == ';' || name.front() == '#' || name.front() == '[')
        return false;
    if (IsBlank(name.front()) || IsBlank(name.back()))
        return false;
    return !HasControlOrSeparator(name) && name.find('=') == std::string_view::npos;
}

bool IsValidNodeName(std::string_view name) {
    if (name.empty() || name.size() > INIVAULT_MAX_NAME)
        return false;
    if (IsBlank(name.front()) || IsBlank(name.back()))
        return false;
    // A "]" would end the [Node] header early.
    return !HasControlOrSeparator(name) && name.find(']') == std::string_view::npos;
}

int32_t ParseKeyPath(const char* text, KeyPath& out) {
    if (text == nullptr)
        return INIVAULT_E_INVALIDARG;
    // Bounded scan: a key is at most a node, a separator and a key name.
    const std::size_t limit = 2 * INIVAULT_MAX_NAME + 1;
    // Counting at most limit + 1 bytes is enough to tell an overlong text. The limit is 2 * 4096 +
    // 1 = 8193.
    const std::size_t length = strnlen(text, limit + 1);
    if (length > limit)
        return INIVAULT_E_TOOBIG;
    const std::string_view whole(text, length);
    std::string_view node;
    std::string_view key = whole;
    // Only the first separator splits. A second one stays in the key, where IsValidKeyName refuses
    // it, so "A\B\C" gives INIVAULT_E_INVALIDARG.
    const std::size_t split = whole.find_first_of("\\/");
    if (split != std::string_view::npos) {
        node = whole.substr(0, split);
        key = whole.substr(split + 1);
    }
    // The total can fit while one part does not. A 5000-byte node with a 3000-byte key passes the
    // 8193 check but is refused here as INIVAULT_E_TOOBIG.
    if (node.size() > INIVAULT_MAX_NAME || key.size() > INIVAULT_MAX_NAME)
        return INIVAULT_E_TOOBIG;
    // An empty node (no separator, or "\Key") is the leading section and is not checked; an empty
    // key fails IsValidKeyName.
    if (!IsValidKeyName(key) || (!node.empty() && !IsValidNodeName(node)))
        return INIVAULT_E_INVALIDARG;
    out.node.assign(node);
    out.key.assign(key);
    return INIVAULT_OK;
}

int32_t ParseNodeName(const char* text, std::string& out) {
    // NULL is taken like "", the leading section.
    if (text == nullptr) {
        out.clear();
        return INIVAULT_OK;
    }
    const std::size_t length = strnlen(text, INIVAULT_MAX_NAME + 1);
    if (length > INIVAULT_MAX_NAME)
        return INIVAULT_E_TOOBIG;
    const std::string_view name(text, length);
    if (!name.empty() && !IsValidNodeName(name))
        return INIVAULT_E_INVALIDARG;
    out.assign(name);
    return INIVAULT_OK;
}

int32_t CheckValue(const char* text, std::string_view& out) {
    if (text == nullptr)
        return INIVAULT_E_INVALIDARG;
    const std::size_t length = strnlen(text, INIVAULT_MAX_VALUE + 1);
    if (length > INIVAULT_MAX_VALUE)
        return INIVAULT_E_TOOBIG;
    out = std::string_view(text, length);
    return INIVAULT_OK;
}

std::string EncodeValue(std::string_view value) {
    if (!NeedsQuoting(value))
        return std::string(value);
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string quoted;
    quoted.reserve(value.size() + 8);
    quoted.push_back('"');
    for (const char c : value) {
        switch (c) {
        case '\\':
            quoted += "\\\\";
            break;
        case '"':
            quoted += "\\\"";
            break;
        case '\n':
            quoted += "\\n";
            break;
        case '\r':
            quoted += "\\r";
            break;
        case '\t':
            quoted += "\\t";
            break;
        default:
            if (IsControl(c)) {
                const auto u = static_cast<unsigned char>(c);
                quoted += "\\x";
                // Upper-case hex, two digits: byte 0x07 gives \x07 (0x07 >> 4 = 0, 0x07 & 0x0f =
                // 7).
                quoted.push_back(kHex[u >> 4]);
                quoted.push_back(kHex[u & 0x0f]);
            } else {
                quoted.push_back(c);
            }
        }
    }
    quoted.push_back('"');
    return quoted;
}

std::string DecodeValue(std::string_view text) {
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"') {
        std::string unquoted;
        if (Unquote(text.substr(1, text.size() - 2), unquoted))
            return unquoted;
    }
    return std::string(text);
}

std::optional<int32_t> ParseInt32(std::string_view text) {
    text = TrimBlanks(text);
    // from_chars accepts "-" but not "+", so a plus before a digit is dropped first: " +42 " trims
    // to "+42", then "42", which gives 42. "+" alone or "+-5" still fails.
    if (text.size() >= 2 && text.front() == '+' && text[1] >= '0' && text[1] <= '9')
        text.remove_prefix(1);
    if (text.empty())
        return std::nullopt;
    int32_t value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value, 10);
    // A partial parse such as "12abc" fails here, as does a number outside int32_t, such as
    // 3000000000, through result_out_of_range.
    if (ec != std::errc() || ptr != end)
        return std::nullopt;
    return value;
}

} // namespace inivault
