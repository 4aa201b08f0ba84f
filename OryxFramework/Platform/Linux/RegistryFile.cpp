#include "Platform/Linux/RegistryFile.h"

#include <algorithm>
#include <optional>

namespace Oryx::Platform::RegistryFile {

namespace {

constexpr std::string_view kHeader = "Windows Registry Editor Version 5.00";
constexpr std::string_view kHeaderAnsi = "REGEDIT4";
// Hex data lines are continued after this column, as the registry editor does.
constexpr std::size_t kHexWrapColumn = 76;

char FoldChar(char c) noexcept {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualsFolded(std::string_view a, std::string_view b) noexcept {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return FoldChar(x) == FoldChar(y); });
}

bool StartsWithFolded(std::string_view text, std::string_view prefix) noexcept {
    return text.size() >= prefix.size() && EqualsFolded(text.substr(0, prefix.size()), prefix);
}

bool IsBlank(char c) noexcept {
    return c == ' ' || c == '\t';
}

std::string_view Trim(std::string_view s) noexcept {
    while (!s.empty() && IsBlank(s.front())) {
        s.remove_prefix(1);
    }
    while (!s.empty() && IsBlank(s.back())) {
        s.remove_suffix(1);
    }
    return s;
}

int HexDigit(char c) noexcept {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// Parses 1 to 8 hex digits.
std::optional<std::uint32_t> ParseHex32(std::string_view digits) noexcept {
    if (digits.empty() || digits.size() > 8) {
        return std::nullopt;
    }
    std::uint32_t value = 0;
    for (char c : digits) {
        const int d = HexDigit(c);
        if (d < 0) {
            return std::nullopt;
        }
        value = value << 4 | static_cast<std::uint32_t>(d);
    }
    return value;
}

void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | cp >> 6);
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | cp >> 12);
        out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | cp >> 18);
        out += static_cast<char>(0x80 | (cp >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Decodes one code point at i; an invalid sequence gives U+FFFD and skips
// one byte.
char32_t NextUtf8(std::string_view s, std::size_t& i) noexcept {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char lead = byte(i);
    std::size_t length = 0;
    char32_t cp = 0;
    char32_t minimum = 0;
    if (lead < 0x80) {
        ++i;
        return lead;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2, cp = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, cp = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, cp = lead & 0x07, minimum = 0x10000;
    } else {
        ++i;
        return 0xFFFD;
    }
    if (i + length > s.size()) {
        ++i;
        return 0xFFFD;
    }
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) {
            ++i;
            return 0xFFFD;
        }
        cp = cp << 6 | (byte(i + k) & 0x3F);
    }
    if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++i;
        return 0xFFFD;
    }
    i += length;
    return cp;
}

std::string Utf16LeToUtf8(const std::uint8_t* data, std::size_t units) {
    std::string out;
    out.reserve(units);
    for (std::size_t i = 0; i < units; ++i) {
        char32_t unit = static_cast<char32_t>(data[2 * i] | data[2 * i + 1] << 8);
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < units) {
            const char32_t low = static_cast<char32_t>(data[2 * i + 2] | data[2 * i + 3] << 8);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
                ++i;
            }
        }
        AppendUtf8(out, unit >= 0xD800 && unit <= 0xDFFF ? char32_t{0xFFFD} : unit);
    }
    return out;
}

