#pragma once
// Well-known folders, from the XDG base directories of the user:
//   CommonAppData  the application data shared by the user's programs:
//                  $XDG_CONFIG_HOME, else ~/.config
//   LocalAppData   the user's local application data: $XDG_DATA_HOME,
//                  else ~/.local/share
//   Documents      the user's documents: XDG_DOCUMENTS_DIR of
//                  $XDG_CONFIG_HOME/user-dirs.dirs, else ~/Documents
// Relative values of the variables are ignored, as the XDG rules say.
#include <string>

namespace Oryx::Platform {

enum class KnownFolder { CommonAppData, LocalAppData, Documents };

// The folder's path; with `create`, the folder (and each level above it) is
// made when missing. Empty when it cannot be named, or with `create` made.
std::string GetKnownFolder(KnownFolder folder, bool create);

// Makes `path` and every missing folder above it (mode 0700 for new ones).
// True when the path is a folder afterwards.
bool MakeDirectories(const std::string& path);

} // namespace Oryx::Platform
