/*
 * Wraps dlopen, dlclose and dlsym. The open and lookup calls return null on failure and fill error
 * with dlerror's text, or with a fixed fallback text.
 */
#include "Platform/Common/SystemModule.h"

#include <dlfcn.h>

namespace Oryx::Platform {

namespace {

std::string LastDlError(const char* fallback) {
    const char* text = dlerror();
    return text != nullptr ? std::string(text) : std::string(fallback);
}

} // namespace

void* OpenSystemModule(const std::string& path, std::string& error) {
    // Clearing dlerror first makes the text read after a failure belong to this call.
    dlerror();
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr)
        error = LastDlError("cannot load module");
    return handle;
}

void CloseSystemModule(void* handle) noexcept {
    dlclose(handle);
}

void* FindSystemSymbol(void* handle, const char* name, std::string& error) {
    dlerror();
    void* address = dlsym(handle, name);
    if (address == nullptr)
        error = LastDlError("symbol not found");
    return address;
}

} // namespace Oryx::Platform
