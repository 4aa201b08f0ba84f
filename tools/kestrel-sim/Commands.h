#pragma once
// The subcommands of kestrel-sim. Each takes the words after its name and
// returns the exit code; errors come as CommandError.
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace kestrelsim {

struct Command {
    std::string_view name;
    std::string_view summary; // one line for the overview
    std::string help;         // the whole help text of the subcommand
    int (*run)(const std::vector<std::string>& words, std::ostream& out);
};

// In the order the overview lists them.
const std::vector<Command>& AllCommands();

// The lines describing the settings of `set`.
std::string SetHelpSettings();

int RunInstall(const std::vector<std::string>& words, std::ostream& out);
int RunUninstall(const std::vector<std::string>& words, std::ostream& out);
int RunPlug(const std::vector<std::string>& words, std::ostream& out);
int RunUnplug(const std::vector<std::string>& words, std::ostream& out);
int RunRemove(const std::vector<std::string>& words, std::ostream& out);
int RunSet(const std::vector<std::string>& words, std::ostream& out);
int RunStep(const std::vector<std::string>& words, std::ostream& out);
int RunShow(const std::vector<std::string>& words, std::ostream& out);
int RunWaitChange(const std::vector<std::string>& words, std::ostream& out);

} // namespace kestrelsim
