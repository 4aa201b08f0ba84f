// A small module for the loader tests.
#if defined(_WIN32)
// Only what is marked is exported from a DLL that marks anything.
#define PLATFORM_TEST_EXPORT extern "C" __declspec(dllexport)
#else
#define PLATFORM_TEST_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace {
int g_calls = 0;
}

PLATFORM_TEST_EXPORT int PlatformTestAdd(int a, int b) {
    return a + b;
}

// Counts its calls; the count starts again when the module is loaded anew.
PLATFORM_TEST_EXPORT int PlatformTestCount() {
    return ++g_calls;
}
