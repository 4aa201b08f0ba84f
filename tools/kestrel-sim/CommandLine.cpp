/*
 * Parses the words of one kestrel-sim subcommand and the values inside them, turning every bad
 * input into a UsageError that carries exit status 2. Arguments splits the words once in its
 * constructor against a table of OptionSpec. The subcommand then queries options with Has and
 * Value and checks positional counts with ExpectPositionals. The number parsers require the whole
 * word to be consumed, so trailing text is an error rather than ignored. FormatNumber prints
 * limits in messages without a needless fraction.
 */
#include "CommandLine.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace kestrelsim {

namespace {

// A word such as "-5" or "-12" counts as positional, so negative numbers can be passed as values;
// "-x" does not.
bool LooksLikeNumber(std::string_view word) {
    return word.size() >= 2 && word[0] == '-' && (std::isdigit(static_cast<unsigned char>(word[1])) != 0);
}

std::string Quoted(std::string_view text) {
    return "\"" + std::string(text) + "\"";
}

} // namespace

Arguments::Arguments(const std::vector<std::string>& words, const std::vector<OptionSpec>& options) {
    bool optionsEnded = false;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string& word = words[i];
        // Words shorter than two characters, including a lone "-", are positional.
        if (optionsEnded || word.size() < 2 || word[0] != '-' || LooksLikeNumber(word)) {
            m_positionals.push_back(word);
            continue;
        }
        if (word == "--") {
            optionsEnded = true;
            continue;
        }
        // For "--rates=48000" the name is "--rates" and the value starts after the first '='.
        // Without '=', the whole word is the name.
        const std::size_t equals = word.find('=');
        const std::string name = word.substr(0, equals);
        const auto spec =
            std::find_if(options.begin(), options.end(), [&](const OptionSpec& o) { return o.name == name; });
        if (spec == options.end())
            throw UsageError("unknown option " + name);
        // m_options holds each option name at most once, so a repeat is refused rather than
        // overriding the first value.
        if (m_options.count(name) != 0)
            throw UsageError("option " + name + " given twice");
        std::optional<std::string> value;
        if (spec->takesValue) {
            if (equals != std::string::npos) {
                value = word.substr(equals + 1);
            } else if (i + 1 < words.size()) {
                // The next word is taken as the value whatever it looks like, so "--rates --all"
                // gives --rates the value "--all".
                value = words[++i];
            } else {
                throw UsageError("option " + name + " needs a value");
            }
        } else if (equals != std::string::npos) {
            throw UsageError("option " + name + " takes no value");
        }
        // Options without a value are stored with an empty optional, so Value returns nothing for
        // them and Has is the only way to see them.
        m_options.emplace(name, std::move(value));
    }
}

bool Arguments::Has(std::string_view name) const {
    // The map's transparent comparator lets a string_view be looked up without building a
    // std::string.
    return m_options.find(name) != m_options.end();
}

std::optional<std::string> Arguments::Value(std::string_view name) const {
    const auto it = m_options.find(name);
    if (it == m_options.end())
        return std::nullopt;
    return it->second;
}

void Arguments::ExpectPositionals(std::size_t min, std::size_t max) const {
    if (m_positionals.size() < min)
        throw UsageError("missing argument");
    if (m_positionals.size() > max)
        throw UsageError("unexpected argument " + Quoted(m_positionals[max]));
}

std::int64_t ParseInteger(std::string_view text, std::string_view what, std::int64_t min, std::int64_t max) {
    std::int64_t value = 0;
    const char* end = text.data() + text.size();
    // from_chars accepts a leading '-' but not '+' or spaces, and ptr must reach the end. "12x"
    // and "1e3" are therefore rejected as not whole numbers, and values beyond 64 bits come back
    // as an error code.
    const auto [ptr, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc() || ptr != end)
        throw UsageError(std::string(what) + ": not a whole number: " + Quoted(text));
    // The range check follows parsing. For example, "0" for --count with min 1 gives "--count: 0
    // is out of range (1 to 1000)".
    if (value < min || value > max) {
        throw UsageError(std::string(what) + ": " + std::string(text) + " is out of range (" +
                         std::to_string(min) + " to " + std::to_string(max) + ")");
    }
    return value;
}

