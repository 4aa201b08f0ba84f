#!/usr/bin/env python3
"""End-to-end tests of the control panel's views: the real Kestrel on a
private Xvfb, driven by xdotool, against a simulated Kestrel (kestrel-sim)
with a streaming asiohost beside it.

  kestrel_panel_test.py KESTREL KESTREL_SIM ASIOHOST [--keep DIR]

Checked, on one display and one simulated device where they can share it:
- a rate or a buffer size set with kestrel-sim appears in the panel, and
  the panel does not send it back;
- the streaming status while asiohost streams;
- 44100 chosen in the sample rate box reaches the device, and the streaming
  asiohost gets a reset request and goes on at 44100; the same for a buffer
  size chosen in the buffer size box;
- the clock source list, choosing a source, and the two clock warnings;
- unplug and re-plug, and the device removed, while the window is open;
- buffer sizes that grow by a step: the slider with its step buttons;
- a device with one rate (32000, which no rate button names) and one size;
- a missing Hwlink at start: exactly one error box, then the end.

What the panel shows is read back from screenshots: the crop of a control
is compared with the crop the same control showed for a known device state
(the panel draws the same pixels for the same value). --keep DIR saves the
screenshots taken at the main steps. Exit code 77 (skipped) when Xvfb,
xdotool or ImageMagick's import is missing."""
import json
import os
import signal
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import kestrel_harness as harness  # noqa: E402

SETTLE = 4.0


class Panel:
    """The running Kestrel window of a session and the crops of its controls."""

    def __init__(self, session, proc, window, keep):
        self.s = session
        self.proc = proc
        self.window = window
        self.keep = keep
        layout = session.layout

        def inside(rect):
            # A drop-down box without its frame, which shows the focus: the text.
            x, y, w, h = rect
            return x + 4, y + 3, w - 20, h - 6

        self.rects = {
            "rate": inside(layout["comboBoxSampleRate"]),
            "buffer": inside(layout["comboBoxBuffer"]),
            "clock": inside(layout["comboBoxClockSource"]),
            # Labels widen with their text: a band from the label's place to
            # the middle or the edge of the window.
            "attached": (layout["labelAttachedState"][0], layout["labelAttachedState"][1], 150,
                         layout["labelAttachedState"][3]),
            "streaming": (layout["labelStreamingStatus"][0] - 150, layout["labelStreamingStatus"][1], 151,
                          layout["labelStreamingStatus"][3]),
            "warnings": (layout["labelClockExternalAbsent"][0], layout["labelClockExternalAbsent"][1],
                         324 - layout["labelClockExternalAbsent"][0], layout["labelClockExternalAbsent"][3]),
            "bufferPanel": layout["panelBufferSize"],
            "bufferValue": layout["labelValue"],
            "slider": layout["slider"],
        }

    def alive(self):
        return self.proc.poll() is None

    def crop(self, name):
        self.s.wait_quiet(self.proc, quiet=0.25, timeout=3.0)
        return self.s.screenshot(self.window).crop(self.rects[name])

    def wait_crop(self, name, predicate, timeout=SETTLE):
        """The crop of a control once predicate(crop) holds (None when it
        never does), taken when the window has stopped painting."""
        def look():
            self.s.wait_quiet(self.proc, quiet=0.2, timeout=2.0)
            crop = self.s.screenshot(self.window).crop(self.rects[name])
            return crop if predicate(crop) else None
        return harness.wait_for(look, timeout, interval=0.1)

    def wait_change(self, name, before, timeout=SETTLE):
        return self.wait_crop(name, lambda crop: crop != before, timeout)

    def wait_equal(self, name, expected, timeout=SETTLE):
        return self.wait_crop(name, lambda crop: crop == expected, timeout) is not None

    def save(self, label):
        if self.keep:
            self.s.save_png(self.window, os.path.join(self.keep, label + ".png"))

    def list_area(self, combo):
        """Where a drop-down box's list shows: below and above the box."""
        x, y, w, h = self.s.layout[combo]
        return (x - 6, y + h, w + 12, 40), (x - 6, y - 40, w + 12, 40)

    def open_list(self, combo):
        """Opens a drop-down box's list with a click; True once it shows."""
        below, above = self.list_area(combo)
        self.s.wait_quiet(self.proc, quiet=0.5, timeout=3.0)
        shot = self.s.screenshot(self.window)
        before = shot.crop(below), shot.crop(above)
        for _ in range(2):
            self.s.click_control(self.window, combo)

            def opened():
                self.s.wait_quiet(self.proc, quiet=0.2, timeout=2.0)
                now = self.s.screenshot(self.window)
                return now.crop(below) != before[0] or now.crop(above) != before[1]
            if harness.wait_for(opened, timeout=1.5, interval=0.1):
                return True
        return False

    def choose(self, combo, index):
        """Opens a drop-down box with a click and picks entry `index` with
        the keys, as a user with the keyboard does."""
        self.open_list(combo)
        self.pick(index)

    def pick(self, index):
        """Picks entry `index` of the open list with the keys."""
        self.s.key(self.window, "Home")
        for _ in range(index):
            self.s.key(self.window, "Down")
        self.s.key(self.window, "Return")


