#pragma once
// A small JSON reader for checking the documents the tools write (reports,
// device listings). Strict: one value and nothing after it but white space,
// no duplicate member names, no comments, trailing commas, NaN or Infinity,
// no control characters or invalid UTF-8 in strings, at most 64 levels.
// Values compare structurally (objects regardless of member order, numbers
// as numbers), and print as compact JSON in test failure messages.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace test_support {

class JsonValue {
public:
    enum class Kind { Null, Bool, Number, String, Array, Object };
    using Members = std::vector<std::pair<std::string, JsonValue>>;

    JsonValue() = default;
    static JsonValue Boolean(bool value) {
        JsonValue v(Kind::Bool);
        v.m_bool = value;
        return v;
    }
    static JsonValue Number(double value) {
        JsonValue v(Kind::Number);
        v.m_number = value;
        return v;
    }
    static JsonValue String(std::string value) {
        JsonValue v(Kind::String);
        v.m_string = std::move(value);
        return v;
    }
    static JsonValue Array(std::vector<JsonValue> items) {
        JsonValue v(Kind::Array);
        v.m_items = std::move(items);
        return v;
    }
    static JsonValue Object(Members members) {
        JsonValue v(Kind::Object);
        v.m_members = std::move(members);
        return v;
    }

    Kind GetKind() const { return m_kind; }
    bool IsNull() const { return m_kind == Kind::Null; }
    bool IsTrue() const { return m_kind == Kind::Bool && m_bool; }
    bool IsFalse() const { return m_kind == Kind::Bool && !m_bool; }
    // The number; NaN for anything else, so that comparisons fail.
    double AsNumber() const { return m_kind == Kind::Number ? m_number : std::nan(""); }
    // The text of a string; nullopt for anything else.
    std::optional<std::string> AsString() const {
        if (m_kind != Kind::String)
            return std::nullopt;
        return m_string;
    }
    // Elements of an array (empty for anything else).
    const std::vector<JsonValue>& Items() const { return m_items; }
    std::size_t Size() const { return m_kind == Kind::Array ? m_items.size() : m_members.size(); }
    const Members& GetMembers() const { return m_members; }

    bool Has(std::string_view name) const { return Find(name) != nullptr; }
    const JsonValue* Find(std::string_view name) const {
        for (const auto& member : m_members)
            if (member.first == name)
                return &member.second;
        return nullptr;
    }
    // A member or element; a missing one reads as null, so chained look-ups
    // in a test fail on the comparison instead of crashing.
    const JsonValue& operator[](std::string_view name) const {
        const JsonValue* found = Find(name);
        return found != nullptr ? *found : Missing();
    }
    const JsonValue& operator[](std::size_t index) const {
        return index < m_items.size() ? m_items[index] : Missing();
    }
    const JsonValue& Back() const { return m_items.empty() ? Missing() : m_items.back(); }

    friend bool operator==(const JsonValue& a, const JsonValue& b) {
        if (a.m_kind != b.m_kind)
            return false;
        switch (a.m_kind) {
        case Kind::Null:
            return true;
        case Kind::Bool:
            return a.m_bool == b.m_bool;
        case Kind::Number:
            return a.m_number == b.m_number;
        case Kind::String:
            return a.m_string == b.m_string;
        case Kind::Array:
            return a.m_items == b.m_items;
        case Kind::Object:
            if (a.m_members.size() != b.m_members.size())
                return false;
            for (const auto& member : a.m_members) {
                const JsonValue* other = b.Find(member.first);
                if (other == nullptr || !(*other == member.second))
                    return false;
            }
            return true;
        }
        return false;
    }

    // Compact JSON (strings with their bytes as they are, quotes and
    // backslashes escaped).
    std::string ToString() const {
        std::string out;
        Write(out);
        return out;
    }
    // GoogleTest prints values with this.
    friend void PrintTo(const JsonValue& value, std::ostream* out) { *out << value.ToString(); }

private:
    explicit JsonValue(Kind kind) : m_kind(kind) {}
    static const JsonValue& Missing() {
        static const JsonValue missing;
        return missing;
    }
    static void WriteString(std::string& out, const std::string& text) {
        out += '"';
        for (const char c : text) {
            if (c == '"' || c == '\\')
                out += '\\';
            out += c;
        }
        out += '"';
    }
    void Write(std::string& out) const {
        switch (m_kind) {
        case Kind::Null:
            out += "null";
            break;
        case Kind::Bool:
            out += m_bool ? "true" : "false";
            break;
        case Kind::Number: {
            char text[32];
            std::snprintf(text, sizeof text, "%.17g", m_number);
            out += text;
            break;
        }
        case Kind::String:
            WriteString(out, m_string);
            break;
        case Kind::Array:
            out += '[';
            for (std::size_t i = 0; i < m_items.size(); ++i) {
                if (i > 0)
                    out += ',';
                m_items[i].Write(out);
            }
            out += ']';
            break;
        case Kind::Object:
            out += '{';
            for (std::size_t i = 0; i < m_members.size(); ++i) {
                if (i > 0)
                    out += ',';
                WriteString(out, m_members[i].first);
                out += ':';
                m_members[i].second.Write(out);
            }
            out += '}';
            break;
        }
    }

