#include "Platform/Module.h"

#include "Platform/Windows/SystemErrorText.h"
#include "Platform/Windows/WidePath.h"

#include <windows.h>

namespace Oryx::Platform {

namespace {

std::string LastErrorText(const char* fallback) {
    const DWORD code = GetLastError();
    const std::string text = SystemErrorText(code);
    return (text.empty() ? std::string(fallback) : text) + " (error " + std::to_string(code) + ")";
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
    if (path.empty()) {
        m_error = "empty module path";
        return false;
    }
    // The libraries the module needs are looked for beside it first (as a
    // full path asks for), never in the current folder; no error box.
    const UINT oldMode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    m_handle = LoadLibraryExW(WidePath::Widen(path).c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (m_handle == nullptr)
        m_error = path + ": " + LastErrorText("cannot load module");
    SetErrorMode(oldMode);
    return m_handle != nullptr;
}

void Module::Unload() noexcept {
    if (m_handle != nullptr) {
        FreeLibrary(static_cast<HMODULE>(m_handle));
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
    void* address = reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(m_handle), name));
    if (address == nullptr)
        m_error = std::string(name) + ": " + LastErrorText("symbol not found");
    return address;
}

} // namespace Oryx::Platform