def start_panel(s, keep, log_name="Kestrel"):
    proc = s.start_kestrel(log_name=log_name)
    window = s.find_window()
    if window is None:
        return None
    panel = Panel(s, proc, window, keep)
    # The values arrive after the window is up: wait until the sample rate
    # box shows a rate (light text on the dark box).
    def shows_rate():
        s.wait_quiet(proc, quiet=0.2, timeout=2.0)
        return s.screenshot(window).bright_pixels(panel.rects["rate"], level=150) > 10
    harness.wait_for(shows_rate, timeout=harness.TIMEOUT, interval=0.1)
    s.wait_quiet(proc, quiet=0.5)
    return panel


def start_stream(s, name):
    return s.start(s.asiohost, "stream", "--duration", "0", "--json", log_name=name)


def stop_stream(s, proc):
    """Ends a streaming asiohost with SIGTERM and returns its JSON report."""
    proc.send_signal(signal.SIGTERM)
    try:
        proc.wait(timeout=harness.TIMEOUT)
    except Exception:
        proc.kill()
        proc.wait()
        return None
    try:
        return json.loads(s.output(proc))
    except ValueError:
        return None


def device_values(f, s, panel):
    """Rates and buffer sizes set on the device appear in the panel and are
    not sent back."""
    device = s.device()
    rates = device["rates"]
    start_rate = device["sampleRate"]
    crops = {start_rate: panel.crop("rate")}
    f.check(len(set(crops[start_rate])) > 1, f"the sample rate box shows something for {start_rate:.0f} Hz")
    previous = crops[start_rate]
    for rate in (44100, 96000, 192000):
        if rate not in rates or rate in crops:
            continue
        s.sim("set", "--first", "rate", str(rate))
        crops[rate] = panel.wait_change("rate", previous) or b""
        previous = crops[rate]
    f.check(all(crops.values()) and len(set(crops.values())) == len(crops),
            f"kestrel-sim set rate: each rate looks different in the panel ({sorted(crops)})")
    s.sim("set", "--first", "rate", str(start_rate))
    f.check(panel.wait_equal("rate", crops[start_rate]), "back at the first rate, the box shows it as before")

    # A quick run of changes from outside: a panel that sent a value back
    # would leave an earlier one on the device.
    sequence = [r for r in (96000, 44100, 192000, 88200, start_rate) if r in rates]
    for rate in sequence:
        s.sim("set", "--first", "rate", str(rate))
    time.sleep(1.0)
    f.check(s.device()["sampleRate"] == sequence[-1] and panel.wait_equal("rate", crops[start_rate]),
            "rates set in quick succession: the device keeps the last one, nothing is sent back")

    buffer_before = panel.crop("buffer")
    size = device["bufferSize"]
    other = 512 if size != 512 else 1024
    s.sim("set", "--first", "buffer-size", str(other))
    changed = panel.wait_change("buffer", buffer_before)
    f.check(changed is not None, f"kestrel-sim set buffer-size {other}: the buffer size box changes")
    time.sleep(0.5)
    f.check(s.device()["bufferSize"] == other, "the buffer size stays as set (not sent back)")
    s.sim("set", "--first", "buffer-size", str(size))
    f.check(panel.wait_equal("buffer", buffer_before), f"back at {size}, the box shows it as before")
    return crops


