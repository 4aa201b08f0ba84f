#!/usr/bin/env bash
# Runs bench/stream_latency (the driver's buffer-switch latency against the
# machine's limit), then counts the instructions of the driver's own work per
# buffer-switch cycle (StreamEngine::RunCycle, the host callback's cost taken
# out) with callgrind.
set -euo pipefail

usage() {
    cat <<'EOF'
Usage: bench/run_stream_latency.sh [OPTIONS] [-- STREAM_LATENCY_OPTIONS]

  --build DIR      build folder holding bench/stream_latency (default build/default)
  --cycles N       buffer switches streamed under callgrind (default 2000)
  --size N         buffer size in frames for the callgrind run (default 32)
  --keep FILE      keep the callgrind profile there (for callgrind_annotate)
  --work-check     also count, under callgrind, the work per cycle of the
                   "bare+work" control side (stream_latency --controls)
  --skip-latency   only the callgrind count
  --skip-callgrind only the latency run
  --help           this text

Options after "--" go to stream_latency's latency run (for example
"-- --duration 60" for the goal's 60 s per case, or "-- --json").
Installs valgrind through apt when it is missing.
EOF
}

root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build/default"
cycles=2000
size=32
keep=
latency=1
callgrind=1
workcheck=0
args=()
while [ $# -gt 0 ]; do
    case "$1" in
    --build) build=$(cd "$2" && pwd); shift 2 ;;
    --cycles) cycles=$2; shift 2 ;;
    --size) size=$2; shift 2 ;;
    --keep) keep=$2; shift 2 ;;
    --skip-latency) latency=0; shift ;;
    --skip-callgrind) callgrind=0; shift ;;
    --work-check) workcheck=1; shift ;;
    --help | -h) usage; exit 0 ;;
    --) shift; args=("$@"); break ;;
    *) echo "run_stream_latency: unknown option $1" >&2; usage >&2; exit 2 ;;
    esac
done
case "$cycles$size" in *[!0-9]*) echo "run_stream_latency: --cycles and --size take numbers" >&2; exit 2 ;; esac

bench="$build/bench/stream_latency"
if [ ! -x "$bench" ]; then
    echo "run_stream_latency: $bench is missing; build it first:" >&2
    echo "    cmake --build $build --target bench_stream_latency" >&2
    exit 1
fi

if [ "$latency" -eq 1 ]; then
    "$bench" "${args[@]}"
fi
[ "$callgrind" -eq 1 ] || exit 0

# valgrind, installed the way scripts/setup.sh installs packages.
if ! dpkg-query -W -f='${Status}' valgrind 2>/dev/null | grep -q 'install ok installed'; then
    echo "run_stream_latency: installing valgrind"
    sudo_cmd=()
    if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
    export DEBIAN_FRONTEND=noninteractive
    "${sudo_cmd[@]}" apt-get -o DPkg::Lock::Timeout=600 update -q
    "${sudo_cmd[@]}" apt-get -o DPkg::Lock::Timeout=600 -y -q install --no-install-recommends valgrind
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Collection is on only inside the stream thread's per-cycle function and
# what it calls: the position request, the counter, the buffer switch with
# the host callback, the status poll.
echo
echo "callgrind: $cycles buffer switches at $size frames (driver only)"
valgrind --tool=callgrind --collect-atstart=no --toggle-collect='StreamEngine::RunCycle*' \
    --callgrind-out-file="$work/callgrind.out" \
    "$bench" --callgrind-cycles "$cycles" --sizes "$size" >"$work/bench.log" 2>"$work/valgrind.log" || {
    cat "$work/bench.log" "$work/valgrind.log" >&2
    exit 1
}
switches=$(sed -n 's/^buffer switches: \([0-9]*\).*/\1/p' "$work/bench.log")
if [ -n "$keep" ]; then cp "$work/callgrind.out" "$keep"; fi

# Inclusive costs from the profile's call arcs: the calls of a function and
# the instructions spent inside them, summed over its callers. Exact, unlike
# callgrind_annotate's inclusive rows, which split a function with inlined
# code into one row per source file.
python3 - "$work/callgrind.out" "${switches:-0}" <<'PYTHON'
import re
import sys

