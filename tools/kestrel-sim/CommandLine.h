#pragma once
// Command-line parsing for kestrel-sim: errors that carry their exit code,
// options of a subcommand, and strict number and identifier parsing.
#include "devsim/DeviceId.h"

#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace kestrelsim {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

// A subcommand that cannot go on; the message is printed and the program
// exits with the code.
class CommandError : public std::runtime_error {
public:
    CommandError(int exitCode, const std::string& message)
        : std::runtime_error(message), m_exitCode(exitCode) {}
    int ExitCode() const noexcept { return m_exitCode; }

private:
    int m_exitCode;
};

// Bad input: exit code 2.
class UsageError : public CommandError {
public:
    explicit UsageError(const std::string& message) : CommandError(kExitUsage, message) {}
};

// The request was well-formed but could not be carried out: exit code 1.
class Failure : public CommandError {
public:
    explicit Failure(const std::string& message) : CommandError(kExitFailure, message) {}
};

struct OptionSpec {
    std::string_view name; // with the leading "--"
    bool takesValue;
};

// The arguments of one subcommand split into options and positional words.
// Options come as "--name VALUE" or "--name=VALUE"; "--" ends the options.
// Words that look like negative numbers are positional. An option given
// twice, an unknown option or a missing value is a usage error.
class Arguments {
public:
    Arguments(const std::vector<std::string>& words, const std::vector<OptionSpec>& options);

    bool Has(std::string_view name) const;
    std::optional<std::string> Value(std::string_view name) const;
    const std::vector<std::string>& Positionals() const noexcept { return m_positionals; }
    // Usage error unless there are between min and max positional words.
    void ExpectPositionals(std::size_t min, std::size_t max) const;

private:
    std::map<std::string, std::optional<std::string>, std::less<>> m_options;
    std::vector<std::string> m_positionals;
};

// Whole-word parsers; `what` names the value in the error message.
std::int64_t ParseInteger(std::string_view text, std::string_view what, std::int64_t min, std::int64_t max);
// Decimal, or hexadecimal after "0x".
std::uint32_t ParseUnsigned32(std::string_view text, std::string_view what);
std::uint64_t ParseUnsigned64(std::string_view text, std::string_view what);
// A finite number at least min.
double ParseNumber(std::string_view text, std::string_view what, double min);
std::vector<std::string> SplitList(std::string_view text);
// on/off, true/false, yes/no, 1/0.
bool ParseFlag(std::string_view text, std::string_view what);
// 64 hexadecimal digits.
devsim::DeviceId ParseDeviceId(std::string_view text);

// A number as it is best read: whole numbers without a fraction.
std::string FormatNumber(double value);

} // namespace kestrelsim
