// Reading a registry file's text into a key tree, line by line, as the
// registry editor imports it.
#include "Platform/Linux/RegistryFile.h"
#include "Platform/Linux/RegistryText.h"

#include <algorithm>
#include <optional>

namespace Oryx::Platform::RegistryFile {

namespace {

// Both headers are compared exactly after trimming blanks, so unlike key names their case matters.
constexpr std::string_view kHeader = "Windows Registry Editor Version 5.00";
constexpr std::string_view kHeaderAnsi = "REGEDIT4";

// Only ASCII A to Z are folded; bytes of multi-byte UTF-8 characters pass unchanged, so non-ASCII
// letters differing in case stay distinct.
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

// Only spaces and tabs are removed; a "\r" inside a line stays in it.
std::string_view Trim(std::string_view s) noexcept {
    while (!s.empty() && IsBlank(s.front())) {
        s.remove_prefix(1);
    }
    while (!s.empty() && IsBlank(s.back())) {
        s.remove_suffix(1);
    }
    return s;
}

// The text before a ";" comment, trimmed.
std::string_view WithoutComment(std::string_view s) noexcept {
    // Any ';' ends the text, even one inside quotes, so this is applied only where the data is
    // known not to be a quoted string.
    return Trim(s.substr(0, s.find(';')));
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
    // More than eight digits is rejected, so the value cannot overflow: "ffffffff" gives
    // 4294967295, "100000000" gives nothing.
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

// A name for a message: long ones are cut.
std::string Excerpt(std::string_view text) {
    // The cut counts bytes, not characters.
    constexpr std::size_t kMax = 80;
    return text.size() <= kMax ? std::string(text) : std::string(text.substr(0, kMax)) + "...";
}

// The lines of a stretch of the file without their line ends, joined by "\n".
std::string RawLines(std::string_view text) {
    // For "a\r\nb\n" the result is "a\nb": each CR before a line end is dropped, and no separator
    // follows the last line.
    std::string lines;
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        std::string_view line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        // The start test keeps an empty first line: "\nx" gives "" and then "\nx".
        if (!lines.empty() || start != 0) {
            lines += '\n';
        }
        lines += line;
        start = end + 1;
    }
    return lines;
}

// One pass over decoded text. m_pos and m_line are advanced by NextLine both from Run and from
// ParseHexData, which pulls continuation lines. ParseSection sets m_current and m_inSection, which
// decide where values and skipped lines go.
class Parser {
public:
    Parser(std::string_view text, std::string_view rootName, std::string_view fileName,
           std::vector<std::string>* notes)
        : m_text(text), m_rootName(rootName), m_fileName(fileName), m_notes(notes) {}

    RegistryResult<std::unique_ptr<Key>> Run();

private:
    enum class LineStatus { Line, End, TooLong };
    // A value line is read, skipped as the registry editor skips it (with
    // the reason), or makes the file unreadable (a limit).
    struct Outcome {
        // A set error fails the whole parse; otherwise an empty skipReason means the value was
        // read.
        std::optional<RegistryError> error;
        std::string skipReason;
    };

    LineStatus NextLine(std::string_view& line);
    RegistryError Fail(RegistryCode code, std::string_view what) const {
        return MakeError(code, m_fileName, m_line, what);
    }
    RegistryError Fail(std::string_view what) const { return Fail(RegistryCode::Malformed, what); }
    static Outcome Skip(std::string reason) { return Outcome{std::nullopt, std::move(reason)}; }

    std::optional<RegistryError> ParseSection(std::string_view inner);
    Outcome ParseValue(std::string_view text, Key* target);
    Outcome ParseHexData(std::string_view first, std::vector<std::uint8_t>& out);
    // Appends the bytes of one line's hex list; false when an item is not a
    // hex byte. continued: the line ends in "\".
    bool ParseHexSegment(std::string_view segment, std::vector<std::uint8_t>& out, bool& continued) const;
    bool ParseQuoted(std::string_view text, std::size_t& pos, std::string& out) const;
    void Note(std::size_t line, std::string_view what);

