// Kestrel: the control panel. Runs the framework shell (strings and skin,
// single instance, main window with "mainControl", event loop) and ends with
// the shell's exit code: 1 after a normal run, -1 when start-up fails or
// another copy is running.
#include "Application/Application.h"
#include "Application/Shell.h"
#include "Platform/MessageBox.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

#ifndef KESTREL_VERSION
#define KESTREL_VERSION "0.0.0"
#endif

namespace {

constexpr const char* kUsage =
    "Usage: Kestrel [options]\n"
    "The Kestrel control panel.\n"
    "\n"
    "  --help           show this text and exit\n"
    "  --version        show the version and exit\n"
    "  --scale N        draw the window at the whole-number scale N (1 to 8;\n"
    "                   default: the desktop's scale)\n"
    "  --skin-dir DIR   read Skins.xml, StringTables.xml and FrameworkStrings.xml\n"
    "                   from DIR instead of the program's own resources\n"
    "  -renderer_gdi    draw with the raster renderer (stored for later runs)\n"
    "  -DEBUG_CONSOLE   trace to the debug console; -DEBUG_CONSOLE:PORT:HOST\n"
    "                   sends the trace to a UDP port\n";

// The shell of the process.
Oryx::MFCFrameworkApp<LApplication> theApp;

} // namespace

int main(int argc, char** argv) {
    int scale = 0;
    std::string commandLine;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("Kestrel %s\n", KESTREL_VERSION);
            return 0;
        }
        if (std::strcmp(argv[i], "--scale") == 0) {
            char* end = nullptr;
            const long value = i + 1 < argc ? std::strtol(argv[i + 1], &end, 10) : 0;
            if (i + 1 >= argc || end == argv[i + 1] || *end != '\0' || value < 1 || value > 8) {
                std::fprintf(stderr, "Kestrel: --scale wants a whole number from 1 to 8\n%s", kUsage);
                return 2;
            }
            scale = static_cast<int>(value);
            ++i;
            continue;
        }
        if (std::strcmp(argv[i], "--skin-dir") == 0) {
            if (i + 1 >= argc || argv[i + 1][0] == '\0') {
                std::fprintf(stderr, "Kestrel: --skin-dir wants a folder\n%s", kUsage);
                return 2;
            }
            Oryx::LFrameworkApp::SetResourceFolder(Oryx::String(argv[i + 1]));
            ++i;
            continue;
        }
        if (!commandLine.empty())
            commandLine += ' ';
        commandLine += argv[i];
    }
    Oryx::SetProgramVersionInfo(&LApplication::GetVersionInfo());
    theApp.SetScale(scale);
    try {
        return theApp.FrameworkWinMain(commandLine, -1);
    } catch (const std::exception& error) {
        // An error out of the running shell ends it in order: the error's
        // text in the start-up box, exit code -1.
        std::fprintf(stderr, "Kestrel: %s\n", error.what());
        Oryx::Platform::MessageBoxRequest request;
        request.caption = "Error";
        request.text = error.what();
        request.icon = Oryx::Platform::MessageBoxIcon::Error;
        Oryx::Platform::ShowMessageBox(request);
        return -1;
    }
}
