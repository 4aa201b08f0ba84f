#pragma once
// The system's part of opening a web address, for Common/Url.cpp.
#include <string>

namespace Oryx::Platform {

// Hands a checked http or https address to the user's browser (Linux:
// xdg-open; Windows: the shell's "open" verb), or appends it to the file
// named by kOpenUrlLogVariable when that is set. False with a reason when
// neither could be done.
bool OpenUrlWithSystem(const std::string& url, std::string* error);

} // namespace Oryx::Platform
