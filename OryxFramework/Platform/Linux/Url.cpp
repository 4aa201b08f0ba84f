/*
 * Opens a URL with the desktop's handler by starting the first executable xdg-open found in the
 * absolute folders of PATH. When the variable named by kOpenUrlLogVariable is set and non-empty,
 * nothing is started. Instead the URL is appended as one line to the file that variable names.
 */
#include "Platform/Common/SystemUrlOpener.h"
#include "Platform/Url.h"

#include "Platform/Process.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace Oryx::Platform {

namespace {

// The first executable "xdg-open" in the absolute folders of PATH.
std::string FindOpener() {
    const char* path = std::getenv("PATH");
    // Without PATH, a fixed list of three system folders is searched.
    std::string_view folders = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
    while (!folders.empty()) {
        const std::size_t colon = folders.find(':');
        const std::string_view folder = folders.substr(0, colon);
        folders = colon == std::string_view::npos ? std::string_view() : folders.substr(colon + 1);
        // Empty and relative entries are skipped, so the lookup never resolves against the working
        // directory.
        if (folder.empty() || folder.front() != '/')
            continue;
        std::string candidate(folder);
        candidate += "/xdg-open";
        if (access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return std::string();
}

} // namespace

bool OpenUrlWithSystem(const std::string& url, std::string* error) {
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

} // namespace Oryx::Platform