std::vector<std::uint8_t> Utf8ToUtf16Le(std::string_view text) {
    std::vector<std::uint8_t> out;
    out.reserve(text.size() * 2 + 2);
    const auto put = [&](char32_t unit) {
        out.push_back(static_cast<std::uint8_t>(unit & 0xFF));
        out.push_back(static_cast<std::uint8_t>(unit >> 8));
    };
    for (std::size_t i = 0; i < text.size();) {
        const char32_t cp = NextUtf8(text, i);
        if (cp >= 0x10000) {
            put(0xD800 + ((cp - 0x10000) >> 10));
            put(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            put(cp);
        }
    }
    return out;
}

// A name for a message: long ones are cut.
std::string Excerpt(std::string_view text) {
    constexpr std::size_t kMax = 80;
    return text.size() <= kMax ? std::string(text) : std::string(text.substr(0, kMax)) + "...";
}

RegistryError MakeError(RegistryCode code, std::string_view fileName, std::size_t line,
                        std::string_view what) {
    std::string message(fileName);
    if (line > 0) {
        message += ':';
        message += std::to_string(line);
    }
    message += ": ";
    message += what;
    return RegistryError{code, std::move(message)};
}

// Reads the file's bytes as UTF-8 text: UTF-16LE with its byte-order mark
// is converted, a UTF-8 byte-order mark dropped.
RegistryResult<std::string> Decode(std::string_view bytes, std::string_view fileName) {
    std::string text;
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
        static_cast<unsigned char>(bytes[1]) == 0xFE) {
        const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data()) + 2;
        text = Utf16LeToUtf8(data, (bytes.size() - 2) / 2);
        if (bytes.size() % 2 != 0) {
            const auto line = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
            return MakeError(RegistryCode::Malformed, fileName, line, "UTF-16 file ends in half a character");
        }
    } else if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFE &&
               static_cast<unsigned char>(bytes[1]) == 0xFF) {
        return MakeError(RegistryCode::Malformed, fileName, 1, "UTF-16 big-endian files are not supported");
    } else if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") {
        text.assign(bytes.substr(3));
    } else {
        text.assign(bytes);
    }
    const std::size_t nul = text.find('\0');
    if (nul != std::string::npos) {
        const auto line = static_cast<std::size_t>(std::count(
                              text.begin(), text.begin() + static_cast<std::ptrdiff_t>(nul), '\n')) +
                          1;
        return MakeError(RegistryCode::Malformed, fileName, line, "NUL character in the file");
    }
    return text;
}

class Parser {
public:
    Parser(std::string_view text, std::string_view rootName, std::string_view fileName)
        : m_text(text), m_rootName(rootName), m_fileName(fileName) {}

    RegistryResult<std::unique_ptr<Key>> Run();

private:
    enum class LineStatus { Line, End, TooLong };

    LineStatus NextLine(std::string_view& line);
    RegistryError Fail(RegistryCode code, std::string_view what) const {
        return MakeError(code, m_fileName, m_line, what);
    }
    RegistryError Fail(std::string_view what) const { return Fail(RegistryCode::Malformed, what); }

    std::optional<RegistryError> ParseSection(std::string_view inner);
    std::optional<RegistryError> ParseValue(std::string_view text);
    std::optional<RegistryError> ParseHexData(std::string_view first, std::vector<std::uint8_t>& out);
    std::optional<RegistryError> ParseHexSegment(std::string_view segment, std::vector<std::uint8_t>& out,
                                                 bool& continued);
    bool ParseQuoted(std::string_view text, std::size_t& pos, std::string& out) const;

    std::string_view m_text;
    std::string_view m_rootName;
    std::string_view m_fileName;
    std::size_t m_pos = 0;
    std::size_t m_line = 0;
    std::unique_ptr<Key> m_root;
    // Values go to this key; null after a deleting section, whose values
    // are read and dropped.
    Key* m_current = nullptr;
    bool m_inSection = false;
};

Parser::LineStatus Parser::NextLine(std::string_view& line) {
    if (m_pos >= m_text.size()) {
        return LineStatus::End;
    }
    std::size_t end = m_text.find('\n', m_pos);
    if (end == std::string_view::npos) {
        end = m_text.size();
    }
    line = m_text.substr(m_pos, end - m_pos);
    m_pos = end + 1;
    ++m_line;
    if (line.size() > kRegistryMaxLineBytes) {
        return LineStatus::TooLong;
    }
    if (!line.empty() && line.back() == '\r') {
        line.remove_suffix(1);
    }
    return LineStatus::Line;
}

