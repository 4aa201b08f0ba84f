#!/usr/bin/env bash
# Runs the system on a fresh machine: installs what is needed, builds the
# driver, the simulated device, the two tools and the control panel with the
# default preset, then, in a private registry and runtime folder, installs
# the software, plugs a simulated Kestrel, opens the control panel Kestrel on
# it and streams through the driver with asiohost, which prints its report.
#
# With a display (DISPLAY or WAYLAND_DISPLAY that answers), Kestrel opens on
# it and the host streams for 30 s: choose another sample rate or buffer size
# in the panel and the report shows the host's reset and the new rate.
# Without one, Kestrel runs on a private Xvfb; the script itself chooses
# 44100 Hz in the panel's sample rate box with xdotool while the host
# streams, writes a screenshot of the window (PNG) and says where.
#
#   scripts/run.sh                    stream and print the report
#   scripts/run.sh --json --tone 440  extra arguments go to `asiohost stream`
#                                     (a later --duration wins; --duration 0
#                                     streams until Ctrl-C)
# KESTREL_BUILD_DIR builds in another folder (default build/default);
# KESTREL_SCREENSHOT names the screenshot (default <build>/kestrel-run.png);
# KESTREL_HEADLESS=1 uses the private Xvfb even when there is a display.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${KESTREL_BUILD_DIR:-build/default}
screenshot=${KESTREL_SCREENSHOT:-$build/kestrel-run.png}

# Setup and build talk on standard error: standard output is the report.
{
    scripts/setup.sh
    cmake --preset default -B "$build"
    cmake --build "$build" --target asiohost kestrel-sim Auralis Hwlink KestrelKernelSim Kestrel Inivault
} >&2

# Is there a display the user looks at?
user_runtime=${XDG_RUNTIME_DIR:-}
display_mode=headless
if [ "${KESTREL_HEADLESS:-0}" != 1 ]; then
    if [ -n "${DISPLAY:-}" ] && xwininfo -root >/dev/null 2>&1; then
        display_mode=user
    elif [ -n "${WAYLAND_DISPLAY:-}" ]; then
        socket=$WAYLAND_DISPLAY
        case "$socket" in /*) ;; *) socket="$user_runtime/$socket" ;; esac
        if [ -S "$socket" ]; then
            # The runtime folder changes below: name the socket by its path.
            export WAYLAND_DISPLAY="$socket"
            display_mode=user
        fi
    fi
fi

# The registry and the simulated devices of this run only.
work=$(mktemp -d "${TMPDIR:-/tmp}/kestrel-run.XXXXXX")
pids=()
cleanup() {
    for pid in "${pids[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    for pid in "${pids[@]}"; do
        wait "$pid" 2>/dev/null || true
    done
    rm -rf -- "$work"
}
trap cleanup EXIT
mkdir -m 700 "$work/registry" "$work/runtime"
export KESTREL_REGISTRY="$work/registry"
export XDG_RUNTIME_DIR="$work/runtime"

sim="$build/tools/kestrel-sim/kestrel-sim"
"$sim" install >/dev/null
device=$("$sim" plug)
echo "run: simulated Kestrel $device plugged" >&2

if [ "$display_mode" = headless ]; then
    for tool in Xvfb xdotool import; do
        command -v "$tool" >/dev/null || { echo "run: $tool is missing (scripts/setup.sh installs it)" >&2; exit 1; }
    done
    # A private X server on a display number it picks itself.
    exec 3>"$work/display"
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
    pids+=($!)
    exec 3>&-
    for _ in $(seq 100); do
        [ -s "$work/display" ] && break
        sleep 0.1
    done
    [ -s "$work/display" ] || { echo "run: Xvfb did not start" >&2; exit 1; }
    export DISPLAY=":$(head -n 1 "$work/display")"
    unset WAYLAND_DISPLAY
    # Kestrel keeps its settings in this run's folder.
    export HOME="$work" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data"
fi

"$build/Hwlink/Kestrel" >"$work/kestrel.log" 2>&1 &
kestrel=$!
pids+=("$kestrel")

if [ "$display_mode" = user ]; then
    echo "run: Kestrel is open on your display; the host streams for 30 s (or as asked):" >&2
    echo "run: choose another sample rate or buffer size in Kestrel and the report shows the reset" >&2
    status=0
    "$build/tools/asiohost/asiohost" stream --duration 30 "$@" || status=$?
    exit "$status"
fi

window=""
for _ in $(seq 100); do
    window=$(xdotool search --name '^Kestrel' 2>/dev/null | head -n 1 || true)
    [ -n "$window" ] && break
    kill -0 "$kestrel" 2>/dev/null || break
    sleep 0.1
done
if [ -z "$window" ]; then
    echo "run: Kestrel did not open its window:" >&2
    cat "$work/kestrel.log" >&2
    exit 1
fi

# Beside the host: once it streams, choose 44100 Hz in the panel as a user
# would (a click opens the sample rate box, the keys pick the entry; 48000
# Hz when the host was asked to stream at 44100), wait until the host
# streams on at that rate and take the picture with the pointer off the
# window. The host runs in the foreground, so that Ctrl-C reaches it.
read -r index44100 index48000 x y w h <<<"$("$sim" show --json | python3 -c '
import json, sys
sys.path.insert(0, "tests/e2e")
import kestrel_harness
rates = json.load(sys.stdin)["devices"][0]["rates"]
index = [rates.index(r) if r in rates else -1 for r in (44100, 48000)]
print(*index, *kestrel_harness.skin_layout()["comboBoxSampleRate"])')"
device_shows() {
    "$sim" show --json | tr -d ' \n' | grep -q "$1"
}
drive_panel() {
    for _ in $(seq 100); do
        device_shows '"streaming":true' && break
        sleep 0.1
    done
    sleep 0.5
    local rate=44100 index=$index44100
    if device_shows '"sampleRate":44100,'; then
        rate=48000 index=$index48000
    fi
    if [ "$index" -ge 0 ]; then
        xdotool mousemove --window "$window" $((x + w / 2)) $((y + h / 2)) click 1
        sleep 0.5
        xdotool key Home
        for _ in $(seq "$index"); do xdotool key Down; done
        xdotool key Return
        echo "run: chose $rate Hz in Kestrel's sample rate box" >&2
        for _ in $(seq 50); do
            device_shows "\"streaming\":true.*\"sampleRate\":$rate," && break
            sleep 0.1
        done
    fi
    xdotool mousemove --window "$window" 330 10 || true
    sleep 0.5
    mkdir -p "$(dirname "$screenshot")"
    import -window "$window" "$screenshot"
    echo "run: screenshot of the Kestrel window: $screenshot" >&2
}

echo "run: Kestrel runs on a private display ($DISPLAY); streaming through the driver" >&2
drive_panel &
driver=$!
pids+=("$driver")
status=0
"$build/tools/asiohost/asiohost" stream --duration 5 "$@" || status=$?
# A short stream may end before the picture is taken: let it finish.
for _ in $(seq 100); do
    kill -0 "$driver" 2>/dev/null || break
    sleep 0.1
done
exit "$status"
