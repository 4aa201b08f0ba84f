#pragma once
// Where the running program's file lives.
#include <string>

namespace Oryx::Platform {

// The full path of the running program's file; empty when it cannot be told.
std::string GetProgramPath();

// The folder of the running program's file, without a trailing separator;
// empty when it cannot be told.
std::string GetProgramFolder();

} // namespace Oryx::Platform
