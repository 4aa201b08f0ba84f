#!/usr/bin/env python3
"""Shared harness for running the real Kestrel program against a simulated
Kestrel: a private Xvfb display, a private registry and runtime folder with
kestrel-sim, Kestrel started with its frame trace, xdotool input, window
screenshots read back as pixels (ImageMagick's import, PPM), and the places
of the skin's controls computed from Panel/Resources/Skins.xml.

Used by the end-to-end tests (tests/e2e/), the panel benchmarks
(bench/panel/) and scripts/run.sh. Standard library only.

Command line (for scripts):
  kestrel_harness.py rect NAME   the window rectangle of the skin control
                                 NAME of "mainControl": "X Y W H"
"""
import ctypes
import json
import os
import re
import select
import shutil
import subprocess
import sys
import tempfile
import time
import xml.etree.ElementTree as ElementTree

SOURCE_DIR = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
SKIN = os.path.join(SOURCE_DIR, "Panel", "Resources", "Skins.xml")
TIMEOUT = 10.0
FRAME_LINE = re.compile(r"^oryx-frame (\d+\.\d+) (-?\d+) (-?\d+) (\d+) (\d+) (\d+\.\d+)$")


def wait_for(predicate, timeout=TIMEOUT, interval=0.05):
    """Calls predicate until it returns a true value or the time is up."""
    end = time.monotonic() + timeout
    while True:
        value = predicate()
        if value or time.monotonic() >= end:
            return value
        time.sleep(interval)


def missing_tools(*tools):
    return [tool for tool in tools if shutil.which(tool) is None]


# --- Skin layout ---------------------------------------------------------------

def _number(element, name, default=0.0):
    value = element.get(name)
    return float(value) if value is not None else default


def _axis(element, axis, parent, siblings, size):
    """Position along one axis: origin of the reference, plus a fraction of
    its extent, plus the offset, minus the anchor's part of the own size."""
    origin, extent = parent
    reference = element.get(axis + "PositionToControl")
    if reference in siblings:
        origin, extent = siblings[reference]
    return (origin + _number(element, axis + "PositionRel") * extent + _number(element, axis + "PositionAbs")
            - _number(element, axis + "PlacementAnchor") * size)


def _size(element, axis, parent_extent, siblings):
    reference = element.get(axis + "SizeToControl")
    absolute = _number(element, axis + "SizeAbs")
    if reference is None:
        return absolute
    extent = siblings[reference][1] if reference in siblings else parent_extent
    return _number(element, axis + "SizeRel") * extent + absolute


def skin_layout(path=SKIN, top="mainControl"):
    """The window rectangles (x, y, w, h) of the controls below the skin
    control `top`, by name (the first control of a name wins; names that
    repeat inside drop-down lists are not needed here). A plain reading of
    the layout attributes: positions and sizes against the parent or a
    named sibling laid out before; text that widens a label is not known."""
    root = ElementTree.parse(path).getroot()
    start = None
    for element in root.iter("SubControl"):
        if element.get("Name") == top:
            start = element
            break
    if start is None:
        raise RuntimeError(f"no control {top} in {path}")
    rects = {top: (0.0, 0.0, _number(start, "XSizeAbs"), _number(start, "YSizeAbs"))}

    def lay_out(control, rect):
        skin = control.find("Skin")
        if skin is None:
            return
        children = list(skin.findall("SubControl"))
        children.sort(key=lambda c: int(c.get("LayoutOrder", "0")))
        siblings_x, siblings_y = {}, {}
        for child in children:
            w = _size(child, "X", rect[2], siblings_x)
            h = _size(child, "Y", rect[3], siblings_y)
            x = _axis(child, "X", (rect[0], rect[2]), siblings_x, w)
            y = _axis(child, "Y", (rect[1], rect[3]), siblings_y, h)
            name = child.get("Name")
            siblings_x[name] = (x, w)
            siblings_y[name] = (y, h)
            rects.setdefault(name, (x, y, w, h))
            lay_out(child, (x, y, w, h))

    lay_out(start, rects[top])
    return {name: tuple(int(round(v)) for v in rect) for name, rect in rects.items()}


