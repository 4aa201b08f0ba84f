// asiohost: an ASIO host for the command line. Finds drivers through the
// registry as hosts do, creates them through their COM entry points, prints
// what they report and streams through them.
#include "DriverRegistry.h"
#include "DriverReport.h"
#include "common/Dispatch.h"
#include "common/Json.h"
#include "LoadedDriver.h"
#include "StreamCommand.h"
#include "StreamOptions.h"

#include <algorithm>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

namespace asiohost {

using tooljson::JsonNumber;
using tooljson::JsonString;

namespace {

using toolcli::kExitFailure;
using toolcli::kExitOk;

// One entry of the command table. Dispatch reads name, summary and help for the overview and the
// per-command help, and Main calls run with the words after the command name; run's return value
// becomes the process exit status.
struct Command {
    std::string_view name;
    std::string_view summary;
    std::string_view help;
    int (*run)(const std::vector<std::string>& words);
};

// The dispatcher appends this text to the end of the overview. The statuses it lists are kExitOk,
// kExitFailure and the kExitUsage that Usage returns.
constexpr std::string_view kEnvironmentHelp =
    "Environment:\n"
    "  KESTREL_REGISTRY  folder of the registry files (default $XDG_CONFIG_HOME/kestrel/registry,\n"
    "                    else ~/.config/kestrel/registry)\n"
    "\n"
    "Exit status: 0 success, 1 failure (no such driver, the driver cannot be created or its init\n"
    "fails), 2 bad usage.\n";

// Prints the message prefixed with "asiohost: " on standard error, adds the pointer to --help and
// returns exit status 2, so callers can return it directly.
int Usage(std::string_view message) {
    return toolcli::Usage("asiohost", message);
}

// Splits words into positionals and the --json flag; anything else starting
// with "--" is a usage error (reported through the return value).
bool ParseWords(const std::vector<std::string>& words, std::vector<std::string>& positionals, bool& json,
                std::string& error) {
    // Once "--" is seen, every later word is positional, even "--json" or "-x". Before it, any
    // word of two or more characters starting with '-' other than "--json" is refused, so "-v"
    // fails too, while a lone "-" is kept as a positional. json is only ever set here, so callers
    // start it at false.
    bool optionsEnded = false;
    for (const std::string& word : words) {
        if (!optionsEnded && word == "--") {
            optionsEnded = true;
        } else if (!optionsEnded && word == "--json") {
            json = true;
        } else if (!optionsEnded && word.size() > 1 && word[0] == '-') {
            error = "unknown option \"" + word + "\"";
            return false;
        } else {
            positionals.push_back(word);
        }
    }
    return true;
}

int RunList(const std::vector<std::string>& words) {
    std::vector<std::string> positionals;
    bool json = false;
    std::string error;
    if (!ParseWords(words, positionals, json, error))
        return Usage("list: " + error);
    if (!positionals.empty())
        return Usage("list: unexpected argument \"" + positionals.front() + "\"");
    // ListDrivers reports failure by filling error rather than by its result, so an empty list
    // with an empty error means no drivers are registered.
    const std::vector<RegisteredDriver> drivers = ListDrivers(&error);
    if (!error.empty()) {
        std::cerr << "asiohost: list: cannot read the registry: " << error << "\n";
        return kExitFailure;
    }
    if (json) {
        // Each entry is preceded by a newline, and every entry after the first also by a comma.
        // Two drivers give "[\n  {...},\n  {...}\n]}" and no drivers give "{\"drivers\": []}".
        std::cout << "{\"drivers\": [";
        for (std::size_t i = 0; i < drivers.size(); ++i) {
            const RegisteredDriver& d = drivers[i];
            std::cout << (i == 0 ? "\n" : ",\n") << "  {\"name\": " << JsonString(d.name)
                      << ", \"description\": " << JsonString(d.description) << ", \"clsid\": "
                      << JsonString(d.classIdText) << ", \"library\": " << JsonString(d.libraryPath)
                      << ", \"problem\": " << JsonString(d.problem) << "}";
        }
        std::cout << (drivers.empty() ? "]}\n" : "\n]}\n");
        return kExitOk;
    }
    if (drivers.empty()) {
        std::cout << "No ASIO drivers installed.\n";
        return kExitOk;
    }
    for (const RegisteredDriver& d : drivers) {
        std::cout << d.name << "\n";
        // The description is skipped when it only repeats the name.
        if (!d.description.empty() && d.description != d.name)
            std::cout << "  Description: " << d.description << "\n";
        std::cout << "  CLSID: " << d.classIdText << "\n";
        if (!d.libraryPath.empty())
            std::cout << "  Library: " << d.libraryPath << "\n";
        if (!d.problem.empty())
            std::cout << "  Problem: " << d.problem << "\n";
    }
    return kExitOk;
}

int RunInfo(const std::vector<std::string>& words) {
    std::vector<std::string> positionals;
    bool json = false;
    std::string error;
    if (!ParseWords(words, positionals, json, error))
        return Usage("info: " + error);
    // Zero positionals is allowed and selects the first registered driver.
    if (positionals.size() > 1)
        return Usage("info: more than one driver named");
    const std::vector<RegisteredDriver> drivers = ListDrivers(&error);
    if (!error.empty()) {
        std::cerr << "asiohost: info: cannot read the registry: " << error << "\n";
        return kExitFailure;
    }
    const RegisteredDriver* driver = nullptr;
    if (positionals.empty()) {
        if (drivers.empty()) {
            std::cerr << "asiohost: info: no ASIO drivers installed\n";
            return kExitFailure;
        }
        // This is the same driver that list prints first.
        driver = &drivers.front();
    } else {
        // Null here means no registered driver matched the word.
        driver = FindDriver(drivers, positionals.front());
        if (driver == nullptr) {
            std::cerr << "asiohost: info: no ASIO driver \"" << positionals.front() << "\"\n";
            return kExitFailure;
        }
    }
    LoadedDriver loaded;
    if (!loaded.Create(*driver, error)) {
        std::cerr << "asiohost: info: " << driver->name << ": " << error << "\n";
        return kExitFailure;
    }
    // The report is gathered while the driver is still created, and the driver is closed before
    // any output is written.
    const DriverReport report = CollectReport(*loaded.Get(), *driver);
    loaded.Close();
    if (json)
        PrintJson(std::cout, report);
    else
        PrintText(std::cout, report);
    // Standard output is flushed before the init failure goes to standard error, so on a shared
    // terminal the report appears before the error line.
    std::cout.flush();
    // A driver whose init fails still gets its report printed, but the command exits with status
    // 1. In JSON mode nothing extra is written to standard error.
    if (!report.initialised) {
        if (!json)
            std::cerr << "asiohost: info: " << driver->name << ": init failed: " << report.errorMessage << "\n";
        return kExitFailure;
    }
    return kExitOk;
}

const std::vector<Command>& AllCommands() {
    // The table is built once on the first call, and its order is the order of the overview's
    // command list.
    static const std::vector<Command> commands{
        {"list", "list the installed ASIO drivers",
         "Usage: asiohost list [--json]\n"
         "\n"
         "Lists the drivers registered below HKEY_LOCAL_MACHINE\\Software\\ASIO with their class ids\n"
         "and the libraries that HKEY_CLASSES_ROOT\\CLSID\\{...}\\InprocServer32 names.\n"
         "\n"
         "Options:\n"
         "  --json  one JSON document: {\"drivers\": [...]}\n",
         RunList},
        {"info", "print everything a driver reports",
         "Usage: asiohost info [DRIVER] [--json]\n"
         "\n"
         "Creates the driver as hosts do (DllGetClassObject, CreateInstance with the class id), calls\n"
         "init and prints its name, version, channels with names and groups, latencies, buffer sizes,\n"
         "the sample rates it accepts from a standard list, the current rate and the clock sources.\n"
         "When init fails, prints the driver's error message and exits with status 1.\n"
         "\n"
         "DRIVER is a name that list prints or a class id; by default the first driver listed.\n"
         "\n"
         "Options:\n"
         "  --json  one JSON document\n",
         RunInfo},
        {"stream", "stream through a driver and measure its callbacks", kStreamHelp, RunStream},
    };
    return commands;
}

int Main(int argc, char** argv) {
    const toolcli::Program program{"asiohost", ASIOHOST_VERSION, "An ASIO host for the command line.",
                                   kEnvironmentHelp};
    // Dispatch answers help, version and usage errors itself and returns a null command with the
    // exit code to use. A command comes back only when it is known and no help was asked for.
    const toolcli::Dispatched<Command> dispatched = toolcli::Dispatch(program, AllCommands(), argc, argv);
    if (dispatched.command == nullptr)
        return dispatched.exitCode;
    return dispatched.command->run(dispatched.words);
}

} // namespace

} // namespace asiohost

int main(int argc, char** argv) {
    return asiohost::Main(argc, argv);
}
