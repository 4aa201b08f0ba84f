#include "Platform/Url.h"

#include "Platform/Windows/WidePath.h"

#include <cstdlib>
#include <mutex>
#include <windows.h>
#include <shellapi.h>

namespace Oryx::Platform {

namespace {

std::mutex g_openerMutex;
UrlOpener g_opener = nullptr;
void* g_openerContext = nullptr;

bool StartsWithNoCase(std::string_view text, std::string_view prefix) noexcept {
    if (text.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i])
            return false;
    }
    return true;
}

bool DefaultOpener(const std::string& url, std::string* error) {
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
    if (result <= 32) {
        if (error != nullptr)
            *error = "the browser could not be started (error " + std::to_string(static_cast<long long>(result)) + ")";
        return false;
    }
    return true;
}

} // namespace

bool IsOpenableUrl(std::string_view url) noexcept {
    std::size_t rest = 0;
    if (StartsWithNoCase(url, "https://"))
        rest = 8;
    else if (StartsWithNoCase(url, "http://"))
        rest = 7;
    else
        return false;
    // A host must follow.
    if (url.size() <= rest || url[rest] == '/')
        return false;
    for (const char c : url) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte == 0x7F)
            return false;
    }
    return true;
}

bool OpenUrl(const std::string& url, std::string* error) {
    if (!IsOpenableUrl(url)) {
        if (error != nullptr)
            *error = "not an http or https address";
        return false;
    }
    UrlOpener opener = nullptr;
    void* context = nullptr;
    {
        std::lock_guard lock(g_openerMutex);
        opener = g_opener;
        context = g_openerContext;
    }
    if (opener != nullptr)
        return opener(url, context);
    return DefaultOpener(url, error);
}

void SetUrlOpener(UrlOpener opener, void* context) noexcept {
    std::lock_guard lock(g_openerMutex);
    g_opener = opener;
    g_openerContext = context;
}

} // namespace Oryx::Platform
