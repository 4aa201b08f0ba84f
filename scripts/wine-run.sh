#!/usr/bin/env bash
# Runs a Windows program of a mingw-w64 build under Wine: the test emulator
# of the win64 preset (CMAKE_CROSSCOMPILING_EMULATOR).
#   scripts/wine-run.sh PROGRAM.exe [ARGS...]   runs it; the exit status is the program's
#   scripts/wine-run.sh --stop [BUILD_DIR]      stops the build's wineserver
#   scripts/wine-run.sh --help
# The Wine prefix is private to the build folder (BUILD_DIR/wine-prefix, the
# build folder being the nearest folder above the program that holds
# CMakeCache.txt; $KESTREL_WINEPREFIX overrides it). It is created once,
# quietly, without Mono or Gecko. A wineserver that stays for a while after
# its last client (KESTREL_WINESERVER_LINGER seconds, default 30) serves the
# whole test run instead of one server per program; no display is used
# (ORYX_NO_DESKTOP=1: message boxes go to standard error).
set -euo pipefail

usage() { sed -n '2,13p' "$0" | sed 's/^# \{0,1\}//'; }

build_dir_of() {
    local dir
    dir=$(cd "$(dirname "$1")" 2>/dev/null && pwd -P) || return 1
    while [ "$dir" != "/" ]; do
        if [ -f "$dir/CMakeCache.txt" ]; then
            printf '%s\n' "$dir"
            return 0
        fi
        dir=$(dirname "$dir")
    done
    return 1
}

prefix_for() {
    if [ -n "${KESTREL_WINEPREFIX:-}" ]; then
        printf '%s\n' "$KESTREL_WINEPREFIX"
        return
    fi
    local build
    if build=$(build_dir_of "$1"); then
        printf '%s\n' "$build/wine-prefix"
    else
        printf '%s\n' "$(pwd -P)/wine-prefix"
    fi
}

case "${1:-}" in
    --help|-h) usage; exit 0 ;;
    "") usage >&2; exit 2 ;;
esac

export WINEDEBUG=-all
export WINEARCH=win64
# Neither Mono nor Gecko is offered or installed when the prefix is made.
export WINEDLLOVERRIDES="mscoree,mshtml=${WINEDLLOVERRIDES:+;$WINEDLLOVERRIDES}"
unset DISPLAY WAYLAND_DISPLAY
# There is no desktop to show a message box on: boxes go to standard error.
export ORYX_NO_DESKTOP=1

if [ "$1" = "--stop" ]; then
    if [ -n "${2:-}" ]; then
        [ -d "$2" ] || exit 0
        export WINEPREFIX="${KESTREL_WINEPREFIX:-$(cd "$2" && pwd -P)/wine-prefix}"
    else
        WINEPREFIX=$(prefix_for "$PWD/.")
        export WINEPREFIX
    fi
    [ -d "$WINEPREFIX" ] && wineserver -k 2>/dev/null || true
    exit 0
fi

# The 64-bit loader itself: Debian's "wine" script asks for the 32-bit
# one, which this machine does not have.
wine=${KESTREL_WINE:-}
if [ -z "$wine" ]; then
    if [ -x /usr/lib/wine/wine64 ]; then wine=/usr/lib/wine/wine64; else wine=wine; fi
fi

program=$1
shift
WINEPREFIX=$(prefix_for "$program")
export WINEPREFIX
mkdir -p "$(dirname "$WINEPREFIX")"

# One creator at a time: ctest starts programs in parallel.
exec 9>"$WINEPREFIX.lock"
flock 9
if [ ! -f "$WINEPREFIX/.kestrel-ready" ]; then
    "$wine" wineboot -i >/dev/null 2>&1 || true
    # No display driver at all: without one, every process waits for the
    # desktop process that cannot start (half a minute each).
    "$wine" reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >/dev/null 2>&1
    wineserver -w
    touch "$WINEPREFIX/.kestrel-ready"
fi
# A lingering server for the run (status 2: one runs already). A new server
# gets its background processes (services, the desktop) from a program of
# its own with no output: they outlive the first program, and holding its
# standard output they would keep ctest waiting until they end.
if wineserver -p"${KESTREL_WINESERVER_LINGER:-30}" >/dev/null 2>&1; then
    "$wine" cmd.exe /c exit </dev/null >/dev/null 2>&1 || true
fi
flock -u 9
exec 9>&-

exec "$wine" "$program" "$@"