def streaming(f, s, panel, crops):
    """Streaming status, then the user's rate and buffer size reaching a
    streaming host."""
    idle = panel.crop("streaming")
    host = start_stream(s, "asiohost-1")
    f.check(s.wait_device("streaming", True), "asiohost streams")
    streaming_crop = panel.wait_change("streaming", idle)
    f.check(streaming_crop is not None, "the panel shows the streaming status")
    panel.save("streaming")

    rates = s.device()["rates"]
    panel.choose("comboBoxSampleRate", rates.index(44100))
    f.check(s.wait_device("sampleRate", 44100), "44100 chosen in the sample rate box reaches the device")
    if 44100 in crops:
        f.check(panel.wait_equal("rate", crops[44100]), "the box shows 44100 as when the device reported it")
    f.check(harness.wait_for(lambda: s.device()["streaming"] and s.device()["sampleRate"] == 44100),
            "the host resets and streams on at 44100")
    f.check(streaming_crop is not None and panel.wait_equal("streaming", streaming_crop),
            "after the host's reset the panel shows it streaming again")
    panel.save("rate-44100")

    buffer_before = panel.crop("buffer")
    size = s.device()["bufferSize"]
    range_ = s.device()["bufferRange"]
    sizes = []
    value = range_["minimum"]
    while value <= range_["maximum"]:
        sizes.append(value)
        value *= 2
    target = 512 if size != 512 else 1024
    panel.choose("comboBoxBuffer", sizes.index(target))
    f.check(s.wait_device("bufferSize", target), f"{target} chosen in the buffer size box reaches the device")
    f.check(panel.wait_change("buffer", buffer_before) is not None, "the buffer size box shows the new size")
    time.sleep(1.0)  # the host resets and streams on
    report = stop_stream(s, host)
    f.check(report is not None, "asiohost ends on SIGTERM with its report")
    if report:
        sessions = report.get("sessions", [])
        last = sessions[-1] if sessions else {}
        f.check(report["resets"]["requested"] >= 1 and report["resets"]["performed"] >= 1,
                f"asiohost got reset requests and reset ({report['resets']})")
        f.check(any(x.get("rate") == 44100 and x.get("callbacks", 0) > 0 for x in sessions),
                f"asiohost streamed on at 44100 ({sessions})")
        f.check(last.get("bufferSize") == target and last.get("callbacks", 0) > 0,
                f"asiohost streams on with {target} frames ({last})")
    f.check(panel.wait_equal("streaming", idle), "not streaming any more: the status is shown as before")


