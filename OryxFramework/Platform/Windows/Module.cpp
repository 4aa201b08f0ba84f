#include "Platform/Common/SystemModule.h"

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

void* OpenSystemModule(const std::string& path, std::string& error) {
    // The libraries the module needs are looked for beside it first (as a
    // full path asks for), never in the current folder; no error box.
    const UINT oldMode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    const HMODULE handle = LoadLibraryExW(WidePath::Widen(path).c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (handle == nullptr)
        error = path + ": " + LastErrorText("cannot load module");
    SetErrorMode(oldMode);
    return handle;
}

void CloseSystemModule(void* handle) noexcept {
    FreeLibrary(static_cast<HMODULE>(handle));
}

void* FindSystemSymbol(void* handle, const char* name, std::string& error) {
    void* address = reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle), name));
    if (address == nullptr)
        error = std::string(name) + ": " + LastErrorText("symbol not found");
    return address;
}

} // namespace Oryx::Platform