path, switches = sys.argv[1], int(sys.argv[2])
names = {}
arcs = {}  # callee name -> [calls, inclusive instructions]
callee = None
with open(path, encoding="utf-8", errors="replace") as profile:
    lines = iter(profile)
    for line in lines:
        m = re.match(r"(c?fn)=\((\d+)\)(?: (.*))?$", line.rstrip("\n"))
        if m:
            if m.group(3):
                names[m.group(2)] = m.group(3)
            if m.group(1) == "cfn":
                callee = names.get(m.group(2), m.group(2))
            continue
        if line.startswith("calls=") and callee is not None:
            # "calls=N target" is followed by "position inclusive-cost".
            cost = next(lines).split()
            entry = arcs.setdefault(callee, [0, 0])
            entry[0] += int(line[6:].split()[0])
            entry[1] += int(cost[1]) if len(cost) > 1 else 0
            callee = None

def inclusive(pattern):
    found = [v for name, v in arcs.items() if re.search(pattern, name)]
    return sum(v[0] for v in found), sum(v[1] for v in found)

cycles, cycle_ir = inclusive(r"^StreamEngine::RunCycle\(")
_, callback_ir = inclusive(r"::OnBufferSwitch(TimeInfo)?\(")
_, request_ir = inclusive(r"^devsim::kernel::KernelDevice::Request\(")
if cycles == 0:
    sys.exit("run_stream_latency: no call of StreamEngine::RunCycle in the callgrind profile")
driver = (cycle_ir - callback_ir) / cycles
print(f"  RunCycle: {cycles} calls, {cycle_ir:,} instructions inclusive (the host saw {switches} switches)")
print(f"  host callback (only counts the switch), taken out: {callback_ir / cycles:,.0f} per cycle")
print(f"  driver's work per cycle: {driver:,.0f} instructions")
if request_ir:
    print(f"    in the simulated kernel driver's requests (KernelDevice::Request): {request_ir / cycles:,.0f}")
    print(f"    in the driver and the platform layer outside the simulated kernel: {driver - request_ir / cycles:,.0f}")
PYTHON

[ "$workcheck" -eq 1 ] || exit 0
# The control side's work, to set beside the driver's: the buffers it moves
# (WorkBuffers::HostMoves) and the instruction loop (BareCycleWork), per call.
# The run's own status does not count: under the tool the driver's side may
# miss its start-up timeout; only the control side's calls are wanted.
echo
echo "callgrind: the bare+work side's work per cycle at $size frames (one short --controls run)"
valgrind --tool=callgrind --collect-atstart=no --toggle-collect='*HostMoves*' --toggle-collect='*BareCycleWork*' \
    --callgrind-out-file="$work/work.out" \
    "$bench" --controls --duration 1 --slice 1 --sizes "$size" --placement same >"$work/work.log" 2>&1 || true
python3 - "$work/work.out" <<'PYTHON'
import re
import sys

names = {}
arcs = {}
callee = None
with open(sys.argv[1], encoding="utf-8", errors="replace") as profile:
    lines = iter(profile)
    for line in lines:
        m = re.match(r"(c?fn)=\((\d+)\)(?: (.*))?$", line.rstrip("\n"))
        if m:
            if m.group(3):
                names[m.group(2)] = m.group(3)
            if m.group(1) == "cfn":
                callee = names.get(m.group(2), m.group(2))
            continue
        if line.startswith("calls=") and callee is not None:
            cost = next(lines).split()
            entry = arcs.setdefault(callee, [0, 0])
            entry[0] += int(line[6:].split()[0])
            entry[1] += int(cost[1]) if len(cost) > 1 else 0
            callee = None

for label, pattern in (("reading and writing the halves (HostMoves)", r"HostMoves"),
                       ("the instruction loop (BareCycleWork)", r"BareCycleWork")):
    found = [v for name, v in arcs.items() if re.search(pattern, name)]
    calls = sum(v[0] for v in found)
    ir = sum(v[1] for v in found)
    if calls == 0:
        sys.exit(f"run_stream_latency: no call of {pattern} in the profile")
    print(f"  {label}: {ir / calls:,.0f} instructions per cycle ({calls} cycles)")
PYTHON
