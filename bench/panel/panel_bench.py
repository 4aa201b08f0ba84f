#!/usr/bin/env python3
"""Benchmarks of the running control panel, side by side in one run with a
bare SDL2 + Cairo window of the same size (bench_bare_window), both on one
private Xvfb display, Kestrel against a simulated Kestrel in a private
registry and runtime folder.

  bench/panel/panel_bench.py [--build DIR] [--json] [WHAT...]

WHAT (default: all four):
  startup   process start to first frame presented, Kestrel and bare, in
            turns (--runs N each, default 5); the resident memory (VmRSS)
            of each program one second after its first frame.
            Goals: Kestrel within 1.5x of bare; Kestrel under 40 MB.
  idle      CPU time of both programs over --idle-seconds (default 30),
            measured at the same time from /proc/PID/stat, the frames they
            presented meanwhile and how often their main thread woke
            (voluntary context switches). Goal: at most 0.3 % of a core.
  repaint   full repaints: the window unmapped and mapped again
            (--repaints N times, default 40); the paint time each program
            reports for its whole window. Goal: under 1 ms.
  latency   a rate set on the device to the new rate painted in the sample
            rate box (--changes N each way, default 20, alternating two
            rates): from the moment bench_set_rate published the change to
            the first frame presented over the box (the goal's figure), and
            from the start of `kestrel-sim set rate` (with kestrel-sim's own
            run time beside it). Goal: under one frame, 16 ms.

Both programs write "oryx-frame T X Y W H US" to standard error for every
frame presented (Kestrel with ORYX_TRACE_FRAMES=1): T on the monotonic clock
that Python's time.monotonic() reads, US the paint time in microseconds.
Needs Xvfb and xdotool. Not run by the test command."""
import argparse
import json
import os
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "e2e"))
import kestrel_harness as harness  # noqa: E402

TICKS = os.sysconf("SC_CLK_TCK")


def percentile(values, fraction):
    ordered = sorted(values)
    if not ordered:
        return float("nan")
    return ordered[min(len(ordered) - 1, int(round(fraction * (len(ordered) - 1))))]


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICKS  # utime, stime


def wakeups(pid):
    """Voluntary context switches of the main thread: how often it slept and woke."""
    with open(f"/proc/{pid}/task/{pid}/status") as status:
        for line in status:
            if line.startswith("voluntary_ctxt_switches:"):
                return int(line.split()[1])
    return 0


def rss_mb(pid):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) / 1024.0
    return float("nan")