    std::string_view m_text;
    std::string_view m_rootName;
    std::string_view m_fileName;
    std::vector<std::string>* m_notes;
    // Byte offset of the next line; it lands one past the end after a last line without "\n".
    // m_line is the 1-based number of the last line read.
    std::size_t m_pos = 0;
    std::size_t m_line = 0;
    std::unique_ptr<Key> m_root;
    // Values go to this key; null after a deleting section, whose values
    // are read and dropped.
    Key* m_current = nullptr;
    // False until the first key line; values before it are still parsed, so limit errors apply,
    // but they land in no key.
    bool m_inSection = false;
    // A "REGEDIT4" file: strings written as hex are 8-bit text.
    bool m_ansi = false;
};

// Lines split on '\n' only. The length check comes before the CR is removed, so it counts that
// byte, and the position advances even for a too-long line.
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

void Parser::Note(std::size_t line, std::string_view what) {
    if (m_notes != nullptr) {
        // Notes use the same "file:line: what" form as errors.
        m_notes->push_back(MakeError(RegistryCode::Malformed, m_fileName, line, what).message);
    }
}

RegistryResult<std::unique_ptr<Key>> Parser::Run() {
    m_root = std::make_unique<Key>(std::string(m_rootName));
    bool headerSeen = false;
    std::string_view line;
    for (;;) {
        // Kept so that a skipped value's exact text, including continuation lines ParseHexData
        // consumed, can be copied out below.
        const std::size_t lineStart = m_pos;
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
            // The header must be the first non-blank line; a comment line before it fails here,
            // since the ';' test comes later.
            if (text != kHeader && text != kHeaderAnsi) {
                return Fail("missing header \"Windows Registry Editor Version 5.00\"");
            }
            m_ansi = text == kHeaderAnsi;
            headerSeen = true;
            continue;
        }
        if (text.front() == ';') {
            continue;
        }
        if (text.front() == '[') {
            if (text.back() != ']') {
                return Fail("key line without closing ']'");
            }
            // Text is trimmed first, so a comment after the closing bracket, as in "[Root\A] ;x",
            // fails the ']' test above.
            if (auto error = ParseSection(text.substr(1, text.size() - 2))) {
                return std::move(*error);
            }
            continue;
        }
        const std::size_t firstLine = m_line;
        Outcome outcome;
        if (text.front() == '"' || text.front() == '@') {
            // Outside any key the target is null: the value is checked but stored nowhere.
            outcome = ParseValue(text, m_inSection ? m_current : nullptr);
            if (outcome.error) {
                return std::move(*outcome.error);
            }
            if (outcome.skipReason.empty() && !m_inSection) {
                outcome.skipReason = "value outside a key";
            }
        } else {
            outcome.skipReason = "unexpected text";
        }
        if (outcome.skipReason.empty()) {
            continue;
        }
        // Skipped: kept as read in the key it stands in (lines outside any
        // key in the root), so that writing the tree back loses nothing.
        // Lines of a deleted key go with it.
        std::string raw = RawLines(m_text.substr(lineStart, std::min(m_pos, m_text.size()) - lineStart));
        // m_pos can be one past the end after a final line without "\n", hence the min. The note
        // shows only the first line of the raw text.
        Note(firstLine, "skipped (" + outcome.skipReason + "): " + Excerpt(raw.substr(0, raw.find('\n'))));
        // After a deleting section m_current is null, so its skipped lines are dropped.
        Key* keeper = m_inSection ? m_current : m_root.get();
        if (keeper != nullptr) {
            keeper->AddSkippedLines(std::move(raw));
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
    // Depth is checked inside the loop so a very long path stops early instead of building every
    // part.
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
    // The first part must be the root, compared with ASCII case folded.
    if (!EqualsFolded(parts.front(), m_rootName)) {
        return Fail("key outside " + std::string(m_rootName) + ": " + Excerpt(inner));
    }
    for (std::size_t i = 1; i < parts.size(); ++i) {
        // A doubled or trailing backslash gives an empty part and fails.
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
        // Walks to the parent of the last part; a missing key on the way means nothing to delete,
        // which is not an error.
        for (std::size_t i = 1; key != nullptr && i + 1 < parts.size(); ++i) {
            key = key->FindChild(parts[i]);
        }
        if (key != nullptr) {
            key->RemoveChild(parts.back());
        }
        // Values that follow a deleting section are parsed and dropped.
        m_current = nullptr;
        return std::nullopt;
    }
    // Missing keys are created; a section naming only the root targets the root itself.
    for (std::size_t i = 1; i < parts.size(); ++i) {
        key = &key->ObtainChild(parts[i]);
    }
    m_current = key;
    return std::nullopt;
}

// On a missing closing quote it returns false, leaving pos unchanged and out partly filled. Both
// "C:\\d" and "C:\d" give C:\d.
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

Parser::Outcome Parser::ParseValue(std::string_view text, Key* target) {
    std::size_t pos = 0;
    std::string name;
    // "@" is the default value, with an empty name; anything but blanks between it and "=" causes
    // a skip.
    if (text.front() == '@') {
        pos = 1;
    } else if (!ParseQuoted(text, pos, name)) {
        return Skip("value name without closing quote");
    }
    while (pos < text.size() && IsBlank(text[pos])) {
        ++pos;
    }
    if (pos >= text.size() || text[pos] != '=') {
        return Skip("no '=' after the value name");
    }
    // Checked only after the "=" test, so a malformed line is skipped rather than failing the
    // file.
    if (CountChars(name) > kRegistryMaxValueNameChars) {
        return Outcome{Fail(RegistryCode::LimitExceeded, "value name longer than the limit"), {}};
    }
    const std::string_view data = Trim(text.substr(pos + 1));

    bool remove = false;
    RegistryValue value;
    // A quoted string is stored as the UTF-8 bytes of its content; only a comment may follow it.
    if (!data.empty() && data.front() == '"') {
        std::size_t end = 0;
        std::string content;
        if (!ParseQuoted(data, end, content)) {
            return Skip("string without closing quote");
        }
        const std::string_view rest = Trim(data.substr(end));
        if (!rest.empty() && rest.front() != ';') {
            return Skip("text after the string");
        }
        value.type = RegistryType::String;
        value.data.assign(content.begin(), content.end());
    } else if (WithoutComment(data) == "-") {
        remove = true;
    } else if (StartsWithFolded(data, "dword:")) {
        const auto number = ParseHex32(WithoutComment(data.substr(6)));
        if (!number) {
            return Skip("invalid dword value");
        }
        value.type = RegistryType::Dword;
        for (int shift = 0; shift < 32; shift += 8) {
            value.data.push_back(static_cast<std::uint8_t>(*number >> shift));
        }
    } else if (StartsWithFolded(data, "hex:") || StartsWithFolded(data, "hex(")) {
        std::string_view list;
        if (StartsWithFolded(data, "hex:")) {
            value.type = RegistryType::Binary;
            list = data.substr(4);
        } else {
            // The type between the parentheses is hex of up to eight digits, cast straight to
            // RegistryType.
            const std::size_t close = data.find("):");
            const auto type =
                close == std::string_view::npos ? std::nullopt : ParseHex32(data.substr(4, close - 4));
            if (!type) {
                // The continuation lines of the list go with it.
                const std::size_t colon = data.find(':');
                std::vector<std::uint8_t> ignored;
                // The list is still read so its continuation lines are consumed here and skipped
                // with it, not taken as separate text.
                Outcome outcome = ParseHexData(colon == std::string_view::npos ? std::string_view() : data.substr(colon + 1), ignored);
                return outcome.error ? std::move(outcome) : Skip("invalid value type in hex(...)");
            }
            value.type = static_cast<RegistryType>(*type);
            list = data.substr(close + 2);
        }
        Outcome outcome = ParseHexData(list, value.data);
        if (outcome.error || !outcome.skipReason.empty()) {
            return outcome;
        }
        const bool isText = value.type == RegistryType::String || value.type == RegistryType::ExpandString ||
                          value.type == RegistryType::MultiString;
        // This must run before the String case below, which decodes UTF-16LE.
        if (isText && m_ansi) {
            // "REGEDIT4": the strings are 8-bit text; stored as UTF-16LE.
            value.data = AnsiToUtf16Le(value.data);
        }
        if (value.type == RegistryType::String) {
            // A string written as hex: UTF-16LE with its terminating zero.
            std::size_t units = value.data.size() / 2;
            // For bytes 41 00 00 00, units starts at 2, the last unit is zero, so one unit is
            // decoded, giving "A".
            if (units > 0 && value.data[2 * units - 2] == 0 && value.data[2 * units - 1] == 0) {
                --units;
            }
            const std::string utf8 = Utf16LeToUtf8(value.data.data(), units);
            value.data.assign(utf8.begin(), utf8.end());
        }
    } else {
        return Skip("invalid value data");
    }
    // Checked after conversion, on the bytes that would be stored.
    if (value.data.size() > kRegistryMaxValueBytes) {
        return Outcome{Fail(RegistryCode::LimitExceeded, "value larger than the limit"), {}};
    }
    // Null target: outside a key or inside a deleted one.
    if (target != nullptr) {
        if (remove) {
            target->RemoveValue(name);
        } else {
            target->SetValue(name, std::move(value));
        }
    }
    return Outcome{};
}

Parser::Outcome Parser::ParseHexData(std::string_view first, std::vector<std::uint8_t>& out) {
    bool continued = false;
    bool valid = ParseHexSegment(first, out, continued);
    // Lines after a "\" continue the list; blank lines and comment lines
    // between them are passed over. A key line or the end of the file ends
    // the list after its last continued line.
    while (continued) {
        // Saved so a key line or the end is not consumed; restoring also un-reads the blank and
        // comment lines passed over, which Run then reads again.
        const std::size_t resumePos = m_pos;
        const std::size_t resumeLine = m_line;
        std::string_view line;
        LineStatus status = NextLine(line);
        while (status == LineStatus::Line && (Trim(line).empty() || Trim(line).front() == ';')) {
            status = NextLine(line);
        }
        if (status == LineStatus::TooLong) {
            return Outcome{Fail(RegistryCode::LimitExceeded, "line longer than the limit"), {}};
        }
        if (status == LineStatus::End || Trim(line).front() == '[') {
            m_pos = resumePos;
            m_line = resumeLine;
            break;
        }
        // Reading goes on after a bad byte so the whole list is consumed, but valid stays false.
        valid = ParseHexSegment(line, out, continued) && valid;
        if (out.size() > kRegistryMaxValueBytes) {
            return Outcome{Fail(RegistryCode::LimitExceeded, "value larger than the limit"), {}};
        }
    }
    if (out.size() > kRegistryMaxValueBytes) {
        return Outcome{Fail(RegistryCode::LimitExceeded, "value larger than the limit"), {}};
    }
    return valid ? Outcome{} : Skip("invalid hex byte");
}

// The limit checks in ParseHexData rely on out growing to at most one byte past the limit.
bool Parser::ParseHexSegment(std::string_view segment, std::vector<std::uint8_t>& out, bool& continued) const {
    segment = WithoutComment(segment);
    // After comment removal, "01,02,\" gives the bytes 01 and 02 and marks the list continued.
    continued = !segment.empty() && segment.back() == '\\';
    if (continued) {
        segment = Trim(segment.substr(0, segment.size() - 1));
    }
    bool valid = true;
    for (std::size_t start = 0; start < segment.size();) {
        std::size_t comma = segment.find(',', start);
        if (comma == std::string_view::npos) {
            comma = segment.size();
        }
        // An empty item is allowed only as a trailing comma.
        const std::string_view item = Trim(segment.substr(start, comma - start));
        // Items of more than two characters are rejected, so "100" is invalid instead of being cut
        // to a byte.
        const auto byte = item.size() <= 2 ? ParseHex32(item) : std::nullopt;
        if (!byte) {
            valid = false;
        } else if (out.size() <= kRegistryMaxValueBytes) {
            out.push_back(static_cast<std::uint8_t>(*byte));
        }
        start = comma + 1;
    }
    return valid;
}

} // namespace

RegistryResult<std::unique_ptr<Key>> Parse(std::string_view bytes, std::string_view rootName,
                                           std::string_view fileName, std::vector<std::string>* notes) {
    // The bytes are decoded into one text before the line parser runs.
    RegistryResult<std::string> text = DecodeFile(bytes, fileName);
    if (!text) {
        return text.Error();
    }
    return Parser(text.Value(), rootName, fileName, notes).Run();
}

} // namespace Oryx::Platform::RegistryFile