RegistryResult<std::unique_ptr<Key>> Parser::Run() {
    m_root = std::make_unique<Key>(std::string(m_rootName));
    bool headerSeen = false;
    std::string_view line;
    for (;;) {
        const LineStatus status = NextLine(line);
        if (status == LineStatus::End) {
            break;
        }
        if (status == LineStatus::TooLong) {
            return Fail(RegistryCode::LimitExceeded, "line longer than the limit");
        }
        const std::string_view text = Trim(line);
        if (text.empty()) {
            continue;
        }
        if (!headerSeen) {
            if (text != kHeader && text != kHeaderAnsi) {
                return Fail("missing header \"Windows Registry Editor Version 5.00\"");
            }
            headerSeen = true;
            continue;
        }
        std::optional<RegistryError> error;
        if (text.front() == ';') {
            continue;
        } else if (text.front() == '[') {
            if (text.back() != ']') {
                return Fail("key line without closing ']'");
            }
            error = ParseSection(text.substr(1, text.size() - 2));
        } else if (text.front() == '"' || text.front() == '@') {
            if (!m_inSection) {
                return Fail("value outside a key");
            }
            error = ParseValue(text);
        } else {
            return Fail("unexpected text: " + Excerpt(text));
        }
        if (error) {
            return std::move(*error);
        }
    }
    return std::move(m_root);
}

std::optional<RegistryError> Parser::ParseSection(std::string_view inner) {
    const bool deleting = !inner.empty() && inner.front() == '-';
    if (deleting) {
        inner.remove_prefix(1);
    }
    std::vector<std::string_view> parts;
    for (std::size_t start = 0;;) {
        const std::size_t sep = inner.find('\\', start);
        parts.push_back(
            inner.substr(start, sep == std::string_view::npos ? std::string_view::npos : sep - start));
        if (sep == std::string_view::npos) {
            break;
        }
        start = sep + 1;
        if (parts.size() > kRegistryMaxDepth + 1) {
            return Fail(RegistryCode::LimitExceeded, "key path deeper than the limit");
        }
    }
    if (parts.size() > kRegistryMaxDepth + 1) {
        return Fail(RegistryCode::LimitExceeded, "key path deeper than the limit");
    }
    if (!EqualsFolded(parts.front(), m_rootName)) {
        return Fail("key outside " + std::string(m_rootName) + ": " + Excerpt(inner));
    }
    for (std::size_t i = 1; i < parts.size(); ++i) {
        if (parts[i].empty()) {
            return Fail("empty key name in " + Excerpt(inner));
        }
        if (CountChars(parts[i]) > kRegistryMaxKeyNameChars) {
            return Fail(RegistryCode::LimitExceeded, "key name longer than the limit");
        }
    }
    m_inSection = true;
    Key* key = m_root.get();
    if (deleting) {
        if (parts.size() == 1) {
            return Fail("a root key cannot be deleted");
        }
        for (std::size_t i = 1; key != nullptr && i + 1 < parts.size(); ++i) {
            key = key->FindChild(parts[i]);
        }
        if (key != nullptr) {
            key->RemoveChild(parts.back());
        }
        m_current = nullptr;
        return std::nullopt;
    }
    for (std::size_t i = 1; i < parts.size(); ++i) {
        key = &key->ObtainChild(parts[i]);
    }
    m_current = key;
    return std::nullopt;
}

bool Parser::ParseQuoted(std::string_view text, std::size_t& pos, std::string& out) const {
    // text[pos] is the opening quote. Inside, \\ and \" stand for \ and ";
    // any other backslash is taken as it is.
    for (std::size_t i = pos + 1; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"') {
            pos = i + 1;
            return true;
        }
        if (c == '\\' && i + 1 < text.size() && (text[i + 1] == '\\' || text[i + 1] == '"')) {
            out += text[++i];
        } else {
            out += c;
        }
    }
    return false;
}

