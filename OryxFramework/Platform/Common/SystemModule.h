#pragma once
// The system's part of loading modules, for Common/Module.cpp.
#include <string>

namespace Oryx::Platform {

// Loads the module at a non-empty path; null with the reason in error.
void* OpenSystemModule(const std::string& path, std::string& error);
// Unloads a module OpenSystemModule gave.
void CloseSystemModule(void* handle) noexcept;
// The address of an exported name of a loaded module; null with the reason
// in error.
void* FindSystemSymbol(void* handle, const char* name, std::string& error);

} // namespace Oryx::Platform