class Bench:
    def __init__(self, args):
        build = os.path.abspath(args.build)
        self.bare_program = os.path.join(build, "bench", "bench_bare_window")
        self.s = harness.Session(build, prefix="kestrel-bench-")
        self.s.sim("install")
        self.s.sim("plug")
        self.args = args
        self.results = {}

    def close(self):
        self.s.close()

    def start(self, which, name):
        """Starts one of the two programs; returns (process, window, start time)."""
        started = time.monotonic()
        if which == "kestrel":
            proc = self.s.start_kestrel(log_name=name)
            window = self.s.find_window("^Kestrel")
        else:
            proc = self.s.start(self.bare_program, log_name=name)
            window = self.s.find_window("^Bare$")
        if window is None:
            raise RuntimeError(f"{which}: no window ({self.s.errors(proc)[-500:]})")
        harness.wait_for(lambda: self.s.frames(proc))
        return proc, window, started

    def stop(self, proc, window):
        harness.send_close(self.s.display, window)
        try:
            proc.wait(timeout=harness.TIMEOUT)
        except Exception:
            proc.kill()
            proc.wait()

    def startup(self):
        times = {"kestrel": [], "bare": []}
        rss = {"kestrel": [], "bare": []}
        for run in range(self.args.runs):
            order = ("kestrel", "bare") if run % 2 == 0 else ("bare", "kestrel")
            for which in order:
                proc, window, started = self.start(which, f"{which}-start-{run}")
                times[which].append((self.s.frames(proc)[0][0] - started) * 1000.0)
                time.sleep(1.0)
                rss[which].append(rss_mb(proc.pid))
                self.stop(proc, window)
        k, b = statistics.median(times["kestrel"]), statistics.median(times["bare"])
        self.results["startup"] = {
            "kestrelMs": times["kestrel"], "bareMs": times["bare"], "kestrelMedianMs": k, "bareMedianMs": b,
            "ratio": k / b, "kestrelRssMb": max(rss["kestrel"]), "bareRssMb": max(rss["bare"]),
            "goalRatio": k / b <= 1.5, "goalRss": max(rss["kestrel"]) < 40.0}
        print(f"start-up to first frame, median of {self.args.runs}: Kestrel {k:.1f} ms, bare {b:.1f} ms, "
              f"ratio {k / b:.2f} (goal <= 1.5)")
        print(f"  Kestrel runs (ms): {', '.join(f'{t:.0f}' for t in times['kestrel'])}")
        print(f"  bare runs (ms):    {', '.join(f'{t:.0f}' for t in times['bare'])}")
        print(f"resident memory after start-up: Kestrel {max(rss['kestrel']):.1f} MB (goal < 40), "
              f"bare {max(rss['bare']):.1f} MB")

    def idle(self):
        kestrel, kwindow, _ = self.start("kestrel", "kestrel-idle")
        bare, bwindow, _ = self.start("bare", "bare-idle")
        self.s.wait_quiet(kestrel, quiet=1.0)
        self.s.wait_quiet(bare, quiet=1.0)
        frames = {"kestrel": len(self.s.frames(kestrel)), "bare": len(self.s.frames(bare))}
        cpu = {"kestrel": cpu_seconds(kestrel.pid), "bare": cpu_seconds(bare.pid)}
        woke = {"kestrel": wakeups(kestrel.pid), "bare": wakeups(bare.pid)}
        started = time.monotonic()
        time.sleep(self.args.idle_seconds)
        elapsed = time.monotonic() - started
        result = {}
        for which, proc in (("kestrel", kestrel), ("bare", bare)):
            percent = (cpu_seconds(proc.pid) - cpu[which]) / elapsed * 100.0
            result[which + "Percent"] = percent
            result[which + "Frames"] = len(self.s.frames(proc)) - frames[which]
            result[which + "WakeupsPerSecond"] = (wakeups(proc.pid) - woke[which]) / elapsed
        result["seconds"] = elapsed
        result["goal"] = result["kestrelPercent"] <= 0.3
        self.results["idle"] = result
        print(f"idle CPU over {elapsed:.0f} s: Kestrel {result['kestrelPercent']:.3f} % of a core "
              f"({result['kestrelFrames']} frames, main thread woke {result['kestrelWakeupsPerSecond']:.1f}/s), "
              f"bare {result['barePercent']:.3f} % ({result['bareFrames']} frames, woke "
              f"{result['bareWakeupsPerSecond']:.1f}/s) (goal <= 0.3 %)")
        self.stop(kestrel, kwindow)
        self.stop(bare, bwindow)

    def repaint(self):
        result = {}
        for which in ("kestrel", "bare"):
            proc, window, _ = self.start(which, f"{which}-repaint")
            self.s.wait_quiet(proc, quiet=0.5)
            before = len(self.s.frames(proc))
            for _ in range(self.args.repaints):
                self.s.xdotool("windowunmap", "--sync", window)
                self.s.xdotool("windowmap", "--sync", window)
                harness.wait_for(lambda: len(self.s.frames(proc)) > before, timeout=2.0, interval=0.01)
                before = len(self.s.frames(proc))
            self.s.wait_quiet(proc, quiet=0.3)
            full = [frame[5] for frame in self.s.frames(proc)[1:] if frame[3] == 324 and frame[4] == 200]
            full = full[-self.args.repaints:]
            result[which] = {"count": len(full), "medianUs": statistics.median(full) if full else None,
                             "p90Us": percentile(full, 0.9), "minUs": min(full) if full else None}
            self.stop(proc, window)
        result["goal"] = result["kestrel"]["medianUs"] is not None and result["kestrel"]["medianUs"] < 1000.0
        self.results["repaint"] = result
        for which in ("kestrel", "bare"):
            r = result[which]
            print(f"full repaint ({r['count']} exposes), {which}: median {r['medianUs']:.0f} us, "
                  f"p90 {r['p90Us']:.0f} us, min {r['minUs']:.0f} us" + (" (goal < 1000 us)" if which == "kestrel"
                                                                           else ""))

    def latency(self):
        proc, window, _ = self.start("kestrel", "kestrel-latency")
        self.s.wait_quiet(proc, quiet=1.0)
        box = self.s.layout["comboBoxSampleRate"]
        rates = self.s.device()["rates"]
        pair = [r for r in (44100, 48000) if r in rates] or rates[:2]
        set_rate = os.path.join(os.path.dirname(self.bare_program), "bench_set_rate")
        result = {}
        # Two ways to change the rate, in turns: kestrel-sim (timed from its
        # start, its own run time beside it) and bench_set_rate (timed from
        # the moment the change was published).
        for way in ("published", "kestrelSim"):
            latencies, runs = [], []
            for change in range(self.args.changes):
                rate = pair[change % 2]
                count = len(self.s.frames(proc))
                started = time.monotonic()
                if way == "kestrelSim":
                    self.s.sim("set", "--first", "rate", str(rate))
                else:
                    out = subprocess.run([set_rate, str(rate)], env=self.s.env, capture_output=True, text=True,
                                         timeout=harness.TIMEOUT, check=True).stdout.split()
                    started = float(out[2])
                ended = time.monotonic()

                def painted():
                    for t, x, y, w, h, _ in self.s.frames(proc)[count:]:
                        if t > started and x < box[0] + box[2] and box[0] < x + w and y < box[1] + box[3] \
                                and box[1] < y + h:
                            return t
                    return None
                t = harness.wait_for(painted, timeout=2.0, interval=0.005)
                if t is not None:
                    latencies.append((t - started) * 1000.0)
                    runs.append((ended - started) * 1000.0)
                self.s.wait_quiet(proc, quiet=0.2)
            result[way] = {"changes": len(latencies), "missed": self.args.changes - len(latencies),
                           "medianMs": statistics.median(latencies) if latencies else None,
                           "p90Ms": percentile(latencies, 0.9), "maxMs": max(latencies) if latencies else None,
                           "commandMedianMs": statistics.median(runs) if runs else None}
        self.stop(proc, window)
        result["goal"] = result["published"]["medianMs"] is not None and result["published"]["medianMs"] < 16.0
        self.results["latency"] = result
        for way, text in (("published", "rate published on the device"), ("kestrelSim", "start of kestrel-sim set rate")):
            r = result[way]
            if r["changes"]:
                print(f"{text} -> new rate painted ({r['changes']} changes): median {r['medianMs']:.1f} ms, "
                      f"p90 {r['p90Ms']:.1f} ms, max {r['maxMs']:.1f} ms" + (" (goal < 16 ms)" if way == "published"
                                                                             else f"; kestrel-sim runs "
                                                                             f"{r['commandMedianMs']:.1f} ms"))
            if r["missed"]:
                print(f"  {r['missed']} change(s) not painted within 2 s")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0],
                                     formatter_class=argparse.RawDescriptionHelpFormatter,
                                     epilog=__doc__.split("\n\n", 1)[1])
    parser.add_argument("what", nargs="*", metavar="WHAT", help="startup, idle, repaint or latency (default: all)")
    parser.add_argument("--build", default="build/default", help="build folder (default build/default)")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--idle-seconds", type=float, default=30.0)
    parser.add_argument("--repaints", type=int, default=40)
    parser.add_argument("--changes", type=int, default=20)
    parser.add_argument("--json", action="store_true", help="print the results as one JSON document at the end")
    args = parser.parse_args()
    missing = harness.missing_tools("Xvfb", "xdotool")
    if missing:
        print(f"panel_bench: {', '.join(missing)} missing (scripts/setup.sh installs them)", file=sys.stderr)
        return 1
    what = args.what or ["startup", "idle", "repaint", "latency"]
    unknown = [name for name in what if name not in ("startup", "idle", "repaint", "latency")]
    if unknown:
        parser.error(f"unknown benchmark {', '.join(unknown)}")
    bench = Bench(args)
    try:
        for name in what:
            getattr(bench, name)()
    finally:
        bench.close()
    if args.json:
        print(json.dumps(bench.results, indent=2))
    return 0


if __name__ == "__main__":
    sys.exit(main())
