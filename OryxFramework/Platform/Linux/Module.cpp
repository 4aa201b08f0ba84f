#include "Platform/Module.h"

#include <dlfcn.h>

namespace Oryx::Platform {

namespace {

std::string LastDlError(const char* fallback) {
    const char* text = dlerror();
    return text != nullptr ? std::string(text) : std::string(fallback);
}

} // namespace

Module::~Module() {
    Unload();
}

Module::Module(Module&& other) noexcept
    : m_handle(other.m_handle), m_path(std::move(other.m_path)), m_error(std::move(other.m_error)) {
    other.m_handle = nullptr;
}

Module& Module::operator=(Module&& other) noexcept {
    if (this != &other) {
        Unload();
        m_handle = other.m_handle;
        m_path = std::move(other.m_path);
        m_error = std::move(other.m_error);
        other.m_handle = nullptr;
    }
    return *this;
}

bool Module::Load(const std::string& path) {
    Unload();
    m_path = path;
    m_error.clear();
    // An empty path would give the main program instead of a module.
    if (path.empty()) {
        m_error = "empty module path";
        return false;
    }
    dlerror();
    m_handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (m_handle == nullptr) {
        m_error = LastDlError("cannot load module");
        return false;
    }
    return true;
}

void Module::Unload() noexcept {
    if (m_handle != nullptr) {
        dlclose(m_handle);
        m_handle = nullptr;
    }
}

void* Module::Resolve(const char* name) {
    m_error.clear();
    if (m_handle == nullptr) {
        m_error = "module not loaded";
        return nullptr;
    }
    if (name == nullptr || *name == '\0') {
        m_error = "empty symbol name";
        return nullptr;
    }
    dlerror();
    void* address = dlsym(m_handle, name);
    if (address == nullptr) {
        m_error = LastDlError("symbol not found");
    }
    return address;
}

} // namespace Oryx::Platform
