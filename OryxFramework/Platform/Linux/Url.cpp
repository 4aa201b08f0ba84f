#include "Platform/Url.h"

#include "Platform/Process.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <unistd.h>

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

// The first executable "xdg-open" in the absolute folders of PATH.
std::string FindOpener() {
    const char* path = std::getenv("PATH");
    std::string_view folders = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
    while (!folders.empty()) {
        const std::size_t colon = folders.find(':');
        const std::string_view folder = folders.substr(0, colon);
        folders = colon == std::string_view::npos ? std::string_view() : folders.substr(colon + 1);
        if (folder.empty() || folder.front() != '/')
            continue;
        std::string candidate(folder);
        candidate += "/xdg-open";
        if (access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return std::string();
}

bool DefaultOpener(const std::string& url, std::string* error) {
    if (const char* log = std::getenv(std::string(kOpenUrlLogVariable).c_str()); log != nullptr && *log != '\0') {
        std::FILE* file = std::fopen(log, "a");
        if (file == nullptr) {
            if (error != nullptr)
                *error = "cannot write the URL log";
            return false;
        }
        std::fprintf(file, "%s\n", url.c_str());
        std::fclose(file);
        return true;
    }
    const std::string opener = FindOpener();
    if (opener.empty()) {
        if (error != nullptr)
            *error = "xdg-open was not found";
        return false;
    }
    return StartProcess(opener, {url}, error);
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
