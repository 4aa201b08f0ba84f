#!/usr/bin/env python3
"""Full repaints of the real Kestrel window on a private Xvfb display, with
the OpenGL renderer ("RendererType" 0) beside the raster renderer (1) in one
run: each window is unmapped and mapped again --repaints times (default 40),
the two programs in turns of --slice exposes (default 10) so that this
machine's stalls fall on both alike, and the paint time Kestrel reports for
each whole-window frame (ORYX_TRACE_FRAMES: for the raster renderer drawing
and copying into the window's pixels, for OpenGL drawing and the swap that
presents it) is summarised per renderer.

  bench/skin_paint/window_repaint.py [--build DIR] [--repaints N] [--slice N] [--json]

Needs Xvfb and xdotool; uses the harness of the end-to-end tests."""
import argparse
import json
import os
import re
import statistics
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "e2e"))
import kestrel_harness as harness  # noqa: E402


def set_renderer_type(session, value):
    for folder, _, files in os.walk(os.path.join(session.home, "config")):
        if "AppSettings.ini" in files:
            path = os.path.join(folder, "AppSettings.ini")
            with open(path) as f:
                text = f.read()
            with open(path, "w") as f:
                f.write(re.sub(r"(?m)^RendererType=.*$", f"RendererType={value}", text))
            return True
    return False


def percentile(values, fraction):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(fraction * len(ordered)))] if ordered else None


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=os.path.join(HERE, "..", "..", "build", "default"))
    parser.add_argument("--repaints", type=int, default=40)
    parser.add_argument("--slice", type=int, default=10)
    parser.add_argument("--json", action="store_true")
    args = parser.parse_args()
    missing = harness.missing_tools("Xvfb", "xdotool")
    if missing:
        print(f"window_repaint: {missing} missing", file=sys.stderr)
        return 1
    times = {0: [], 1: []}
    with harness.Session(args.build, prefix="kestrel-bench-gl-") as session:
        session.sim("install")
        session.sim("plug")
        # The first run stores type 1; the settings file then exists.
        first = session.start_kestrel("-renderer_gdi", log_name="first")
        window = session.find_window()
        harness.send_close(session.display, window)
        first.wait(timeout=harness.TIMEOUT)
        done = {0: 0, 1: 0}
        turn = 0
        while min(done.values()) < args.repaints:
            for renderer in ((0, 1) if turn % 2 == 0 else (1, 0)):
                if not set_renderer_type(session, renderer):
                    print("window_repaint: no AppSettings.ini", file=sys.stderr)
                    return 1
                proc = session.start_kestrel(log_name=f"r{renderer}-{turn}")
                window = session.find_window()
                session.wait_quiet(proc, quiet=0.5)
                before = len(session.frames(proc))
                count = min(args.slice, args.repaints - done[renderer])
                for _ in range(count):
                    session.xdotool("windowunmap", "--sync", window)
                    session.xdotool("windowmap", "--sync", window)
                    harness.wait_for(lambda: len(session.frames(proc)) > before, timeout=2.0, interval=0.01)
                    before = len(session.frames(proc))
                session.wait_quiet(proc, quiet=0.3)
                full = [f[5] for f in session.frames(proc)[1:] if (f[3], f[4]) == (324, 200)]
                times[renderer] += full[-count:] if count else []
                done[renderer] += count
                harness.send_close(session.display, window)
                proc.wait(timeout=harness.TIMEOUT)
            turn += 1
    result = {}
    for renderer, name in ((0, "opengl"), (1, "raster")):
        values = times[renderer]
        result[name] = {"count": len(values), "medianUs": statistics.median(values) if values else None,
                        "p90Us": percentile(values, 0.9), "minUs": min(values) if values else None}
    result["ratio"] = (result["opengl"]["medianUs"] / result["raster"]["medianUs"]
                       if result["opengl"]["medianUs"] and result["raster"]["medianUs"] else None)
    if args.json:
        print(json.dumps(result, indent=2))
    else:
        for name in ("opengl", "raster"):
            r = result[name]
            print(f"full repaint on the window, {name}: median {r['medianUs']:.0f} us, p90 {r['p90Us']:.0f} us, "
                  f"min {r['minUs']:.0f} us ({r['count']} exposes)")
        print(f"OpenGL / raster median: {result['ratio']:.2f} (goal: no slower, <= 1)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
