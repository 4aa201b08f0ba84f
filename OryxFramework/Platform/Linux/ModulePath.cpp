#include "Platform/ModulePath.h"

#include <dlfcn.h>
#include <filesystem>
#include <system_error>

namespace Oryx::Platform {

std::string GetModulePath(const void* address) {
    Dl_info info{};
    if (address == nullptr || dladdr(address, &info) == 0 || info.dli_fname == nullptr ||
        *info.dli_fname == '\0')
        return {};
    // The name is the one the module was loaded by, which may be relative.
    std::error_code error;
    const std::filesystem::path path = std::filesystem::absolute(info.dli_fname, error);
    return error ? std::string() : path.lexically_normal().string();
}

} // namespace Oryx::Platform
