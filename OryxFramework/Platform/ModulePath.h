#pragma once
// The file of the loaded module (a shared library or the program) that holds
// a given address: how a library finds its own file, for instance to
// register itself.
#include <string>

namespace Oryx::Platform {

// The full path of the module containing address (any address of its code
// or static data); empty when it cannot be told.
std::string GetModulePath(const void* address);

} // namespace Oryx::Platform
