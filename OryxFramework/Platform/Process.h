#pragma once
// Starting other programs: the program file is run directly with an argument
// vector, never through a shell, so no argument is ever interpreted.
#include <string>
#include <vector>

namespace Oryx::Platform {

// Starts program (a path; not searched for) with the given arguments after
// the program name and does not wait for it. Signal mask and dispositions
// start at their defaults. The children this process started and that have
// ended are collected at each call. False (error says why, when given) when
// it could not be started.
bool StartProcess(const std::string& program, const std::vector<std::string>& arguments,
                  std::string* error = nullptr);

} // namespace Oryx::Platform