std::optional<RegistryError> Parser::ParseValue(std::string_view text) {
    std::size_t pos = 0;
    std::string name;
    if (text.front() == '@') {
        pos = 1;
    } else if (!ParseQuoted(text, pos, name)) {
        return Fail("value name without closing quote");
    }
    while (pos < text.size() && IsBlank(text[pos])) {
        ++pos;
    }
    if (pos >= text.size() || text[pos] != '=') {
        return Fail("expected '=' after the value name");
    }
    if (CountChars(name) > kRegistryMaxValueNameChars) {
        return Fail(RegistryCode::LimitExceeded, "value name longer than the limit");
    }
    const std::string_view data = Trim(text.substr(pos + 1));

    bool remove = false;
    RegistryValue value;
    if (!data.empty() && data.front() == '"') {
        std::size_t end = 0;
        std::string content;
        if (!ParseQuoted(data, end, content)) {
            return Fail("string without closing quote");
        }
        if (end != data.size()) {
            return Fail("unexpected text after the string");
        }
        value.type = RegistryType::String;
        value.data.assign(content.begin(), content.end());
    } else if (data == "-") {
        remove = true;
    } else if (StartsWithFolded(data, "dword:")) {
        const auto number = ParseHex32(Trim(data.substr(6)));
        if (!number) {
            return Fail("invalid dword value");
        }
        value.type = RegistryType::Dword;
        for (int shift = 0; shift < 32; shift += 8) {
            value.data.push_back(static_cast<std::uint8_t>(*number >> shift));
        }
    } else if (StartsWithFolded(data, "hex:")) {
        value.type = RegistryType::Binary;
        if (auto error = ParseHexData(data.substr(4), value.data)) {
            return error;
        }
    } else if (StartsWithFolded(data, "hex(")) {
        const std::size_t close = data.find("):");
        const auto type =
            close == std::string_view::npos ? std::nullopt : ParseHex32(data.substr(4, close - 4));
        if (!type) {
            return Fail("invalid value type in hex(...)");
        }
        value.type = static_cast<RegistryType>(*type);
        if (auto error = ParseHexData(data.substr(close + 2), value.data)) {
            return error;
        }
        if (value.type == RegistryType::String) {
            // A string written as hex: UTF-16LE with its terminating zero.
            std::size_t units = value.data.size() / 2;
            if (units > 0 && value.data[2 * units - 2] == 0 && value.data[2 * units - 1] == 0) {
                --units;
            }
            const std::string utf8 = Utf16LeToUtf8(value.data.data(), units);
            value.data.assign(utf8.begin(), utf8.end());
        }
    } else {
        return Fail("invalid value data: " + Excerpt(data));
    }
    if (value.data.size() > kRegistryMaxValueBytes) {
        return Fail(RegistryCode::LimitExceeded, "value larger than the limit");
    }
    if (m_current != nullptr) {
        if (remove) {
            m_current->RemoveValue(name);
        } else {
            m_current->SetValue(name, std::move(value));
        }
    }
    return std::nullopt;
}

std::optional<RegistryError> Parser::ParseHexData(std::string_view first, std::vector<std::uint8_t>& out) {
    bool continued = false;
    if (auto error = ParseHexSegment(first, out, continued)) {
        return error;
    }
    while (continued) {
        std::string_view line;
        const LineStatus status = NextLine(line);
        if (status == LineStatus::End) {
            return Fail("hex data continues past the end of the file");
        }
        if (status == LineStatus::TooLong) {
            return Fail(RegistryCode::LimitExceeded, "line longer than the limit");
        }
        if (auto error = ParseHexSegment(line, out, continued)) {
            return error;
        }
    }
    return std::nullopt;
}