namespace {

template <class T> T ParseUnsignedOf(std::string_view text, std::string_view what, std::string_view width) {
    int base = 10;
    std::string_view digits = text;
    // The prefix needs at least one character after it. "0xff" gives 255, while "0x" alone stays
    // base 10 and fails because parsing stops after the "0".
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
        base = 16;
        digits.remove_prefix(2);
    }
    T value = 0;
    const char* end = digits.data() + digits.size();
    const auto [ptr, error] = std::from_chars(digits.data(), end, value, base);
    // Overflow is checked before the generic error, so "4294967296" for 32 bits reports that it
    // does not fit rather than "not a number". from_chars does not accept a minus sign for
    // unsigned types.
    if (digits.empty() || error == std::errc::result_out_of_range)
        throw UsageError(std::string(what) + ": " + Quoted(text) + " does not fit in " + std::string(width));
    if (error != std::errc() || ptr != end)
        throw UsageError(std::string(what) + ": not a number: " + Quoted(text));
    return value;
}

} // namespace

std::uint32_t ParseUnsigned32(std::string_view text, std::string_view what) {
    return ParseUnsignedOf<std::uint32_t>(text, what, "32 bits");
}

std::uint64_t ParseUnsigned64(std::string_view text, std::string_view what) {
    return ParseUnsignedOf<std::uint64_t>(text, what, "64 bits");
}

double ParseNumber(std::string_view text, std::string_view what, double min) {
    double value = 0.0;
    const char* end = text.data() + text.size();
    const auto [ptr, error] = std::from_chars(text.data(), end, value);
    // from_chars for double accepts "inf" and "nan", which the isfinite test then rejects. A value
    // equal to min is allowed.
    if (text.empty() || error != std::errc() || ptr != end || !std::isfinite(value))
        throw UsageError(std::string(what) + ": not a number: " + Quoted(text));
    if (value < min)
        throw UsageError(std::string(what) + ": " + std::string(text) + " is below " + FormatNumber(min));
    return value;
}

std::vector<std::string> SplitList(std::string_view text) {
    std::vector<std::string> items;
    std::size_t start = 0;
    // Every comma causes a split. "" gives one empty item, "a,,b" gives three items with an empty
    // middle one, and "a," ends with an empty item.
    while (true) {
        const std::size_t comma = text.find(',', start);
        items.emplace_back(
            text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
        if (comma == std::string_view::npos)
            break;
        start = comma + 1;
    }
    return items;
}

bool ParseFlag(std::string_view text, std::string_view what) {
    static constexpr std::string_view kTrue[] = {"on", "true", "yes", "1"};
    static constexpr std::string_view kFalse[] = {"off", "false", "no", "0"};
    // Matching is exact and case-sensitive, so "On" or "TRUE" is refused.
    if (std::find(std::begin(kTrue), std::end(kTrue), text) != std::end(kTrue))
        return true;
    if (std::find(std::begin(kFalse), std::end(kFalse), text) != std::end(kFalse))
        return false;
    throw UsageError(std::string(what) + ": expected on or off, not " + Quoted(text));
}

devsim::DeviceId ParseDeviceId(std::string_view text) {
    // The length and digit rules live in DeviceId::FromHex; any text it refuses becomes a usage
    // error here.
    const std::optional<devsim::DeviceId> id = devsim::DeviceId::FromHex(text);
    if (!id)
        throw UsageError("not a device identifier (64 hexadecimal digits): " + Quoted(text));
    return *id;
}

std::string FormatNumber(double value) {
    char text[64];
    // Whole numbers below 1e15 in magnitude print with no fraction, so 48000.0 gives "48000".
    // Fractional or larger values, infinities and NaN go through to_chars.
    if (std::isfinite(value) && value == std::floor(value) && std::fabs(value) < 1e15) {
        std::snprintf(text, sizeof text, "%.0f", value);
        return text;
    }
    // The shortest text that reads back as the same number.
    const auto [end, error] = std::to_chars(text, text + sizeof text, value);
    // The fallback is reached only if to_chars reports an error.
    return error == std::errc() ? std::string(text, end) : std::string("nan");
}

} // namespace kestrelsim
