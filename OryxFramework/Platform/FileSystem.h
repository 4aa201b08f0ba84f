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

// Why OpenPrivateFolder refused a folder.
enum class PrivateFolderProblem { None, NotAbsolute, CannotCreate, CannotOpen, NotPrivate };

// Creates the folder with mode 0700 when it is missing, opens it without
// following a symbolic link and returns its descriptor (the caller closes
// it) when it is a folder of this user that nobody else may enter. Otherwise
// -1 with the problem; errno tells the system's reason where there is one.
// Runtime folders of the single-instance socket and of the simulated devices
// are made and checked this way, so that no other user can plant a socket
// or a state file in them.
int OpenPrivateFolder(const std::string& folder, PrivateFolderProblem& problem);

} // namespace Oryx::Platform
