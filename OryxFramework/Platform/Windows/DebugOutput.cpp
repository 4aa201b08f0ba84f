#include "Platform/DebugOutput.h"

#include "Platform/Windows/WidePath.h"

#include <cstdio>
#include <windows.h>

namespace Oryx::Platform {

namespace {

void WriteAll(HANDLE handle, std::string_view text) noexcept {
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE)
        return;
    DWORD mode = 0;
    if (GetConsoleMode(handle, &mode)) {
        // A console shows wide text as it is, whatever its code page.
        try {
            const std::wstring wide = WidePath::Widen(std::string(text));
            DWORD written = 0;
            WriteConsoleW(handle, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
        } catch (...) {
        }
        return;
    }
    while (!text.empty()) {
        DWORD written = 0;
        const DWORD chunk = text.size() > 0x10000000 ? 0x10000000 : static_cast<DWORD>(text.size());
        if (!WriteFile(handle, text.data(), chunk, &written, nullptr) || written == 0)
            return; // nowhere to report a failing diagnostic stream
        text.remove_prefix(written);
    }
}

} // namespace

void WriteDebuggerOutput(std::string_view text) noexcept {
    try {
        OutputDebugStringW(WidePath::Widen(std::string(text)).c_str());
    } catch (...) {
    }
}

bool OpenConsole() noexcept {
    const HANDLE current = GetStdHandle(STD_ERROR_HANDLE);
    if (current != nullptr && current != INVALID_HANDLE_VALUE)
        return true;
    // A program without standard streams (a window program): the console of
    // the program that started it, else a new one.
    if (!AttachConsole(ATTACH_PARENT_PROCESS) && !AllocConsole())
        return false;
    FILE* stream = nullptr;
    freopen_s(&stream, "CONOUT$", "w", stdout);
    freopen_s(&stream, "CONOUT$", "w", stderr);
    const HANDLE console = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                       nullptr, OPEN_EXISTING, 0, nullptr);
    if (console == INVALID_HANDLE_VALUE)
        return false;
    SetStdHandle(STD_OUTPUT_HANDLE, console);
    SetStdHandle(STD_ERROR_HANDLE, console);
    return true;
}

void WriteStandardError(std::string_view text) noexcept {
    WriteAll(GetStdHandle(STD_ERROR_HANDLE), text);
}

} // namespace Oryx::Platform