std::optional<RegistryError> Parser::ParseHexSegment(std::string_view segment, std::vector<std::uint8_t>& out,
                                                     bool& continued) {
    segment = Trim(segment);
    continued = !segment.empty() && segment.back() == '\\';
    if (continued) {
        segment = Trim(segment.substr(0, segment.size() - 1));
    }
    for (std::size_t start = 0; start < segment.size();) {
        std::size_t comma = segment.find(',', start);
        const bool last = comma == std::string_view::npos;
        if (last) {
            comma = segment.size();
        }
        const std::string_view token = Trim(segment.substr(start, comma - start));
        // An empty item is allowed only as a trailing comma.
        if (token.empty() || token.size() > 2) {
            return Fail("invalid hex byte: \"" + Excerpt(token) + "\"");
        }
        const auto byte = ParseHex32(token);
        if (!byte) {
            return Fail("invalid hex byte: \"" + std::string(token) + "\"");
        }
        if (out.size() >= kRegistryMaxValueBytes) {
            return Fail(RegistryCode::LimitExceeded, "value larger than the limit");
        }
        out.push_back(static_cast<std::uint8_t>(*byte));
        start = comma + 1;
    }
    return std::nullopt;
}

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

void AppendHexList(std::string& out, std::size_t lineStart, const std::vector<std::uint8_t>& data) {
    static constexpr char kDigits[] = "0123456789abcdef";
    for (std::size_t i = 0; i < data.size(); ++i) {
        out += kDigits[data[i] >> 4];
        out += kDigits[data[i] & 0xF];
        if (i + 1 == data.size()) {
            break;
        }
        out += ',';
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
    if (value.type == RegistryType::String && !NeedsHexString(value.Text())) {
        AppendQuoted(out, value.Text());
    } else if (value.type == RegistryType::String) {
        // Line breaks cannot be written inside quotes: UTF-16LE with its zero.
        std::vector<std::uint8_t> utf16 = Utf8ToUtf16Le(value.Text());
        utf16.push_back(0);
        utf16.push_back(0);
        out += "hex(1):";
        AppendHexList(out, lineStart, utf16);
    } else if (value.type == RegistryType::Dword && value.data.size() == 4) {
        static constexpr char kDigits[] = "0123456789abcdef";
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
        static constexpr char kDigits[] = "0123456789abcdef";
        std::string type;
        for (auto number = static_cast<std::uint32_t>(value.type); type.empty() || number != 0;
             number >>= 4) {
            type.insert(type.begin(), kDigits[number & 0xF]);
        }
        out += "hex(" + type + "):";
        AppendHexList(out, lineStart, value.data);
    }
    out += '\n';
}

void AppendKey(std::string& out, const Key& key, std::string& path, bool isRoot) {
    if (!isRoot || !key.Values().empty()) {
        out += '[';
        out += path;
        out += "]\n";
        for (const NamedValue& value : key.Values()) {
            AppendValue(out, value);
        }
        out += '\n';
    }
    for (const auto& [folded, child] : key.Children()) {
        const std::size_t length = path.size();
        path += '\\';
        path += child->Name();
        AppendKey(out, *child, path, false);
        path.resize(length);
    }
}

} // namespace

std::string FoldName(std::string_view name) {
    std::string folded(name);
    for (char& c : folded) {
        c = FoldChar(c);
    }
    return folded;
}

std::size_t CountChars(std::string_view text) noexcept {
    return static_cast<std::size_t>(std::count_if(
        text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

bool IsValidUtf8(std::string_view text) noexcept {
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t at = i;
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
    return it == m_valueIndex.end() ? nullptr : &m_values[it->second].value;
}

void Key::SetValue(std::string_view name, RegistryValue value) {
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
    for (auto& entry : m_valueIndex) {
        if (entry.second > index) {
            --entry.second;
        }
    }
    return true;
}

RegistryResult<std::unique_ptr<Key>> Parse(std::string_view bytes, std::string_view rootName,
                                           std::string_view fileName) {
    RegistryResult<std::string> text = Decode(bytes, fileName);
    if (!text) {
        return text.Error();
    }
    return Parser(text.Value(), rootName, fileName).Run();
}

std::string Serialize(const Key& root, std::string_view rootName) {
    std::string out(kHeader);
    out += "\n\n";
    std::string path(rootName);
    AppendKey(out, root, path, true);
    return out;
}

} // namespace Oryx::Platform::RegistryFile
