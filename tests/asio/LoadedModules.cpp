/*
 * Tells whether a library of the given file name is loaded: on Windows by asking the loader for
 * the module, elsewhere by searching this process's memory map.
 */
#include "LoadedModules.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fstream>
#endif

namespace auralis_test {

bool ModuleLoaded(const std::string& fileName) {
#ifdef _WIN32
    return GetModuleHandleA(fileName.c_str()) != nullptr;
#else
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        // The leading slash makes the name match only from the start of a path's file name part.
        if (line.find("/" + fileName) != std::string::npos)
            return true;
    }
    return false;
#endif
}

} // namespace auralis_test
