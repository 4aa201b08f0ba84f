// The key tree of a registry file and its writing.
#include "Platform/Linux/RegistryFile.h"

#include "Platform/Linux/RegistryText.h"

#include <algorithm>

namespace Oryx::Platform::RegistryFile {

namespace {

// First line of every written file, followed by a blank line.
constexpr std::string_view kHeader = "Windows Registry Editor Version 5.00";
// Hex data lines are continued after this column, as the registry editor does.
constexpr std::size_t kHexWrapColumn = 76;
constexpr char kDigits[] = "0123456789abcdef";

// Folds ASCII only: bytes of multi-byte UTF-8 characters never fall in A-Z, so they are left
// unchanged.
char FoldChar(char c) noexcept {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Escapes only backslash and quote, so the text a"b\c is written as "a\"b\\c".
void AppendQuoted(std::string& out, std::string_view text) {
    out += '"';
    for (char c : text) {
        if (c == '\\' || c == '"') {
            out += '\\';
        }
        out += c;
    }
    out += '"';
}

// Writes each byte as two lowercase hex digits, separated by commas with none after the last.
// lineStart marks where the current line began, so the first line's length includes the name
// prefix.
void AppendHexList(std::string& out, std::size_t lineStart, const std::vector<std::uint8_t>& data) {
    for (std::size_t i = 0; i < data.size(); ++i) {
        out += kDigits[data[i] >> 4];
        out += kDigits[data[i] & 0xF];
        if (i + 1 == data.size()) {
            break;
        }
        out += ',';
        // After a comma, a line of 76 or more characters is ended with a backslash and newline,
        // and the next line starts with two spaces. lineStart is set to the first of those spaces,
        // so they count toward the new line's length.
        if (out.size() - lineStart >= kHexWrapColumn) {
            out += "\\\n  ";
            lineStart = out.size() - 2;
        }
    }
}

bool NeedsHexString(std::string_view text) {
    return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

void AppendValue(std::string& out, const NamedValue& named) {
    const std::size_t lineStart = out.size();
    if (named.name.empty()) {
        out += '@';
    } else {
        AppendQuoted(out, named.name);
    }
    out += '=';
    const RegistryValue& value = named.value;
    // Only CR, LF or NUL force the hex(1) form; every other string is written in quotes.
    if (value.type == RegistryType::String && !NeedsHexString(value.Text())) {
        AppendQuoted(out, value.Text());
    } else if (value.type == RegistryType::String) {
        // Line breaks cannot be written inside quotes: UTF-16LE with its zero.
        std::vector<std::uint8_t> utf16 = Utf8ToUtf16Le(value.Text());
        // Adds the two-byte UTF-16 terminator. For example, "a" followed by LF gives
        // 61,00,0a,00,00,00.
        utf16.push_back(0);
        utf16.push_back(0);
        out += "hex(1):";
        AppendHexList(out, lineStart, utf16);
    } else if (value.type == RegistryType::Dword && value.data.size() == 4) {
        // Dword data is little-endian: bytes 78 56 34 12 give dword:12345678, always eight digits.
        // Dword data that is not four bytes long falls through to the generic hex(type) form.
        const std::uint32_t number = static_cast<std::uint32_t>(value.data[0]) | value.data[1] << 8 |
                                     value.data[2] << 16 | static_cast<std::uint32_t>(value.data[3]) << 24;
        out += "dword:";
        for (int shift = 28; shift >= 0; shift -= 4) {
            out += kDigits[number >> shift & 0xF];
        }
    } else if (value.type == RegistryType::Binary) {
        out += "hex:";
        AppendHexList(out, lineStart, value.data);
    } else {
        std::string type;
        // Writes the type number in lowercase hex with no leading zeros but at least one digit: 0
        // gives "0", and 16 gives "10".
        for (auto number = static_cast<std::uint32_t>(value.type); type.empty() || number != 0; number >>= 4) {
            type.insert(type.begin(), kDigits[number & 0xF]);
        }
        out += "hex(" + type + "):";
        AppendHexList(out, lineStart, value.data);
    }
    out += '\n';
}

void AppendSkipped(std::string& out, const Key& key) {
    for (const std::string& lines : key.SkippedLines()) {
        out += lines;
        out += '\n';
    }
}

void AppendKey(std::string& out, const Key& key, std::string& path, bool isRoot) {
    // The root's skipped lines stand before its section (see Serialize).
    if (!isRoot || !key.Values().empty()) {
        out += '[';
        out += path;
        out += "]\n";
        for (const NamedValue& value : key.Values()) {
            AppendValue(out, value);
        }
        if (!isRoot) {
            AppendSkipped(out, key);
        }
        out += '\n';
    }
    // Children are written depth-first after their parent. path grows by a backslash and the
    // child's name and is cut back afterwards, so one string serves the whole walk: root R with
    // child A gives [R\A].
    for (const auto& [folded, child] : key.Children()) {
        const std::size_t length = path.size();
        path += '\\';
        path += child->Name();
        AppendKey(out, *child, path, false);
        path.resize(length);
    }
}

} // namespace

// Serves as the map key for children and values, so names that differ only in ASCII case denote
// the same entry.
std::string FoldName(std::string_view name) {
    std::string folded(name);
    for (char& c : folded) {
        c = FoldChar(c);
    }
    return folded;
}

// Counts bytes that are not UTF-8 continuation bytes (10xxxxxx).
std::size_t CountChars(std::string_view text) noexcept {
    return static_cast<std::size_t>(std::count_if(
        text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

bool IsValidUtf8(std::string_view text) noexcept {
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t at = i;
        // NextUtf8 advances i itself. A U+FFFD result means malformed input, unless it came from
        // exactly the three bytes EF BF BD, which encode U+FFFD literally.
        if (NextUtf8(text, i) == 0xFFFD && !(i - at == 3 && text.substr(at, 3) == "\xEF\xBF\xBD")) {
            return false;
        }
    }
    return true;
}

const Key* Key::FindChild(std::string_view name) const {
    const auto it = m_children.find(FoldName(name));
    return it == m_children.end() ? nullptr : it->second.get();
}

Key* Key::FindChild(std::string_view name) {
    const auto it = m_children.find(FoldName(name));
    return it == m_children.end() ? nullptr : it->second.get();
}

// Returns the existing child for any case spelling of name, or otherwise adds one spelled as
// given.
Key& Key::ObtainChild(std::string_view name) {
    std::unique_ptr<Key>& slot = m_children[FoldName(name)];
    if (!slot) {
        slot = std::make_unique<Key>(std::string(name));
    }
    return *slot;
}

bool Key::RemoveChild(std::string_view name) {
    return m_children.erase(FoldName(name)) != 0;
}

const RegistryValue* Key::FindValue(std::string_view name) const {
    const auto it = m_valueIndex.find(FoldName(name));
    // m_valueIndex maps each folded name to its position in m_values, which keeps insertion order
    // for writing.
    return it == m_valueIndex.end() ? nullptr : &m_values[it->second].value;
}

void Key::SetValue(std::string_view name, RegistryValue value) {
    // The index m_values.size() is stored only for a new name, and push_back then places the value
    // at exactly that index.
    const auto [it, added] = m_valueIndex.try_emplace(FoldName(name), m_values.size());
    if (added) {
        m_values.push_back(NamedValue{std::string(name), std::move(value)});
    } else {
        m_values[it->second].value = std::move(value);
    }
}

bool Key::RemoveValue(std::string_view name) {
    const auto it = m_valueIndex.find(FoldName(name));
    if (it == m_valueIndex.end()) {
        return false;
    }
    const std::size_t index = it->second;
    m_valueIndex.erase(it);
    m_values.erase(m_values.begin() + static_cast<std::ptrdiff_t>(index));
    // Erasing shifts later values down by one, so each larger index is decremented: removing index
    // 1 of three turns index 2 into 1.
    for (auto& entry : m_valueIndex) {
        if (entry.second > index) {
            --entry.second;
        }
    }
    return true;
}

// Assembles the whole text first, then passes it to EncodeFile for the file's final bytes.
std::string Serialize(const Key& root, std::string_view rootName) {
    std::string out(kHeader);
    out += "\n\n";
    // Lines skipped outside any key, or in the root's own section, come
    // first: outside any key, where they are skipped again when read.
    if (!root.SkippedLines().empty()) {
        AppendSkipped(out, root);
        out += '\n';
    }
    std::string path(rootName);
    AppendKey(out, root, path, true);
    return EncodeFile(out);
}

} // namespace Oryx::Platform::RegistryFile
