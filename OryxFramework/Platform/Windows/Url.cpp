/*
 * Opens a URL with the system, unless the environment variable named by kOpenUrlLogVariable is set
 * and non-empty: then the URL is only appended as one line to the file it names, and nothing is
 * opened. Otherwise the shell's "open" verb is run on it. Each failure path returns false and,
 * when error is not null, fills it with a short message.
 */
#include "Platform/Common/SystemUrlOpener.h"
#include "Platform/Url.h"

#include "Platform/Windows/WidePath.h"

#include <cstdlib>
#include <string>
#include <windows.h>
#include <shellapi.h>

namespace Oryx::Platform {

bool OpenUrlWithSystem(const std::string& url, std::string* error) {
    // OPEN_ALWAYS creates the log on first use, and FILE_APPEND_DATA puts each URL after the
    // earlier ones. Success needs the whole line written, so a short write also counts as failure.
    if (const char* log = std::getenv(std::string(kOpenUrlLogVariable).c_str()); log != nullptr && *log != '\0') {
        const HANDLE file = CreateFileW(WidePath::Widen(log).c_str(), FILE_APPEND_DATA,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
        const std::string line = url + "\n";
        DWORD written = 0;
        const bool ok = file != INVALID_HANDLE_VALUE &&
                        WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr) &&
                        written == line.size();
        if (file != INVALID_HANDLE_VALUE)
            CloseHandle(file);
        if (!ok && error != nullptr)
            *error = "cannot write the URL log";
        return ok;
    }
    // The shell's "open" verb on the checked address: the user's browser
    // (only http and https reach here, so never a program or a file).
    const auto result = reinterpret_cast<INT_PTR>(
        ShellExecuteW(nullptr, L"open", WidePath::Widen(url).c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    // ShellExecuteW signals success with a value above 32. A smaller value is an error code,
    // copied as a number into the message, for example "(error 2)".
    if (result <= 32) {
        if (error != nullptr)
            *error = "the browser could not be started (error " + std::to_string(static_cast<long long>(result)) + ")";
        return false;
    }
    return true;
}

} // namespace Oryx::Platform
