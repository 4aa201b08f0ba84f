#!/usr/bin/env bash
# End to end under Wine: regsvr32 registers Auralis.dll (its own
# DllRegisterServer), asiohost.exe list finds it, asiohost.exe stream streams
# through it from a simulated Kestrel for a few seconds without gaps, and
# regsvr32 /u removes it again.
# Usage: wine_registration_e2e.sh WINE_RUN AURALIS_DLL ASIOHOST_EXE KESTREL_SIM_EXE KERNEL_SIM_DLL
#   WINE_RUN is scripts/wine-run.sh; the Wine prefix is the build's.
set -euo pipefail

if [ "${1:-}" = "--help" ] || [ $# -ne 5 ]; then
    sed -n '2,7p' "$0" | sed 's/^# \{0,1\}//'
    [ "${1:-}" = "--help" ] && exit 0 || exit 2
fi
wine_run=$1
dll=$2
asiohost=$3
sim=$4
kernel=$5

# The build host's paths as Windows names (Wine's drive Z: is the root).
windows_name() { printf 'Z:%s' "${1//\//\\}"; }
dll_name=$(windows_name "$dll")
export KESTREL_KERNEL_DRIVER
KESTREL_KERNEL_DRIVER=$(windows_name "$kernel")

failures=0
check() { # description, command output, expected text
    if printf '%s' "$2" | grep -qF -- "$3"; then
        echo "ok: $1"
    else
        echo "FAILED: $1: expected \"$3\" in:"
        printf '%s\n' "$2"
        failures=$((failures + 1))
    fi
}
run() { "$wine_run" "$@" 2>&1 | tr -d '\r'; }

# The prefix's simulated devices are shared (Wine sets the local application
# data folder itself): the test starts and ends with none, so that the
# driver's first device is the one it plugs.
remove_devices() {
    local id
    for id in $(run "$sim" show | sed -n 's/^Device [0-9]*: \([0-9A-F]*\)$/\1/p'); do
        "$wine_run" "$sim" remove "$id" >/dev/null 2>&1 || true
    done
}
cleanup() {
    remove_devices
    "$wine_run" "$sim" uninstall >/dev/null 2>&1 || true
}
trap cleanup EXIT
remove_devices

# The installation's driver key (software folder, device interface library,
# driver name); then the COM and ASIO registration taken away, so that only
# regsvr32 can bring it back.
run "$sim" uninstall >/dev/null || true
run "$sim" install >/dev/null
run regsvr32 /s /u "$dll_name" >/dev/null || true
check "nothing registered before regsvr32" "$(run "$asiohost" list)" "No ASIO drivers installed."

"$wine_run" regsvr32 /s "$dll_name"
listed=$(run "$asiohost" list)
check "regsvr32 registers the driver" "$listed" "Kestrel ASIO"
check "the class is served by the registered file" "$listed" "Library: $dll_name"

run "$sim" plug >/dev/null
# Wine gives the stream thread no real-time class (its avrt.dll raises
# nothing) and every event goes through the wineserver, so a busy machine
# can make a callback late by several milliseconds: the stream uses buffers
# of 1024 samples (21 ms), and a run with gaps is shown and tried again, up
# to three runs; one run without a gap shows that the path loses nothing.
for attempt in 1 2 3; do
    streamed=$(run "$asiohost" stream --duration 3 --buffer-size 1024 || true)
    if printf '%s' "$streamed" | grep -qF " 0 gaps (0 halves missed)"; then
        break
    fi
    if [ "$attempt" -lt 3 ]; then
        echo "run $attempt of the stream had gaps (the machine is busy?); trying again:"
        printf '%s\n' "$streamed" | grep -E "^(Sample position|Period):" || true
    fi
done
check "the driver streams" "$streamed" "Stream: Kestrel ASIO"
check "no gaps while streaming" "$streamed" " 0 gaps (0 halves missed)"

"$wine_run" regsvr32 /s /u "$dll_name"
check "regsvr32 /u removes the registration" "$(run "$asiohost" list)" "No ASIO drivers installed."

[ "$failures" -eq 0 ]
