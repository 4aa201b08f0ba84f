#include "Platform/Avrt.h"

#include <climits>
#include <cstdlib>
#include <dlfcn.h>

namespace Oryx::Platform {

namespace {

// An address inside the module that linked this copy of the platform layer.
void ModuleMarker() {}

} // namespace

std::string SystemLibraryPath(const char* baseName) {
    if (baseName == nullptr || *baseName == '\0')
        return {};
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&ModuleMarker), &info) == 0 || info.dli_fname == nullptr)
        return {};
    // Hosts may load the module through a link; the system libraries sit
    // beside the module's real file.
    char resolved[PATH_MAX];
    if (realpath(info.dli_fname, resolved) == nullptr)
        return {};
    std::string path(resolved);
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return {};
    path.resize(slash + 1);
    path += "lib";
    path += baseName;
    path += ".so";
    return path;
}

} // namespace Oryx::Platform
