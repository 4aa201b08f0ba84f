#pragma once
// Program resources: documents and images carried inside the program and
// found by type ("ORYXXML", "GDIPLUS") and name ("APP_SKINS", "KESTREL_PNG").
//
// The build embeds the files as tables (cmake/EmbedResources.cmake); each
// table registers itself when the program starts. Names compare without
// regard to ASCII case, as resource names do on Windows.
#include <cstddef>
#include <string>
#include <string_view>

namespace Oryx::Platform {

// One embedded resource. `data` holds `size` bytes followed by a zero byte
// that is not counted, so text resources may be read as C strings.
struct ResourceEntry {
    const char* type;
    const char* name;
    const unsigned char* data;
    std::size_t size;
};

// Makes a table of resources findable. The table must stay valid for the
// rest of the process (the generated tables are static data). Registering
// the same table twice has no further effect. Where two tables hold the
// same type and name, the table registered first wins.
void RegisterResourceTable(const ResourceEntry* entries, std::size_t count);

// The bytes of a found resource; data is null when there is none.
struct ResourceData {
    const unsigned char* data = nullptr;
    std::size_t size = 0;

    explicit operator bool() const noexcept { return data != nullptr; }
};

ResourceData FindResource(std::string_view type, std::string_view name);

// The prefix that names the program's resources in place of a folder.
inline constexpr std::string_view kResourcePrefix = "::";

// True for a path that names a resource ("::Kestrel.png").
bool IsResourcePath(std::string_view path) noexcept;

// The resource name of a resource path: the "::" dropped, ASCII letters
// upper-cased, every "." and blank replaced by "_" ("::Kestrel.png" gives
// "KESTREL_PNG"). A path without the prefix is converted whole.
std::string ResourceNameFromPath(std::string_view path);

} // namespace Oryx::Platform
