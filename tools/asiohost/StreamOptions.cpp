/*
 * Turns the words after `asiohost stream` into StreamOptions and holds the command's help text.
 * ParseStreamOptions walks the words once, separating options from the single positional driver
 * name. It checks each value with ParseInt, ParseDecimal or ParseChannelList, stops at the first
 * problem with a message in error, and then checks combinations of options. Options that are not
 * given keep their StreamOptions values; an unset channel list is different from an explicit
 * "none", which is an empty list.
 */
#include "StreamOptions.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string_view>

namespace asiohost {

namespace {

// Most channels per direction a list may name (the ASIO channel numbers of
// larger interfaces still fit).
constexpr std::int32_t kMaxChannelNumber = 1023;
// These caps bound --duration, --rate and --tone; no value above them is accepted.
constexpr double kMaxDurationSeconds = 1e7;
constexpr double kMaxRate = 1e6;

// The whole text must be a base-10 integer. from_chars accepts a leading '-', so "-3" parses,
// while "+3", " 3", "3x" and values overflowing int64 fail.
bool ParseInt(std::string_view text, std::int64_t& value) {
    if (text.empty())
        return false;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size();
}

// A finite decimal number, without sign, exponent, hex or inf/nan spellings.
bool ParseDecimal(std::string_view text, double& value) {
    // The character filter rejects signs, exponents, hex, "inf" and "nan" before from_chars runs.
    // "." alone fails in from_chars, and "1.2.3" fails the end check because only "1.2" is
    // consumed.
    if (text.empty() || text.find_first_not_of("0123456789.") != std::string_view::npos)
        return false;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size() && std::isfinite(value);
}

} // namespace

// The text the command prints for its usage; it repeats the defaults and limits that the parsers
// below enforce.
const char* const kStreamHelp =
    "Usage: asiohost stream [DRIVER] [options]\n"
    "\n"
    "Creates and initialises the driver, creates buffers for its channels, starts it and streams,\n"
    "copying each input to the output of the same number (or playing a test tone), while it\n"
    "measures the driver's callbacks. At the end it prints a report: callbacks, sample position\n"
    "continuity (steps of one buffer size, gaps, repeats), halves out of alternation, the period\n"
    "jitter, the latency from the device's buffer-switch signal to the callback (p50, p99, max),\n"
    "reset requests and resets, and the messages the driver sent.\n"
    "\n"
    "When the driver asks for a reset (kAsioResetRequest, kAsioBufferSizeChange) the stream is\n"
    "stopped, the buffers disposed, the driver released, created and initialised again, and the\n"
    "stream restarts with the driver's preferred buffer size and current rate. When that fails (the\n"
    "device is gone) the report is printed and the exit status is 1.\n"
    "\n"
    "DRIVER is a name that list prints or a class id; by default the first driver listed.\n"
    "\n"
    "Options:\n"
    "  --inputs LIST       input channels to create, e.g. 0,1,4-7, or none (default: all)\n"
    "  --outputs LIST      output channels to create, likewise (default: all)\n"
    "  --buffer-size N     buffer size in samples (default: the driver's preferred size)\n"
    "  --rate HZ           set this sample rate before streaming (default: keep the current rate)\n"
    "  --duration SECONDS  how long to stream; 0 streams until SIGINT or SIGTERM (default 5)\n"
    "  --tone HZ           play a sine of HZ on every output instead of copying the inputs\n"
    "  --no-time-info      ask for bufferSwitch callbacks instead of bufferSwitchTimeInfo\n"
    "  --wav PATH          capture the inputs to a WAV file (32-bit integer PCM, one channel per\n"
    "                      created input)\n"
    "  --json              print the report as one JSON document\n"
    "\n"
    "A progress line (elapsed time, callbacks, missed halves, latency p50) goes to standard error\n"
    "when it is a terminal. SIGINT and SIGTERM end the stream cleanly (exit status 0).\n"
    "\n"
    "Exit status: 0 success, 1 failure (no such driver, init, createBuffers or start fails, a\n"
    "reset fails, the WAV file cannot be written), 2 bad usage.\n";

// "0,1,4-7" gives 0,1,4,5,6,7, kept in the order written. "7-4", "3-", "-3", "" and a trailing
// comma as in "0," are rejected: each makes one side empty, fails ParseInt, or puts first above
// last. "1,0-2" fails because 1 is named twice.
bool ParseChannelList(const std::string& text, std::vector<std::int32_t>& channels, std::string& error) {
    // Cleared first, so on failure channels can hold a partial list. The caller parses into a
    // local list for that reason.
    channels.clear();
    if (text == "none")
        return true;
    std::string_view rest = text;
    for (;;) {
        const std::size_t comma = rest.find(',');
        const std::string_view item = rest.substr(0, comma);
        const std::size_t dash = item.find('-');
        std::int64_t first = 0;
        std::int64_t last = 0;
        const bool ok = dash == std::string_view::npos
                            ? ParseInt(item, first) && (last = first, true)
                            : ParseInt(item.substr(0, dash), first) && ParseInt(item.substr(dash + 1), last);
        // Channel numbers must lie between 0 and kMaxChannelNumber inclusive.
        if (!ok || first < 0 || last > kMaxChannelNumber || first > last) {
            error = "bad channel list \"" + text + "\" (expected e.g. 0,1,4-7 or none)";
            return false;
        }
        for (std::int64_t c = first; c <= last; ++c) {
            // A linear search, bounded because a list can name at most 1024 distinct channels.
            if (std::find(channels.begin(), channels.end(), c) != channels.end()) {
                error = "channel " + std::to_string(c) + " named twice in \"" + text + "\"";
                return false;
            }
            channels.push_back(static_cast<std::int32_t>(c));
        }
        if (comma == std::string_view::npos)
            return true;
        rest.remove_prefix(comma + 1);
    }
}

// An option given twice keeps its last value, since each occurrence overwrites the field.
bool ParseStreamOptions(const std::vector<std::string>& words, StreamOptions& options, std::string& error) {
    std::vector<std::string> positionals;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string& word = words[i];
        // A lone "-" and any word that does not start with '-' are positional. After "--", every
        // word is positional, even one like "--json".
        if (optionsEnded || word.size() < 2 || word[0] != '-') {
            positionals.push_back(word);
            continue;
        }
        if (word == "--") {
            optionsEnded = true;
            continue;
        }
        // "--name value" or "--name=value".
        std::string name = word;
        std::optional<std::string> inlineValue;
        // Splits at the first '=', so "--wav=a=b" names the file "a=b", and "--rate=" yields an
        // empty value that the checks below reject.
        if (const std::size_t eq = word.find('='); eq != std::string::npos) {
            name = word.substr(0, eq);
            inlineValue = word.substr(eq + 1);
        }
        // The two flags reject "=value" but set their field whenever repeated.
        if (name == "--json" || name == "--no-time-info") {
            if (inlineValue) {
                error = name + " takes no value";
                return false;
            }
            if (name == "--json")
                options.json = true;
            else
                options.timeInfo = false;
            continue;
        }
        static constexpr std::string_view kValued[] = {"--inputs",   "--outputs", "--buffer-size", "--rate",
                                                       "--duration", "--tone",    "--wav"};
        // Single-dash spellings such as "-j" are unknown options.
        if (std::find(std::begin(kValued), std::end(kValued), name) == std::end(kValued)) {
            error = "unknown option \"" + word + "\"";
            return false;
        }
        std::string value;
        if (inlineValue) {
            value = *inlineValue;
        } else if (i + 1 < words.size()) {
            // The next word is consumed as the value whatever it looks like. "--duration --json"
            // therefore fails as a bad duration instead of setting --json.
            value = words[++i];
        } else {
            error = name + " needs a value";
            return false;
        }
        std::int64_t integer = 0;
        double number = 0.0;
        if (name == "--inputs" || name == "--outputs") {
            std::vector<std::int32_t> list;
            if (!ParseChannelList(value, list, error))
                return false;
            (name == "--inputs" ? options.inputs : options.outputs) = std::move(list);
        } else if (name == "--buffer-size") {
            // The buffer size must be 1 to 2^20 samples, which also keeps the int32_t cast exact.
            if (!ParseInt(value, integer) || integer < 1 || integer > (1 << 20)) {
                error = "--buffer-size: expected a number of samples, not \"" + value + "\"";
                return false;
            }
            options.bufferSize = static_cast<std::int32_t>(integer);
        } else if (name == "--rate") {
            if (!ParseDecimal(value, number) || number <= 0.0 || number > kMaxRate) {
                error = "--rate: expected a rate in Hz, not \"" + value + "\"";
                return false;
            }
            options.rate = number;
        } else if (name == "--duration") {
            // Zero is accepted and means "until interrupted". Negative values cannot occur because
            // ParseDecimal rejects '-'.
            if (!ParseDecimal(value, number) || number > kMaxDurationSeconds) {
                error = "--duration: expected seconds (0: until interrupted), not \"" + value + "\"";
                return false;
            }
            options.durationSeconds = number;
        } else if (name == "--tone") {
            if (!ParseDecimal(value, number) || number <= 0.0 || number > kMaxRate) {
                error = "--tone: expected a frequency in Hz, not \"" + value + "\"";
                return false;
            }
            options.toneHz = number;
        } else {
            // Catches both "--wav=" and an empty next word.
            if (value.empty()) {
                error = "--wav: expected a file path";
                return false;
            }
            options.wavPath = value;
        }
    }
    // With no positional word the driver field keeps its default.
    if (positionals.size() > 1) {
        error = "more than one driver named";
        return false;
    }
    if (!positionals.empty())
        options.driver = positionals.front();
    // Rejected only when both lists are explicitly "none". "--inputs none" alone still streams all
    // outputs.
    if (options.inputs && options.inputs->empty() && options.outputs && options.outputs->empty()) {
        error = "no channels to stream (--inputs none and --outputs none)";
        return false;
    }
    // Only an explicit "--inputs none" conflicts with --wav; leaving the inputs unset passes.
    if (!options.wavPath.empty() && options.inputs && options.inputs->empty()) {
        error = "--wav needs at least one input";
        return false;
    }
    return true;
}

} // namespace asiohost