def center(rect):
    return rect[0] + rect[2] // 2, rect[1] + rect[3] // 2


# --- Pixels --------------------------------------------------------------------

class Image:
    """An RGB picture read from a PPM (P6) document."""

    def __init__(self, data):
        header = []
        position = 0
        while len(header) < 4:
            while data[position:position + 1].isspace():
                position += 1
            if data[position:position + 1] == b"#":
                position = data.index(b"\n", position) + 1
                continue
            end = position
            while not data[end:end + 1].isspace():
                end += 1
            header.append(data[position:end])
            position = end
        if header[0] != b"P6" or int(header[3]) != 255:
            raise ValueError("not an 8-bit PPM")
        self.width, self.height = int(header[1]), int(header[2])
        self.pixels = data[position + 1:position + 1 + self.width * self.height * 3]

    def crop(self, rect):
        """The bytes of a rectangle (clipped to the picture), row after row."""
        x, y, w, h = rect
        x0, y0 = max(0, x), max(0, y)
        x1, y1 = min(self.width, x + w), min(self.height, y + h)
        rows = []
        for row in range(y0, y1):
            start = (row * self.width + x0) * 3
            rows.append(self.pixels[start:start + (x1 - x0) * 3])
        return b"".join(rows)

    def pixel(self, x, y):
        start = (y * self.width + x) * 3
        return tuple(self.pixels[start:start + 3])

    def distinct_colours(self, rect):
        data = self.crop(rect)
        return len({data[i:i + 3] for i in range(0, len(data), 3)})

    def bright_pixels(self, rect, level=180):
        """Pixels of a rectangle whose every channel is at least `level`
        (white text on the dark skin)."""
        data = self.crop(rect)
        return sum(1 for i in range(0, len(data), 3) if min(data[i], data[i + 1], data[i + 2]) >= level)


class Failures:
    """Counts failed checks; each check prints "ok" or "FAIL" with its text."""

    def __init__(self):
        self.count = 0

    def check(self, condition, text):
        print(("ok   " if condition else "FAIL ") + text, flush=True)
        if not condition:
            self.count += 1
        return condition


# --- Processes ------------------------------------------------------------------

def start_xvfb(width=1280, height=800):
    """A private Xvfb on a display it picks itself (-displayfd), so that runs
    side by side never share one; returns (process, ":N") once it accepts
    clients."""
    read_end, write_end = os.pipe()
    proc = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", f"{width}x{height}x24",
                             "-nolisten", "tcp", "-noreset"], pass_fds=(write_end,),
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    number = b""
    end = time.monotonic() + 15.0
    while time.monotonic() < end and not number.endswith(b"\n"):
        ready, _, _ = select.select([read_end], [], [], 0.2)
        if ready:
            chunk = os.read(read_end, 16)
            if not chunk:
                break
            number += chunk
    os.close(read_end)
    if not number.strip().isdigit():
        proc.kill()
        proc.wait()
        raise RuntimeError("Xvfb did not start")
    return proc, ":" + number.strip().decode()


