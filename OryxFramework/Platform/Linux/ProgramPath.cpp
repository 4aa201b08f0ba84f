#include "Platform/ProgramPath.h"

#include <cstddef>
#include <unistd.h>

namespace Oryx::Platform {

std::string GetProgramPath() {
    // readlink does not say how long the target is: grow until it fits.
    std::string path(256, '\0');
    for (;;) {
        const ssize_t length = readlink("/proc/self/exe", path.data(), path.size());
        if (length < 0)
            return std::string();
        if (static_cast<std::size_t>(length) < path.size()) {
            path.resize(static_cast<std::size_t>(length));
            return path;
        }
        if (path.size() >= (std::size_t{1} << 20))
            return std::string();
        path.resize(path.size() * 2);
    }
}

std::string GetProgramFolder() {
    std::string path = GetProgramPath();
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return std::string();
    // The root folder keeps its slash.
    path.resize(slash == 0 ? 1 : slash);
    return path;
}

} // namespace Oryx::Platform