def clock(f, s, panel):
    """The clock source list, a source chosen, the two warnings."""
    device = s.device()
    sources = device["clockSources"]
    rate_enabled = panel.crop("rate")
    before = panel.crop("clock")
    adat = next((i for i, source in enumerate(sources) if source["name"] == "ADAT"), None)
    if adat is None:
        f.check(False, f"the simulated device offers ADAT ({sources})")
        return
    f.check(panel.open_list("comboBoxClockSource"), "a click opens the clock source list")
    shot = s.screenshot(panel.window)
    panel.save("clock-list")
    x, y, w, h = s.layout["comboBoxClockSource"]
    below = shot.bright_pixels((x, y + h, w, 20 * len(sources)))
    above = shot.bright_pixels((x, max(0, y - 20 * len(sources)), w, 20 * len(sources)))
    f.check(max(below, above) > 40 * len(sources), f"the clock source list shows its entries ({below}, {above})")
    panel.pick(adat)
    f.check(s.wait_device("clockSource", adat), "ADAT chosen in the clock source box reaches the device")
    f.check(panel.wait_change("clock", before) is not None, "the clock source box shows ADAT")
    f.check(panel.wait_change("rate", rate_enabled) is not None, "an external clock disables the sample rate box")
    panel.save("clock-adat")
    panel.choose("comboBoxClockSource", 0)
    f.check(s.wait_device("clockSource", 0), "Internal chosen again reaches the device")
    f.check(panel.wait_equal("clock", before), "the clock source box shows Internal as before")
    f.check(panel.wait_equal("rate", rate_enabled), "the internal clock enables the sample rate box again")

    good = panel.crop("warnings")
    s.sim("set", "--first", "clock-status", "absent")
    absent = panel.wait_change("warnings", good)
    f.check(absent is not None, "clock status absent: a warning appears")
    panel.save("clock-absent")
    s.sim("set", "--first", "clock-status", "rate-mismatch")
    mismatch = panel.wait_change("warnings", absent or good)
    f.check(mismatch is not None and mismatch != good, "clock status rate-mismatch: the other warning appears")
    s.sim("set", "--first", "clock-status", "good")
    f.check(panel.wait_equal("warnings", good), "clock status good: no warning")


def unplug(f, s, panel):
    attached = panel.crop("attached")
    device_id = s.device()["id"]
    s.sim("unplug", "--first")
    detached = panel.wait_change("attached", attached)
    f.check(detached is not None, "unplugged: the panel shows the detached state")
    panel.save("unplugged")
    time.sleep(0.5)
    f.check(panel.alive(), "the panel keeps running after the unplug")
    s.sim("plug", "--id", device_id)
    f.check(panel.wait_equal("attached", attached), "plugged in again: the panel shows it attached as before")
    f.check(panel.alive(), "the panel keeps running after the re-plug")
    # The device forgotten altogether while the window is open.
    removed = s.sim("remove", "--all", check=False)
    if removed.returncode == 0:
        f.check(panel.wait_equal("attached", detached) if detached else False,
                "removed: the panel shows the detached state")
        time.sleep(0.5)
        f.check(panel.alive(), "the panel keeps running after the device is removed")
    else:
        f.check(False, f"kestrel-sim remove --all: {removed.stderr.strip()}")


def close(f, s, panel, what):
    harness.send_close(s.display, panel.window)
    try:
        code = panel.proc.wait(timeout=harness.TIMEOUT)
    except Exception:
        code = None
    f.check(code == 1, f"{what}: the close box ends Kestrel with 1 ({code})")


def step_mode(f, s, keep):
    """A device whose buffer sizes grow by 32: the slider, its buttons and
    the value label."""
    s.sim("plug", "--buffer", "32,512,32")
    s.sim("set", "--first", "buffer-size", "128")
    panel = start_panel(s, keep, log_name="Kestrel-step")
    if not f.check(panel is not None, "Kestrel starts with a stepped buffer range"):
        return
    panel.save("step-mode")
    value = panel.crop("bufferValue")
    f.check(len(set(value)) > 1, "step mode: the value label shows the size")
    s.click_control(panel.window, "buttonInc")
    f.check(s.wait_device("bufferSize", 160), "the increment button sends the next size (160)")
    after_inc = panel.wait_change("bufferValue", value)
    f.check(after_inc is not None, "the value label follows")
    s.click_control(panel.window, "buttonDec")
    s.click_control(panel.window, "buttonDec")
    f.check(s.wait_device("bufferSize", 96), "two clicks on the decrement button: 96")
    slider = panel.crop("slider")
    s.sim("set", "--first", "buffer-size", "480")
    f.check(panel.wait_change("slider", slider) is not None, "kestrel-sim set buffer-size 480 moves the slider")
    time.sleep(0.5)
    f.check(s.device()["bufferSize"] == 480, "and it is not sent back")
    s.sim("set", "--first", "buffer-size", "128")
    f.check(panel.wait_equal("bufferValue", value), "back at 128 the value label reads as at the start")
    close(f, s, panel, "step mode")


