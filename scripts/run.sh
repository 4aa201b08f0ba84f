#!/usr/bin/env bash
# Runs the system on a fresh machine: installs what is needed, builds the
# driver, the simulated device and the two tools with the default preset,
# then, in a private registry and runtime folder, installs the software,
# plugs a simulated Kestrel and streams through the driver for five seconds
# with asiohost, which prints its report.
#   scripts/run.sh                    stream for 5 s and print the report
#   scripts/run.sh --json --tone 440  extra arguments go to `asiohost stream`
#                                     (a later --duration wins; --duration 0
#                                     streams until Ctrl-C)
# KESTREL_BUILD_DIR builds in another folder (default build/default).
set -euo pipefail
cd "$(dirname "$0")/.."

build=${KESTREL_BUILD_DIR:-build/default}

# Setup and build talk on standard error: standard output is the report.
{
    scripts/setup.sh
    cmake --preset default -B "$build"
    cmake --build "$build" --target asiohost kestrel-sim Auralis Hwlink KestrelKernelSim
} >&2

# The registry and the simulated devices of this run only.
work=$(mktemp -d "${TMPDIR:-/tmp}/kestrel-run.XXXXXX")
trap 'rm -rf -- "$work"' EXIT
mkdir -m 700 "$work/registry" "$work/runtime"
export KESTREL_REGISTRY="$work/registry"
export XDG_RUNTIME_DIR="$work/runtime"

sim="$build/tools/kestrel-sim/kestrel-sim"
"$sim" install >/dev/null
device=$("$sim" plug)
echo "run: simulated Kestrel $device plugged; streaming through the driver" >&2
status=0
"$build/tools/asiohost/asiohost" stream --duration 5 "$@" || status=$?
exit "$status"