    Kind m_kind = Kind::Null;
    bool m_bool = false;
    double m_number = 0;
    std::string m_string;
    std::vector<JsonValue> m_items;
    Members m_members;
};

namespace json_detail {

class Parser {
public:
    explicit Parser(std::string_view text) : m_text(text) {}

    std::optional<JsonValue> Document(std::string& error) {
        std::optional<JsonValue> value = Value(0);
        if (value) {
            SkipSpace();
            if (m_at != m_text.size()) {
                Fail("text after the value");
                value.reset();
            }
        }
        if (!value)
            error = m_error + " at byte " + std::to_string(m_errorAt);
        return value;
    }

private:
    static constexpr int kMaxDepth = 64;

    std::optional<JsonValue> Fail(const char* what) {
        if (m_error.empty()) {
            m_error = what;
            m_errorAt = m_at;
        }
        return std::nullopt;
    }
    void SkipSpace() {
        while (m_at < m_text.size() &&
               (m_text[m_at] == ' ' || m_text[m_at] == '\t' || m_text[m_at] == '\n' || m_text[m_at] == '\r'))
            ++m_at;
    }
    bool Take(char c) {
        if (m_at < m_text.size() && m_text[m_at] == c) {
            ++m_at;
            return true;
        }
        return false;
    }
    bool TakeWord(std::string_view word) {
        if (m_text.substr(m_at, word.size()) != word)
            return false;
        m_at += word.size();
        return true;
    }

    std::optional<JsonValue> Value(int depth) {
        SkipSpace();
        if (m_at >= m_text.size())
            return Fail("expected a value");
        const char c = m_text[m_at];
        if (c == '{' || c == '[') {
            if (depth >= kMaxDepth)
                return Fail("nested too deeply");
            return c == '{' ? ObjectValue(depth + 1) : ArrayValue(depth + 1);
        }
        if (c == '"') {
            std::optional<std::string> text = StringText();
            if (!text)
                return std::nullopt;
            return JsonValue::String(std::move(*text));
        }
        if (TakeWord("true"))
            return JsonValue::Boolean(true);
        if (TakeWord("false"))
            return JsonValue::Boolean(false);
        if (TakeWord("null"))
            return JsonValue();
        if (c == '-' || (c >= '0' && c <= '9'))
            return NumberValue();
        return Fail("expected a value");
    }

    std::optional<JsonValue> ObjectValue(int depth) {
        ++m_at; // '{'
        JsonValue::Members members;
        SkipSpace();
        if (Take('}'))
            return JsonValue::Object(std::move(members));
        for (;;) {
            SkipSpace();
            if (m_at >= m_text.size() || m_text[m_at] != '"')
                return Fail("expected a member name");
            const std::size_t nameAt = m_at;
            std::optional<std::string> name = StringText();
            if (!name)
                return std::nullopt;
            for (const auto& member : members) {
                if (member.first == *name) {
                    m_at = nameAt;
                    return Fail("duplicate member name");
                }
            }
            SkipSpace();
            if (!Take(':'))
                return Fail("expected ':'");
            std::optional<JsonValue> value = Value(depth);
            if (!value)
                return std::nullopt;
            members.emplace_back(std::move(*name), std::move(*value));
            SkipSpace();
            if (Take('}'))
                return JsonValue::Object(std::move(members));
            if (!Take(','))
                return Fail("expected ',' or '}'");
        }
    }

    std::optional<JsonValue> ArrayValue(int depth) {
        ++m_at; // '['
        std::vector<JsonValue> items;
        SkipSpace();
        if (Take(']'))
            return JsonValue::Array(std::move(items));
        for (;;) {
            std::optional<JsonValue> value = Value(depth);
            if (!value)
                return std::nullopt;
            items.push_back(std::move(*value));
            SkipSpace();
            if (Take(']'))
                return JsonValue::Array(std::move(items));
            if (!Take(','))
                return Fail("expected ',' or ']'");
        }
    }

    bool Digits() {
        const std::size_t start = m_at;
        while (m_at < m_text.size() && m_text[m_at] >= '0' && m_text[m_at] <= '9')
            ++m_at;
        return m_at > start;
    }

    std::optional<JsonValue> NumberValue() {
        const std::size_t start = m_at;
        Take('-');
        if (Take('0')) {
            if (m_at < m_text.size() && m_text[m_at] >= '0' && m_text[m_at] <= '9')
                return Fail("leading zero in a number");
        } else if (!Digits()) {
            return Fail("expected digits");
        }
        if (Take('.') && !Digits())
            return Fail("expected digits after '.'");
        if (Take('e') || Take('E')) {
            if (!Take('+'))
                Take('-');
            if (!Digits())
                return Fail("expected digits in the exponent");
        }
        // strtod reads the C locale's form, which the grammar above has
        // already narrowed to JSON's.
        const std::string text(m_text.substr(start, m_at - start));
        const double value = std::strtod(text.c_str(), nullptr);
        if (!std::isfinite(value)) {
            m_at = start;
            return Fail("number out of range");
        }
        return JsonValue::Number(value);
    }

