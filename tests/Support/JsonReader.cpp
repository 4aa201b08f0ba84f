// The JSON reader's parser: one pass over the text, failing at the first
// byte that breaks the grammar or the reader's limits.
#include "Support/JsonReader.h"

namespace test_support {

namespace {

// Recursive-descent parser over a borrowed view: m_at is the one cursor every method advances, and
// each parsing method returns nullopt on failure after Fail has recorded the message and the byte
// where m_at stood. Containers recurse back through Value with a depth count, so one Parser reads
// one document and is then dropped.
class Parser {
public:
    explicit Parser(std::string_view text) : m_text(text) {}

    // Reads exactly one value, then allows only white space up to the end; for "1 2" the value 1
    // parses, SkipSpace stops at byte 2 and the leftover fails there. The message and offset are
    // written into error only on failure, so a successful call leaves error as it was.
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

    // Keeps only the first failure, so the innermost point that broke is reported while callers
    // unwind; the offset is m_at at the call, so a caller wanting another position moves m_at
    // first. Returning nullopt lets value-returning methods write return Fail(...).
    std::optional<JsonValue> Fail(const char* what) {
        if (m_error.empty()) {
            m_error = what;
            m_errorAt = m_at;
        }
        return std::nullopt;
    }
    // Only JSON's four white-space bytes; anything else, such as a '/' opening a comment, is left
    // for the grammar to refuse.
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
    // substr clamps at the end of the text, so a truncated word such as "tru" compares unequal and
    // consumes nothing.
    bool TakeWord(std::string_view word) {
        if (m_text.substr(m_at, word.size()) != word)
            return false;
        m_at += word.size();
        return true;
    }

    // depth counts the containers already open; the check comes before the bracket is consumed, so
    // with 65 '[' the call at depth 64 fails at byte 64 and recursion never goes past 64
    // containers.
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
        // A number must start with '-' or a digit, so "+1", "NaN" and "Infinity" fall through to
        // "expected a value".
        if (c == '-' || (c >= '0' && c <= '9'))
            return NumberValue();
        return Fail("expected a value");
    }

    // Members stay in input order in a vector; each new name is checked against all earlier ones
    // by a linear scan.
    std::optional<JsonValue> ObjectValue(int depth) {
        ++m_at; // '{'
        JsonValue::Members members;
        SkipSpace();
        if (Take('}'))
            return JsonValue::Object(std::move(members));
        for (;;) {
            SkipSpace();
            // After a ',' this also catches a trailing comma: in {"a": 1,} the '}' at byte 8 is
            // not a quote.
            if (m_at >= m_text.size() || m_text[m_at] != '"')
                return Fail("expected a member name");
            const std::size_t nameAt = m_at;
            std::optional<std::string> name = StringText();
            if (!name)
                return std::nullopt;
            for (const auto& member : members) {
                if (member.first == *name) {
                    // Rewinds to the name's opening quote so the error points at the repeated
                    // name, byte 9 in {"a": 1, "a": 2}.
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

    // A trailing comma reaches Value with ']' and fails there as "expected a value", at byte 6 in
    // [1, 2,].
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

    // True only when at least one digit was consumed.
    bool Digits() {
        const std::size_t start = m_at;
        while (m_at < m_text.size() && m_text[m_at] >= '0' && m_text[m_at] <= '9')
            ++m_at;
        return m_at > start;
    }

    std::optional<JsonValue> NumberValue() {
        const std::size_t start = m_at;
        Take('-');
        // A leading '0' must stand alone: "012" fails at byte 1 on the '1', while "0.5" and "-0"
        // go on.
        if (Take('0')) {
            if (m_at < m_text.size() && m_text[m_at] >= '0' && m_text[m_at] <= '9')
                return Fail("leading zero in a number");
        } else if (!Digits()) {
            return Fail("expected digits");
        }
        // A '.' already taken must be followed by digits: "1." fails at byte 2.
        if (Take('.') && !Digits())
            return Fail("expected digits after '.'");
        if (Take('e') || Take('E')) {
            // At most one sign, '+' or '-', before the exponent digits.
            if (!Take('+'))
                Take('-');
            if (!Digits())
                return Fail("expected digits in the exponent");
        }
        // strtod reads the C locale's form, which the grammar above has
        // already narrowed to JSON's.
        const std::string text(m_text.substr(start, m_at - start));
        const double value = std::strtod(text.c_str(), nullptr);
        // An overflowing literal makes strtod return HUGE_VAL, which is infinite; m_at is moved
        // back so "1e999" fails at byte 0, the number's start. Underflow yields a finite value and
        // is accepted.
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
    // Reads four hex digits most significant first ("00e9" gives 0xE9) and advances only on
    // success, so a failure leaves m_at on the first digit; the subtraction cannot wrap because
    // m_at never passes the end.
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
    // Encodes by range; callers pass at most 0x10FFFF and never a lone surrogate. For U+00E9, 0xE9
    // >> 6 is 3 and 0xE9 & 0x3F is 0x29, giving C3 A9.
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
        // Bytes past the end read as 0, which is no continuation byte, so a sequence cut off by
        // the end of the text is rejected; leads 0x80 to 0xC1 and 0xF5 upward fall through to 0.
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

    // Starts with m_at on the opening quote and returns the decoded bytes with m_at just past the
    // closing quote; validated multibyte sequences are copied unchanged and escapes are decoded.
    std::optional<std::string> StringText() {
        ++m_at; // '"'
        std::string out;
        for (;;) {
            // "\"open" fails at byte 5, the end of the text.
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
            // Steps past the byte first, so failures inside an escape report positions after the
            // backslash.
            ++m_at;
            if (c != '\\') {
                out += static_cast<char>(c);
                continue;
            }
            if (m_at >= m_text.size()) {
                Fail("unterminated string");
                return std::nullopt;
            }
            // The escape letter is consumed before the switch, so an unknown one is reported after
            // it: byte 3 in "\x".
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
                    // A low half with no high half before it is refused as well.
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

    // A view only: the text must outlive the Parser, which ParseJson keeps to one call.
    std::string_view m_text;
    // Cursor into m_text; never beyond its size.
    std::size_t m_at = 0;
    // Empty until the first Fail, which sets it together with m_errorAt.
    std::string m_error;
    std::size_t m_errorAt = 0;
};

} // namespace

std::optional<JsonValue> ParseJson(std::string_view text, std::string& error) {
    return Parser(text).Document(error);
}

// The thrown message carries the parser's message and offset, so a bad literal in a test says
// where it went wrong.
JsonValue Json(std::string_view text) {
    std::string error;
    std::optional<JsonValue> value = ParseJson(text, error);
    if (!value)
        throw std::invalid_argument("malformed JSON in the test: " + error);
    return std::move(*value);
}

} // namespace test_support
