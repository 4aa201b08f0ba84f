#pragma once
// What a path names, and making folders.
#include <string>

namespace Oryx::Platform {

enum class PathKind { Missing, Directory, Other };

// Follows symbolic links; a path that cannot be examined counts as missing.
PathKind GetPathKind(const std::string& path);

// Creates one folder (the folder above must exist). True when it was
// created; false when it exists already or cannot be made.
bool MakeDirectory(const std::string& path);

} // namespace Oryx::Platform