    int HexDigit(char c) const {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    }
    std::optional<std::uint32_t> Hex4() {
        if (m_text.size() - m_at < 4)
            return std::nullopt;
        std::uint32_t value = 0;
        for (int i = 0; i < 4; ++i) {
            const int digit = HexDigit(m_text[m_at + i]);
            if (digit < 0)
                return std::nullopt;
            value = value * 16 + static_cast<std::uint32_t>(digit);
        }
        m_at += 4;
        return value;
    }
    static void AppendUtf8(std::string& out, std::uint32_t code) {
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (code >> 18));
            out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }
    // The length of the well-formed UTF-8 sequence at m_at, 0 if there is none.
    std::size_t Utf8Length() const {
        const auto byte = [&](std::size_t i) {
            return m_at + i < m_text.size() ? static_cast<unsigned char>(m_text[m_at + i]) : 0u;
        };
        const unsigned lead = byte(0);
        const auto tail = [&](std::size_t i) { return (byte(i) & 0xC0u) == 0x80u; };
        if (lead >= 0xC2 && lead <= 0xDF)
            return tail(1) ? 2 : 0;
        if (lead >= 0xE0 && lead <= 0xEF) {
            const unsigned second = byte(1);
            if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second >= 0xA0)) // overlong, surrogate
                return 0;
            return tail(1) && tail(2) ? 3 : 0;
        }
        if (lead >= 0xF0 && lead <= 0xF4) {
            const unsigned second = byte(1);
            if ((lead == 0xF0 && second < 0x90) ||
                (lead == 0xF4 && second >= 0x90)) // overlong, beyond U+10FFFF
                return 0;
            return tail(1) && tail(2) && tail(3) ? 4 : 0;
        }
        return 0;
    }

    std::optional<std::string> StringText() {
        ++m_at; // '"'
        std::string out;
        for (;;) {
            if (m_at >= m_text.size()) {
                Fail("unterminated string");
                return std::nullopt;
            }
            const unsigned char c = static_cast<unsigned char>(m_text[m_at]);
            if (c == '"') {
                ++m_at;
                return out;
            }
            if (c < 0x20) {
                Fail("control character in a string");
                return std::nullopt;
            }
            if (c >= 0x80) {
                const std::size_t length = Utf8Length();
                if (length == 0) {
                    Fail("invalid UTF-8 in a string");
                    return std::nullopt;
                }
                out.append(m_text.substr(m_at, length));
                m_at += length;
                continue;
            }
            ++m_at;
            if (c != '\\') {
                out += static_cast<char>(c);
                continue;
            }
            if (m_at >= m_text.size()) {
                Fail("unterminated string");
                return std::nullopt;
            }
            const char escape = m_text[m_at++];
            switch (escape) {
            case '"':
            case '\\':
            case '/':
                out += escape;
                break;
            case 'b':
                out += '\b';
                break;
            case 'f':
                out += '\f';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            case 'u': {
                std::optional<std::uint32_t> code = Hex4();
                if (!code) {
                    Fail("bad \\u escape");
                    return std::nullopt;
                }
                if (*code >= 0xD800 && *code < 0xDC00) {
                    // A high surrogate needs its low half right after it.
                    std::optional<std::uint32_t> low;
                    if (TakeWord("\\u"))
                        low = Hex4();
                    if (!low || *low < 0xDC00 || *low >= 0xE000) {
                        Fail("unpaired surrogate in a \\u escape");
                        return std::nullopt;
                    }
                    *code = 0x10000 + ((*code - 0xD800) << 10) + (*low - 0xDC00);
                } else if (*code >= 0xDC00 && *code < 0xE000) {
                    Fail("unpaired surrogate in a \\u escape");
                    return std::nullopt;
                }
                AppendUtf8(out, *code);
                break;
            }
            default:
                Fail("unknown escape in a string");
                return std::nullopt;
            }
        }
    }

    std::string_view m_text;
    std::size_t m_at = 0;
    std::string m_error;
    std::size_t m_errorAt = 0;
};

} // namespace json_detail

// The document's value, or nullopt with `error` saying what is wrong and at
// which byte.
inline std::optional<JsonValue> ParseJson(std::string_view text, std::string& error) {
    return json_detail::Parser(text).Document(error);
}

// A value written in the test itself; a malformed one throws, which fails
// the test.
inline JsonValue Json(std::string_view text) {
    std::string error;
    std::optional<JsonValue> value = ParseJson(text, error);
    if (!value)
        throw std::invalid_argument("malformed JSON in the test: " + error);
    return std::move(*value);
}

} // namespace test_support
