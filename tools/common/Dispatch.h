#pragma once
// The command dispatch both tools share: "PROGRAM COMMAND [ARGUMENTS]" with
// --help, -h, --version, "help [COMMAND]" and "COMMAND --help", the overview
// listing every command, and usage errors with a pointer to --help.
#include <algorithm>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

namespace toolcli {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

// What a tool tells the dispatcher about itself.
struct Program {
    std::string_view name;        // "asiohost"
    std::string_view version;     // printed after the name by --version
    std::string_view description; // one paragraph under the usage lines
    std::string_view environment; // the closing part of the overview
};

// Prints each line of message with the program's prefix and context.
inline void PrintError(std::string_view program, std::string_view context, std::string_view message) {
    std::size_t start = 0;
    while (start <= message.size()) {
        const std::size_t end = std::min(message.find('\n', start), message.size());
        std::cerr << program << ": " << context << message.substr(start, end - start) << "\n";
        start = end + 1;
    }
}

inline int Usage(std::string_view program, std::string_view message) {
    PrintError(program, "", message);
    std::cerr << "Try '" << program << " --help'.\n";
    return kExitUsage;
}

// True when the words ask for help before a "--" that ends the options.
inline bool AsksForHelp(const std::vector<std::string>& words) {
    for (const std::string& word : words) {
        if (word == "--")
            return false;
        if (word == "--help" || word == "-h")
            return true;
    }
    return false;
}

// The overview: usage, description, the commands with their summaries, the
// common options and the environment. Command needs `name` and `summary`.
template <class Command>
std::string Overview(const Program& program, const std::vector<Command>& commands) {
    std::string text = "Usage: " + std::string(program.name) + " COMMAND [ARGUMENTS]\n" + "       " +
                       std::string(program.name) + " COMMAND --help\n\n" + std::string(program.description) +
                       "\n\nCommands:\n";
    for (const Command& command : commands) {
        std::string line = "  " + std::string(command.name);
        line.resize(18, ' ');
        text += line + std::string(command.summary) + "\n";
    }
    text += "  help [COMMAND]  print this help or a command's\n"
            "\n"
            "Options:\n"
            "  --help     print this help\n"
            "  --version  print the version\n"
            "\n";
    text += program.environment;
    return text;
}

template <class Command>
const Command* FindCommand(const std::vector<Command>& commands, std::string_view name) {
    const auto it =
        std::find_if(commands.begin(), commands.end(), [&](const Command& c) { return c.name == name; });
    return it == commands.end() ? nullptr : &*it;
}

// The outcome of reading the command line: either finished (help, version or
// a usage error, with its exit code) or a command to run with its words.
template <class Command>
struct Dispatched {
    const Command* command = nullptr;
    std::vector<std::string> words;
    int exitCode = kExitOk;
};

// Reads argv: answers --help, --version, "help [COMMAND]" and "COMMAND --help"
// on standard output, refuses a missing or unknown command, and otherwise
// returns the command and the words after it. Command needs `name`,
// `summary` and `help`.
template <class Command>
Dispatched<Command> Dispatch(const Program& program, const std::vector<Command>& commands, int argc,
                             char** argv) {
    Dispatched<Command> result;
    std::vector<std::string> words(argv + (argc > 0 ? 1 : 0), argv + argc);
    if (words.empty()) {
        result.exitCode = Usage(program.name, "missing command");
        return result;
    }
    const std::string name = words.front();
    words.erase(words.begin());
    if (name == "--help" || name == "-h" || (name == "help" && words.empty())) {
        std::cout << Overview(program, commands);
        return result;
    }
    if (name == "--version") {
        std::cout << program.name << " " << program.version << "\n";
        return result;
    }
    if (name == "help") {
        const Command* command = FindCommand(commands, words.front());
        if (command == nullptr || words.size() > 1)
            result.exitCode = Usage(program.name, "help: unknown command \"" + words.front() + "\"");
        else
            std::cout << command->help;
        return result;
    }
    const Command* command = FindCommand(commands, name);
    if (command == nullptr) {
        result.exitCode = Usage(program.name, "unknown command \"" + name + "\"");
        return result;
    }
    if (AsksForHelp(words)) {
        std::cout << command->help;
        return result;
    }
    result.command = command;
    result.words = std::move(words);
    return result;
}

} // namespace toolcli
