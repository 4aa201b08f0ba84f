/*
 * Resolves per-user folders from XDG variables, falling back to paths under the home folder, and
 * can create them. A source is used only when it is an absolute path, and an empty result means no
 * folder could be found. The documents folder is read first from user-dirs.dirs in the config
 * folder, then defaults to Documents under home.
 */
#include "Platform/KnownFolders.h"

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Oryx::Platform {

namespace {

// HOME is tried first, then the password entry of the effective user. Relative values are ignored,
// and empty is returned when neither source is absolute.
std::string Home() {
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/')
        return home;
    if (const passwd* entry = getpwuid(geteuid()); entry != nullptr && entry->pw_dir != nullptr &&
                                                   entry->pw_dir[0] == '/')
        return entry->pw_dir;
    return std::string();
}

std::string FromVariable(const char* variable, const char* fallbackUnderHome) {
    if (const char* value = std::getenv(variable); value != nullptr && value[0] == '/')
        return value;
    const std::string home = Home();
    return home.empty() ? std::string() : home + "/" + fallbackUnderHome;
}

bool IsDirectory(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// XDG_DOCUMENTS_DIR="$HOME/Documents" or an absolute path; empty otherwise.
std::string DocumentsFromUserDirs() {
    const std::string config = FromVariable("XDG_CONFIG_HOME", ".config");
    if (config.empty())
        return std::string();
    std::ifstream file(config + "/user-dirs.dirs");
    std::string line;
    while (std::getline(file, line)) {
        constexpr std::string_view key = "XDG_DOCUMENTS_DIR=\"";
        // Only lines of the form XDG_DOCUMENTS_DIR="..." with a closing quote count, and the first
        // such line decides the result.
        if (line.rfind(key, 0) != 0 || line.size() < key.size() + 1 || line.back() != '"')
            continue;
        std::string value = line.substr(key.size(), line.size() - key.size() - 1);
        if (value.rfind("$HOME", 0) == 0) {
            const std::string home = Home();
            if (home.empty())
                return std::string();
            // substr(5) drops the five characters of "$HOME", so "$HOME/Docs" becomes home +
            // "/Docs".
            value = home + value.substr(5);
        }
        if (value.empty() || value[0] != '/' || value.find('"') != std::string::npos)
            return std::string();
        return value;
    }
    return std::string();
}

} // namespace

bool MakeDirectories(const std::string& path) {
    if (path.empty() || path[0] != '/')
        return false;
    // Creates each prefix that ends before a slash, then the whole path: for "/a/b", mkdir runs on
    // "/a" and then "/a/b". Existing levels are accepted, and new ones get mode 0700.
    for (std::size_t at = path.find('/', 1);; at = path.find('/', at + 1)) {
        const std::string level = path.substr(0, at);
        if (!level.empty() && mkdir(level.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
        if (at == std::string::npos)
            break;
    }
    // Rejects a path whose last level already exists but is not a directory.
    return IsDirectory(path);
}

std::string GetKnownFolder(KnownFolder folder, bool create) {
    std::string path;
    switch (folder) {
    case KnownFolder::CommonAppData:
        path = FromVariable("XDG_CONFIG_HOME", ".config");
        break;
    case KnownFolder::LocalAppData:
        path = FromVariable("XDG_DATA_HOME", ".local/share");
        break;
    case KnownFolder::Documents:
        path = DocumentsFromUserDirs();
        if (path.empty()) {
            const std::string home = Home();
            path = home.empty() ? std::string() : home + "/Documents";
        }
        break;
    }
    if (path.empty())
        return path;
    // With create set, a folder that cannot be made yields an empty string instead of the path.
    if (create && !MakeDirectories(path))
        return std::string();
    return path;
}

} // namespace Oryx::Platform
