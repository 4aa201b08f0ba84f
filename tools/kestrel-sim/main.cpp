// kestrel-sim: installs the registry entries of the Kestrel software and
// plugs, unplugs, drives and inspects simulated Kestrel devices.
#include "CommandLine.h"
#include "Commands.h"
#include "common/Dispatch.h"

#include <algorithm>
#include <exception>
#include <iostream>
#include <sstream>

namespace kestrelsim {

namespace {

constexpr std::string_view kEnvironmentHelp =
    "Environment:\n"
    "  KESTREL_REGISTRY  folder of the registry files (default $XDG_CONFIG_HOME/kestrel/registry,\n"
    "                    else ~/.config/kestrel/registry)\n"
    "  XDG_RUNTIME_DIR   the simulated devices live in $XDG_RUNTIME_DIR/kestrel (else /tmp/kestrel-UID)\n"
    "\n"
    "Exit status: 0 success, 1 failure (refused change, unknown device, registry error), 2 bad usage.\n";

constexpr std::string_view kIdHelp =
    "A device is named by its identifier, the 64 hexadecimal digits that plug and show print.\n";

std::string Help(std::string_view usage, std::string_view body) {
    return "Usage: kestrel-sim " + std::string(usage) + "\n\n" + std::string(body);
}

std::vector<Command> MakeCommands() {
    return {
        {"install", "write the registry entries of an installation",
         Help(
             "install [--prefix DIR]",
             "Writes the registry entries of an installation, in the 64-bit and in the 32-bit view:\n"
             "  HKLM\\Software\\Tarnwell\\Audio\\Drivers\\{6A3F0C1E-4B27-4D9A-9E5C-2F81B7D04A63} with\n"
             "    \"SoftwarePath\", \"HwlinkLib\", \"ControlPanelApp\", \"DriverName\" and \"ProductCode\";\n"
             "  the uninstall entry "
             "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\PRODUCTCODE\n"
             "    with \"DisplayVersion\";\n"
             "  the ASIO registration HKLM\\Software\\ASIO\\Kestrel ASIO (\"CLSID\", \"Description\");\n"
             "  the COM class HKCR\\CLSID\\{6A3F0C1E-4B27-4D9A-9E5C-2F81B7D04A63}\\InprocServer32 (the\n"
             "    driver library's path, \"ThreadingModel\").\n"
             "Running it again writes the same values; devices keep their entries.\n"
             "\n"
             "Options:\n"
#ifdef _WIN32
             "  --prefix DIR  the software lives in DIR: Hwlink.dll, the control panel Kestrel.exe and\n"
             "                the driver Auralis.dll. By default: the files of this build.\n"),
#else
             "  --prefix DIR  the software lives in DIR: libHwlink.so, the control panel Kestrel and\n"
             "                the driver libAuralis.so. By default: the files of this build.\n"),
#endif
         RunInstall},
        {"uninstall", "remove the registry entries of the installation and the devices",
         Help("uninstall", "Removes every entry that install and plug wrote, in both views.\n"),
         RunUninstall},
        {"plug", "add simulated devices and their registry entries",
         Help("plug [--count N] [--inputs N] [--outputs N] [--rates LIST] [--buffer MIN,MAX,STEP] [--id ID]",
              "Plugs new simulated devices, writes for each its \"LastPath\" (the kernel device path\n"
              "/dev/kestrel/ID) below the driver key in the 32-bit view, and prints their identifiers,\n"
              "one a line.\n"
              "\n"
              "Options:\n"
              "  --count N             how many devices (default 1)\n"
              "  --inputs N            input channels, 0 to 20 (default 8)\n"
              "  --outputs N           output channels, 0 to 20 (default 8)\n"
              "  --rates LIST          offered sample rates, comma-separated\n"
              "                        (default 44100,48000,88200,96000,176400,192000)\n"
              "  --buffer MIN,MAX,STEP offered buffer sizes; STEP -1 doubles (default 64,2048,-1)\n"
              "  --id ID               plug the device of this identifier: a known device is attached\n"
              "                        again with its state, an unknown one is created\n"),
         RunPlug},
        {"unplug", "detach devices (their state stays)",
         Help("unplug ID...|--first|--all",
              "Detaches devices: they read as not attached and stop streaming; their state and\n"
              "registry entries stay. plug --id attaches a device again. --all detaches every attached\n"
              "device, --first the first device.\n\n" +
                  std::string(kIdHelp)),
         RunUnplug},
        {"remove", "forget devices and their registry entries",
         Help("remove ID...|--first|--all",
              "Forgets devices and removes their registry entries. Refused while a process uses\n"
              "the device.\n\n" +
                  std::string(kIdHelp)),
         RunRemove},
        {"set", "change a value of a device",
         Help("set ID|--first KEY VALUE",
              "Changes one value of a device, as the hardware would. A value the device does not\n"
              "offer is refused with an error (exit status 1) and changes nothing.\n"
              "\n"
              "While the device streams, it keeps the rate and buffer size it started with; a change\n"
              "of the rate or the clock source raises status bit 0x10, a change of the buffer size\n"
              "0x20, once per change. The next start clears these two bits. With input-source\n"
              "loopback, input channel N receives what the host wrote to output channel N (silence\n"
              "without such an output); a change takes effect at once, also while streaming.\n"
              "\n"
              "Settings:\n" +
                  SetHelpSettings() + "\n" + std::string(kIdHelp)),
         RunSet},
        {"step", "complete periods of a stepped clock",
         Help("step ID|--first [PERIODS]",
              "Lets the clock of a streaming device in clock-mode stepped complete PERIODS more\n"
              "periods (default 1): each writes an input half and signals the next buffer switch,\n"
              "so a host sees its halves one at a time. Refused for a free-running clock.\n\n" +
                  std::string(kIdHelp)),
         RunStep},
        {"show", "print the state of every device",
         Help("show [--json]", "Prints the state of every known device.\n"
                               "\n"
                               "Options:\n"
                               "  --json  one JSON document: {\"devices\": [...]}\n"),
         RunShow},
        {"wait-change", "wait until a device changes",
         Help("wait-change [--timeout SECONDS]",
              "Waits until any device changes (a value, a plug, an unplug), then prints \"changed\".\n"
              "\n"
              "Options:\n"
              "  --timeout SECONDS  give up after this long (exit status 1)\n"),
         RunWaitChange},
    };
}

int Main(int argc, char** argv) {
    const toolcli::Program program{
        "kestrel-sim", KESTREL_SIM_VERSION,
        "Installs the registry entries of the Kestrel software and drives simulated Kestrel devices.",
        kEnvironmentHelp};
    const toolcli::Dispatched<Command> dispatched = toolcli::Dispatch(program, AllCommands(), argc, argv);
    const Command* command = dispatched.command;
    if (command == nullptr)
        return dispatched.exitCode;
    const std::string context = std::string(command->name) + ": ";
    try {
        const int code = command->run(dispatched.words, std::cout);
        std::cout.flush();
        return code;
    } catch (const CommandError& error) {
        std::cout.flush();
        toolcli::PrintError("kestrel-sim", context, error.what());
        if (error.ExitCode() == kExitUsage)
            std::cerr << "Try 'kestrel-sim " << command->name << " --help'.\n";
        return error.ExitCode();
    }
}

} // namespace

const std::vector<Command>& AllCommands() {
    static const std::vector<Command> commands = MakeCommands();
    return commands;
}

} // namespace kestrelsim

int main(int argc, char** argv) {
    try {
        return kestrelsim::Main(argc, argv);
    } catch (const std::exception& error) {
        std::cerr << "kestrel-sim: " << error.what() << "\n";
        return kestrelsim::kExitFailure;
    }
}
