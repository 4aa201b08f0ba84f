/*
 * Keeps one process-wide list of resource tables and finds entries by type and name, ignoring
 * ASCII case. Registration and lookup both lock the same mutex. Tables are stored as a pointer and
 * a count, not copied. Resource paths are turned into entry names by removing kResourcePrefix and
 * upper-casing, with '.' and ' ' becoming '_'.
 */
#include "Platform/Resources.h"

#include <mutex>
#include <utility>
#include <vector>

namespace Oryx::Platform {

namespace {

struct Registry {
    std::mutex lock;
    std::vector<std::pair<const ResourceEntry*, std::size_t>> tables;
};

// Function-local, so that tables registering themselves from static
// initialisers of other files find it constructed.
Registry& GetRegistry() {
    static Registry registry;
    return registry;
}

char ToUpperAscii(char ch) noexcept {
    return ch >= 'a' && ch <= 'z' ? static_cast<char>(ch - 'a' + 'A') : ch;
}

bool EqualsNoCase(std::string_view a, std::string_view b) noexcept {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (ToUpperAscii(a[i]) != ToUpperAscii(b[i]))
            return false;
    }
    return true;
}

} // namespace

// A table pointer that is already present is ignored, even when it comes with a different count;
// null or empty tables are never added.
void RegisterResourceTable(const ResourceEntry* entries, std::size_t count) {
    if (entries == nullptr || count == 0)
        return;
    Registry& registry = GetRegistry();
    std::lock_guard<std::mutex> guard(registry.lock);
    for (const auto& table : registry.tables) {
        if (table.first == entries)
            return;
    }
    registry.tables.emplace_back(entries, count);
}

// Tables are searched in registration order and the first match wins. An empty ResourceData means
// no table holds the name.
ResourceData FindResource(std::string_view type, std::string_view name) {
    Registry& registry = GetRegistry();
    std::lock_guard<std::mutex> guard(registry.lock);
    for (const auto& [entries, count] : registry.tables) {
        for (std::size_t i = 0; i < count; ++i) {
            const ResourceEntry& entry = entries[i];
            if (EqualsNoCase(entry.type, type) && EqualsNoCase(entry.name, name))
                return ResourceData{entry.data, entry.size};
        }
    }
    return ResourceData{};
}

bool IsResourcePath(std::string_view path) noexcept {
    return path.substr(0, kResourcePrefix.size()) == kResourcePrefix;
}

// Example: "logo file.png" after the prefix becomes "LOGO_FILE_PNG". A path without the prefix is
// converted the same way.
std::string ResourceNameFromPath(std::string_view path) {
    if (IsResourcePath(path))
        path.remove_prefix(kResourcePrefix.size());
    std::string name;
    name.reserve(path.size());
    for (char ch : path)
        name += ch == '.' || ch == ' ' ? '_' : ToUpperAscii(ch);
    return name;
}

} // namespace Oryx::Platform
