// install and uninstall: the registry entries of an installation.
#include "CommandLine.h"
#include "Commands.h"
#include "Installation.h"

namespace kestrelsim {

// Without --prefix the files are the ones the build left in its tree; with it, all of them are
// taken to sit in that one folder.
int RunInstall(const std::vector<std::string>& words, std::ostream& out) {
    const Arguments args(words, {{"--prefix", true}});
    args.ExpectPositionals(0, 0);
    const std::optional<std::string> prefix = args.Value("--prefix");
    const InstallLayout layout = prefix ? PrefixLayout(*prefix) : BuildTreeLayout();
    Install(layout, KESTREL_SIM_VERSION);
    out << "Installed: software in " << layout.softwarePath << ", driver " << layout.driverPath << "\n";
    return kExitOk;
}

int RunUninstall(const std::vector<std::string>& words, std::ostream& out) {
    const Arguments args(words, {});
    args.ExpectPositionals(0, 0);
    // Both outcomes exit with kExitOk; only the message tells whether any entry was removed.
    out << (Uninstall() ? "Uninstalled.\n" : "Nothing was installed.\n");
    return kExitOk;
}

} // namespace kestrelsim
