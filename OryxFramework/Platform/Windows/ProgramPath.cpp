#include "Platform/ProgramPath.h"

#include "Platform/Windows/WidePath.h"

#include <windows.h>

namespace Oryx::Platform {

std::string GetProgramPath() {
    // GetModuleFileNameW cuts the name to the buffer: grow until it fits.
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0)
            return std::string();
        if (length < path.size()) {
            path.resize(length);
            return WidePath::Narrow(path);
        }
        if (path.size() >= 32768)
            return std::string();
        path.resize(path.size() * 2);
    }
}

std::string GetProgramFolder() {
    std::string path = GetProgramPath();
    const std::size_t separator = path.find_last_of("\\/");
    if (separator == std::string::npos)
        return std::string();
    // A drive's root folder keeps its separator ("C:\").
    path.resize(separator == 2 && path[1] == ':' ? 3 : separator);
    return path;
}

} // namespace Oryx::Platform
