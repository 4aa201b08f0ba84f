#pragma once
// Whether a library of the given file name is loaded in this process
// (the driver tests check that the thread class library comes and goes).
#include <string>

namespace auralis_test {

#ifdef _WIN32
inline constexpr const char* kAvrtFileName = "avrt.dll";
#else
inline constexpr const char* kAvrtFileName = "libavrt.so";
#endif

bool ModuleLoaded(const std::string& fileName);

} // namespace auralis_test
