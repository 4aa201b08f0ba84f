// A device interface library that lacks most exports, for the binding's
// tests: it exports only XDI_FindDevices (returning 7) and XDI_ReleaseAll,
// which appends "R" to the file named by HWLINK_STUB_LOG.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#ifdef _WIN32
#define PARTIAL_EXPORT extern "C" __declspec(dllexport)
#else
#define PARTIAL_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace Oryx {
class Variant;
}

PARTIAL_EXPORT int32_t XDI_FindDevices(Oryx::Variant*) {
    return 7;
}

PARTIAL_EXPORT int32_t XDI_ReleaseAll() {
    if (const char* path = std::getenv("HWLINK_STUB_LOG")) {
        if (std::FILE* log = std::fopen(path, "a")) {
            std::fputs("R", log);
            std::fclose(log);
        }
    }
    return 0;
}
