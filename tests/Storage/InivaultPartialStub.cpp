// A library named like the ini library that lacks most of its exports: the
// binding must refuse it as a whole.
#include <cstdint>

extern "C" __attribute__((visibility("default"))) std::int32_t
OpenIniFile(const char*, const char*, const char*, std::int32_t* handle) {
    *handle = 1;
    return 0;
}

extern "C" __attribute__((visibility("default"))) std::int32_t WriteIniFile(std::int32_t) {
    return 0;
}
