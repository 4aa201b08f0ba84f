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

// The document's value, or nullopt with `error` saying what is wrong and at
// which byte.
std::optional<JsonValue> ParseJson(std::string_view text, std::string& error);

// A value written in the test itself; a malformed one throws, which fails
// the test.
JsonValue Json(std::string_view text);

} // namespace test_support
