/*
 * Owns at most one loaded module handle. Load replaces whatever was loaded before, Resolve looks
 * symbols up in it, and the destructor or move assignment unloads it. Moving nulls the source's
 * handle so that only one object closes it. Errors are kept as text, cleared at the start of each
 * Load and Resolve.
 */
#include "Platform/Module.h"

#include "Platform/Common/SystemModule.h"

namespace Oryx::Platform {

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

// Unloads first, so a failed Load leaves nothing loaded; m_path keeps the requested path even on
// failure.
bool Module::Load(const std::string& path) {
    Unload();
    m_path = path;
    m_error.clear();
    // An empty path would give the main program instead of a module.
    if (path.empty()) {
        m_error = "empty module path";
        return false;
    }
    m_handle = OpenSystemModule(path, m_error);
    return m_handle != nullptr;
}

void Module::Unload() noexcept {
    if (m_handle != nullptr) {
        CloseSystemModule(m_handle);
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
    return FindSystemSymbol(m_handle, name, m_error);
}

} // namespace Oryx::Platform
