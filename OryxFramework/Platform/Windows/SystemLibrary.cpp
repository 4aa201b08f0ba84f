#include "Platform/Avrt.h"

#include <windows.h>

namespace Oryx::Platform {

std::string SystemLibraryPath(const char* baseName) {
    if (baseName == nullptr || *baseName == '\0')
        return {};
    // The system folder of this process's view (System32, or SysWOW64 for a
    // 32-bit process on 64-bit Windows, as the file system redirects it).
    char folder[MAX_PATH];
    const UINT length = GetSystemDirectoryA(folder, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return {};
    std::string path(folder, length);
    path += '\\';
    path += baseName;
    path += ".dll";
    return path;
}

} // namespace Oryx::Platform
