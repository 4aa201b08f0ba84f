/*
 * Finds the file of the loaded module that holds a given address and returns its path as narrow
 * text. It returns an empty string when the address is null, lies in no module, or the name cannot
 * be read.
 */
#include "Platform/ModulePath.h"

#include "WidePath.h"

#include <windows.h>

namespace Oryx::Platform {

std::string GetModulePath(const void* address) {
    HMODULE module = nullptr;
    if (address == nullptr ||
        !GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            static_cast<LPCWSTR>(address), &module))
        return {};
    // The name may be longer than MAX_PATH: grow until it fits.
    std::wstring name(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(module, name.data(), static_cast<DWORD>(name.size()));
        if (length == 0)
            return {};
        if (length < name.size()) {
            name.resize(length);
            return WidePath::Narrow(name);
        }
        // Gives up once the buffer reaches 32768 wide characters, the longest path Windows allows.
        if (name.size() >= 32768)
            return {};
        name.resize(name.size() * 2);
    }
}

} // namespace Oryx::Platform