class Session:
    """One private world: a temporary home with its registry and runtime
    folders, optionally a private Xvfb, kestrel-sim of the build, and the
    processes started in it (all ended by close())."""

    def __init__(self, build_dir=None, display=None, xvfb=True, prefix="kestrel-e2e-", kestrel=None,
                 kestrel_sim=None, asiohost=None):
        build = os.path.abspath(build_dir or ".")
        self.kestrel = kestrel or os.path.join(build, "Hwlink", "Kestrel")
        self.kestrel_sim = kestrel_sim or os.path.join(build, "tools", "kestrel-sim", "kestrel-sim")
        self.asiohost = asiohost or os.path.join(build, "tools", "asiohost", "asiohost")
        self.home = tempfile.mkdtemp(prefix=prefix)
        self.runtime = os.path.join(self.home, "run")
        os.mkdir(self.runtime, 0o700)
        self.xvfb = None
        if display is None and xvfb:
            self.xvfb, display = start_xvfb()
        self.display = display
        self.boxes = os.path.join(self.home, "boxes.log")
        self.env = dict(os.environ, HOME=self.home, XDG_RUNTIME_DIR=self.runtime,
                        XDG_CONFIG_HOME=os.path.join(self.home, "config"),
                        XDG_DATA_HOME=os.path.join(self.home, "data"),
                        KESTREL_REGISTRY=os.path.join(self.home, "registry"),
                        ORYX_MESSAGE_BOX_LOG=self.boxes, ORYX_TRACE_FRAMES="1")
        if display:
            self.env["DISPLAY"] = display
        self.procs = []
        self.layout = skin_layout()

    def close(self):
        for proc in self.procs:
            if proc.poll() is None:
                proc.kill()
                proc.wait()
        if self.xvfb is not None:
            self.xvfb.kill()
            self.xvfb.wait()
            self.xvfb = None
        shutil.rmtree(self.home, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    # kestrel-sim ---------------------------------------------------------------

    def sim(self, *args, check=True):
        result = subprocess.run([self.kestrel_sim, *args], env=self.env, capture_output=True, text=True,
                                timeout=TIMEOUT)
        if check and result.returncode != 0:
            raise RuntimeError(f"kestrel-sim {' '.join(args)}: {result.returncode} {result.stderr.strip()}")
        return result

    def device(self, index=0):
        """The state of a simulated device as `kestrel-sim show --json` gives it."""
        devices = json.loads(self.sim("show", "--json").stdout)["devices"]
        return devices[index] if index < len(devices) else None

    def wait_device(self, key, value, timeout=TIMEOUT):
        return wait_for(lambda: (self.device() or {}).get(key) == value, timeout)

    # Programs -------------------------------------------------------------------

    def start(self, program, *args, log_name=None, env=None):
        """Starts a program in the session; its standard output and error go to
        files in the home folder (so that nobody blocks on a full pipe)."""
        name = log_name or os.path.basename(program)
        out = open(os.path.join(self.home, name + ".out"), "w")
        err = open(os.path.join(self.home, name + ".err"), "w")
        proc = subprocess.Popen([program, *args], env=env or self.env, stdout=out, stderr=err,
                                stdin=subprocess.DEVNULL)
        out.close()
        err.close()
        proc.log_out = os.path.join(self.home, name + ".out")
        proc.log_err = os.path.join(self.home, name + ".err")
        self.procs.append(proc)
        return proc

    def start_kestrel(self, *args, log_name="Kestrel"):
        return self.start(self.kestrel, "--scale", "1", *args, log_name=log_name)

    @staticmethod
    def output(proc):
        with open(proc.log_out) as out:
            return out.read()

    @staticmethod
    def errors(proc):
        with open(proc.log_err, errors="replace") as err:
            return err.read()

    @staticmethod
    def frames(proc):
        """The frames a program presented so far: (time, x, y, w, h, paint µs)."""
        found = []
        with open(proc.log_err, errors="replace") as err:
            for line in err:
                match = FRAME_LINE.match(line.strip())
                if match:
                    t, x, y, w, h, us = match.groups()
                    found.append((float(t), int(x), int(y), int(w), int(h), float(us)))
        return found

    def wait_quiet(self, proc, quiet=0.3, timeout=TIMEOUT):
        """Waits until the program has presented no frame for `quiet` seconds."""
        end = time.monotonic() + timeout
        count = len(self.frames(proc))
        since = time.monotonic()
        while time.monotonic() < end:
            time.sleep(0.05)
            now = len(self.frames(proc))
            if now != count:
                count, since = now, time.monotonic()
            elif time.monotonic() - since >= quiet:
                return True
        return False

    # X ---------------------------------------------------------------------------

    def xdotool(self, *args):
        result = subprocess.run(["xdotool", *args], env=self.env, capture_output=True, text=True, timeout=TIMEOUT)
        return result.stdout.strip()

    def find_window(self, pattern="^Kestrel", timeout=TIMEOUT):
        """The first window whose name matches the regular expression."""
        found = wait_for(lambda: self.xdotool("search", "--name", pattern).split("\n")[0], timeout)
        return found or None

    def geometry(self, window):
        out = self.xdotool("getwindowgeometry", "--shell", window)
        values = dict(line.split("=", 1) for line in out.splitlines() if "=" in line)
        return int(values["X"]), int(values["Y"]), int(values["WIDTH"]), int(values["HEIGHT"])

    def click(self, window, x, y, button=1):
        """A real click at window coordinates: the pointer moves there first,
        so that the program sees the move, then the press and the release."""
        self.xdotool("mousemove", "--window", window, str(x), str(y))
        time.sleep(0.05)
        self.xdotool("click", button and str(button))

    def click_control(self, window, name, dx=None, dy=None):
        x, y, w, h = self.layout[name]
        cx, cy = center((x, y, w, h))
        self.click(window, x + dx if dx is not None else cx, y + dy if dy is not None else cy)

    def key(self, window, *keys):
        """Real key presses (XTEST) to the window, which gets the input focus
        first unless it has it."""
        if self.xdotool("getwindowfocus") != window:
            self.xdotool("windowfocus", "--sync", window)
        for key in keys:
            self.xdotool("key", key)
            time.sleep(0.05)

    def screenshot(self, window):
        data = subprocess.run(["import", "-window", window, "-depth", "8", "ppm:-"], env=self.env, capture_output=True,
                              timeout=TIMEOUT).stdout
        return Image(data)

    def save_png(self, window, path):
        subprocess.run(["import", "-window", window, path], env=self.env, timeout=TIMEOUT, check=True)

    def wait_region(self, window, rect, predicate, timeout=TIMEOUT):
        """Screenshots until the crop of `rect` satisfies predicate(bytes);
        returns the crop that did, else None."""
        def look():
            crop = self.screenshot(window).crop(rect)
            return crop if predicate(crop) else None
        return wait_for(look, timeout, interval=0.1)

    def message_boxes(self):
        """The boxes recorded in the message-box log: a list of dicts."""
        if not os.path.exists(self.boxes):
            return []
        records = []
        with open(self.boxes) as log:
            for block in log.read().split("\n\n"):
                fields = dict(line.split(": ", 1) for line in block.splitlines() if ": " in line)
                if fields:
                    records.append(fields)
        return records

    def box_windows(self):
        """Top-level windows other than Kestrel's (SDL's message boxes have no class)."""
        out = subprocess.run(["xwininfo", "-root", "-children"], env=self.env, capture_output=True, text=True,
                             timeout=TIMEOUT).stdout
        found = []
        for line in out.splitlines():
            match = re.match(r"\s+(0x[0-9a-f]+) (\"[^\"]*\"|\(has no name\))", line)
            if match and not match.group(2).startswith('"Kestrel'):
                found.append(match.group(1))
        return found


def send_close(display, window):
    """The close box: a WM_DELETE_WINDOW client message, as a window manager sends it."""
    x = ctypes.cdll.LoadLibrary("libX11.so.6")
    x.XOpenDisplay.restype = ctypes.c_void_p
    x.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x.XFlush.argtypes = [ctypes.c_void_p]
    x.XCloseDisplay.argtypes = [ctypes.c_void_p]
    x.XInternAtom.restype = ctypes.c_ulong
    x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
    dpy = x.XOpenDisplay(display.encode())
    if not dpy:
        raise RuntimeError(f"cannot open display {display}")

    class ClientMessage(ctypes.Structure):
        _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                    ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                    ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]

    class Event(ctypes.Union):
        _fields_ = [("xclient", ClientMessage), ("pad", ctypes.c_long * 24)]

    event = Event()
    event.xclient.type = 33  # ClientMessage
    event.xclient.window = int(window)
    event.xclient.message_type = x.XInternAtom(dpy, b"WM_PROTOCOLS", 0)
    event.xclient.format = 32
    event.xclient.data[0] = x.XInternAtom(dpy, b"WM_DELETE_WINDOW", 0)
    x.XSendEvent(dpy, int(window), 0, 0, ctypes.byref(event))
    x.XFlush(dpy)
    x.XCloseDisplay(dpy)


def main(argv):
    if len(argv) == 3 and argv[1] == "rect":
        layout = skin_layout()
        if argv[2] not in layout:
            print(f"kestrel_harness: no control {argv[2]}", file=sys.stderr)
            return 1
        print(*layout[argv[2]])
        return 0
    print(__doc__)
    return 0 if len(argv) > 1 and argv[1] == "--help" else 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
