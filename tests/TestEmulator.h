#pragma once
// How the tests start programs of this build: through the emulator that runs
// the tests themselves when the build's programs cannot run on this machine
// directly (the 32-bit build on a host that runs only 64-bit programs).
#include <string>
#include <vector>

// The words to put before a program of this build in an argument vector;
// empty when programs run directly.
inline std::vector<std::string> TestEmulatorPrefix() {
#ifdef KESTREL_TEST_EMULATOR
    return {KESTREL_TEST_EMULATOR};
#else
    return {};
#endif
}
