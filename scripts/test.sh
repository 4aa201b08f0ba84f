#!/usr/bin/env bash
# Runs all tests on a fresh machine: installs what is needed, configures,
# builds and runs the suite with CTest.
#   scripts/test.sh                 all tests: the default preset (RelWithDebInfo, GCC), then the
#                                   driver side built for 32-bit x86 (preset x86), for Windows x86-64
#                                   (preset win64, tests under Wine) and for Windows x86 (preset win32:
#                                   built, its checks that need no Windows run; its programs are not run)
#   scripts/test.sh --preset NAME   one preset only:
#   scripts/test.sh --preset default
#   scripts/test.sh --preset asan   AddressSanitizer + UndefinedBehaviorSanitizer (Clang)
#   scripts/test.sh --preset tsan   ThreadSanitizer (Clang)
#   scripts/test.sh --preset x86    the driver side built for 32-bit x86, tests run through qemu-i386
#   scripts/test.sh --preset win64  the driver side for Windows x86-64 (mingw-w64), tests under Wine
#   scripts/test.sh --preset win32  the driver side for Windows x86 (mingw-w64), build and static checks
# Extra arguments after "--" go to ctest (for example: -- -R Variant).
set -euo pipefail
cd "$(dirname "$0")/.."

presets=(default x86 win64 win32)
if [ "${1:-}" = "--preset" ]; then
    presets=("$2")
    shift 2
fi
if [ "${1:-}" = "--" ]; then shift; fi

scripts/setup.sh
for preset in "${presets[@]}"; do
    echo "== preset $preset"
    cmake --preset "$preset"
    cmake --build --preset "$preset"
    status=0
    ctest --preset "$preset" "$@" || status=$?
    if [ "$preset" = win64 ]; then
        # The build's lingering wineserver goes with the run.
        scripts/wine-run.sh --stop "build/$preset"
    fi
    [ "$status" -eq 0 ] || exit "$status"
done