def odd_device(f, s, keep):
    """A device offering one rate that none of the panel's buttons names and
    one buffer size: the panel shows what it knows and keeps working."""
    s.sim("remove", "--all", check=False)
    s.sim("plug", "--rates", "32000", "--buffer", "256,256,16", "--inputs", "0")
    boxes = len(s.message_boxes())
    panel = start_panel(s, keep, log_name="Kestrel-odd")
    if not f.check(panel is not None, "Kestrel starts with a one-rate, one-size device"):
        return
    panel.save("odd-device")
    f.check(panel.s.screenshot(panel.window).bright_pixels(panel.rects["rate"], level=150) > 10,
            "the sample rate box shows the one rate")
    f.check(panel.s.screenshot(panel.window).bright_pixels(panel.rects["buffer"], level=150) > 10,
            "the buffer size box shows the one size")
    s.sim("set", "--first", "clock-source", "2")
    time.sleep(0.5)
    f.check(panel.alive() and len(s.message_boxes()) == boxes, "no error box, still running")
    close(f, s, panel, "one-rate device")


def missing_hwlink(f, args):
    """Hwlink where the registry says finds nothing: one error box, then the end."""
    with harness.Session(**args, prefix="kestrel-e2e-nohw-") as s:
        empty = os.path.join(s.home, "empty")
        os.mkdir(empty)
        s.sim("install", "--prefix", empty)
        proc = s.start_kestrel()
        box = harness.wait_for(lambda: s.message_boxes(), timeout=harness.TIMEOUT)
        f.check(bool(box), "a missing Hwlink shows an error box")
        if box:
            f.check(box[0].get("caption") == "Error" and
                    box[0].get("text", "").startswith("This control panel must exit because the Driver Interface"),
                    f"the box is the hardware configuration error ({box[0]})")
        # Answer the box on the display, as a user would.
        end = time.monotonic() + harness.TIMEOUT
        while proc.poll() is None and time.monotonic() < end:
            for window in s.box_windows():
                s.xdotool("key", "--window", window, "Return")
            time.sleep(0.2)
        try:
            code = proc.wait(timeout=harness.TIMEOUT)
        except Exception:
            code = None
        f.check(code == 1, f"after the box Kestrel ends with 1 ({code})")
        boxes = s.message_boxes()
        f.check(len(boxes) == 1, f"exactly one error box ({len(boxes)})")


def main(argv):
    if "--help" in argv or len(argv) < 4:
        print(__doc__)
        return 0 if "--help" in argv else 2
    missing = harness.missing_tools("Xvfb", "xdotool", "import", "xwininfo")
    if missing:
        print(f"skipped: {', '.join(missing)} missing")
        return 77
    keep = None
    if "--keep" in argv:
        keep = argv[argv.index("--keep") + 1]
        os.makedirs(keep, exist_ok=True)
        argv = argv[:argv.index("--keep")]
    args = dict(kestrel=argv[1], kestrel_sim=argv[2], asiohost=argv[3])
    f = harness.Failures()
    with harness.Session(**args) as s:
        s.sim("install")
        s.sim("plug")
        panel = start_panel(s, keep)
        if not f.check(panel is not None, "the panel's window appears"):
            return 1
        panel.save("start")
        try:
            crops = device_values(f, s, panel)
            streaming(f, s, panel, crops)
            clock(f, s, panel)
            unplug(f, s, panel)
            # Nothing changes: nothing is painted.
            s.wait_quiet(panel.proc, quiet=0.5)
            before = len(s.frames(panel.proc))
            time.sleep(2.0)
            f.check(len(s.frames(panel.proc)) == before, "an idle window presents no frame in 2 s")
        finally:
            f.check(panel.alive(), "Kestrel ran through all of it")
            if f.count:
                sys.stdout.write(s.errors(panel.proc)[-3000:])
        close(f, s, panel, "doubling mode")
        step_mode(f, s, keep)
        odd_device(f, s, keep)
    missing_hwlink(f, args)
    print(f"{f.count} failure(s)")
    return 1 if f.count else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
