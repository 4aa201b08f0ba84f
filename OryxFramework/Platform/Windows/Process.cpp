#include "Platform/Process.h"

#include "Platform/Windows/CommandLine.h"
#include "Platform/Windows/WidePath.h"

#include <windows.h>

namespace Oryx::Platform {

bool StartProcess(const std::string& program, const std::vector<std::string>& arguments, std::string* error) {
    if (program.empty()) {
        if (error != nullptr)
            *error = "no program";
        return false;
    }
    std::vector<std::wstring> words;
    words.reserve(arguments.size() + 1);
    words.push_back(WidePath::Widen(program));
    for (const std::string& argument : arguments)
        words.push_back(WidePath::Widen(argument));
    // The program is named by itself (never searched for, never a command
    // interpreter); the command line carries the vector quoted so that the
    // child's CommandLineToArgvW or C runtime gives the same words back.
    std::wstring commandLine = CommandLine::Join(words);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(words.front().c_str(), commandLine.data(), nullptr, nullptr, FALSE,
                        CREATE_UNICODE_ENVIRONMENT, nullptr, nullptr, &startup, &info)) {
        if (error != nullptr)
            *error = "cannot start " + program + " (error " + std::to_string(GetLastError()) + ")";
        return false;
    }
    // Nothing waits for the child: its handles go at once.
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
    return true;
}

} // namespace Oryx::Platform
