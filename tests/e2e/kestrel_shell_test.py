#!/usr/bin/env python3
"""End-to-end tests of the Kestrel program on a private Xvfb display, driven
by xdotool: the main window at the skin's size, --help and --version, the
close box and its exit code, the second copy's hand-over, the saved
placement and an off-screen placement coming back on screen; the exit
request refused while the main control says no; a skin without
"mainControl", malformed skins, string tables and settings files; the
scale option and the raster renderer option.
Each run works on a simulated Kestrel installed with kestrel-sim in a
private registry and runtime folder.
Exit code 77 (skipped) when Xvfb or xdotool is missing."""
import ctypes
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import kestrel_harness as harness  # noqa: E402

KESTREL = sys.argv[1]
KESTREL_SIM = sys.argv[2]
RESOURCES = sys.argv[3]
TIMEOUT = 10.0
STARTUP_TEXT = "The application encountered problems during startup and will now close."


def wait_for(predicate, timeout=TIMEOUT):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        value = predicate()
        if value:
            return value
        time.sleep(0.1)
    return None


def xdotool(env, *args):
    try:
        result = subprocess.run(["xdotool", *args], env=env, capture_output=True, text=True, timeout=TIMEOUT)
    except subprocess.TimeoutExpired:
        return ""
    return result.stdout.strip()


def find_window(env, proc, timeout=TIMEOUT):
    """The main window of `proc` once it is shown: the window of a copy that
    has just ended may linger on the server for a moment, and a window is
    moved to its saved place before it is mapped."""
    return wait_for(lambda: xdotool(env, "search", "--all", "--onlyvisible", "--pid", str(proc.pid), "--name",
                                    "Kestrel").split("\n")[0], timeout)


def xwininfo(env, *args):
    try:
        return subprocess.run(["xwininfo", *args], env=env, capture_output=True, text=True, timeout=TIMEOUT).stdout
    except subprocess.TimeoutExpired:
        return ""


def top_level_windows(env):
    return re.findall(r"^\s+(0x[0-9a-f]+) ", xwininfo(env, "-root", "-children"), re.M)


def wait_display_empty(env):
    """Waits until the windows of the copies that ended are gone from the
    display (the X server cleans up after a client in its own time), so that
    nothing of them is taken for the next copy's."""
    return wait_for(lambda: not top_level_windows(env))


def make_env(display, home):
    """A private home: runtime, settings and registry folders, a simulated
    Kestrel installed and plugged, and the message-box log."""
    runtime = os.path.join(home, "run")
    os.mkdir(runtime, 0o700)
    env = dict(os.environ, DISPLAY=display, HOME=home, XDG_RUNTIME_DIR=runtime,
               XDG_CONFIG_HOME=os.path.join(home, "config"), XDG_DATA_HOME=os.path.join(home, "data"),
               KESTREL_REGISTRY=os.path.join(home, "registry"),
               ORYX_MESSAGE_BOX_LOG=os.path.join(home, "boxes.log"))
    for command in (["install"], ["plug"]):
        subprocess.run([KESTREL_SIM, *command], env=env, check=True, capture_output=True, timeout=TIMEOUT)
    return env


def boxes(env):
    try:
        with open(env["ORYX_MESSAGE_BOX_LOG"], encoding="utf-8") as log:
            return log.read()
    except FileNotFoundError:
        return ""


def answer_box(env, proc):
    """Presses Return on the message box the program shows (its caption is
    "Error") until the program ends; returns its exit code. A key sent
    before the box takes input is lost, so Return is pressed again while
    the box is still there."""
    def shown_box():
        # xdotool does not match SDL's box by name (its name is UTF-8 only).
        for box in re.findall(r"^\s+(0x[0-9a-f]+) \"Error\"", xwininfo(env, "-root", "-children"), re.M):
            if "Map State: IsViewable" in xwininfo(env, "-id", box):
                return box
        return None

    end = time.monotonic() + 2 * TIMEOUT
    while proc.poll() is None and time.monotonic() < end:
        box = shown_box()
        if box:
            # Real input (XTEST) to the focused box: its default button.
            xdotool(env, "windowfocus", box)
            xdotool(env, "key", "Return")
        try:
            proc.wait(timeout=1.0)
        except subprocess.TimeoutExpired:
            pass
    if proc.poll() is None:
        proc.kill()
        proc.wait()
        print("Kestrel's standard error:", proc.stderr.read(), flush=True)
        return None
    code = proc.returncode
    if code != 255 or not boxes(env):
        print("Kestrel's standard error:", proc.stderr.read(), flush=True)
    return code


def skin_folder(home, edit):
    """A copy of the shipped resources with `edit(name, text)` applied to each
    XML file; for --skin-dir."""
    folder = os.path.join(home, "skin")
    shutil.copytree(RESOURCES, folder, ignore=shutil.ignore_patterns("Tools", "CMakeLists.txt"))
    for name in ("Skins.xml", "StringTables.xml", "FrameworkStrings.xml"):
        path = os.path.join(folder, name)
        with open(path, "rb") as f:
            data = f.read()
        encoding = "utf-16" if data.startswith((b"\xff\xfe", b"\xfe\xff")) else "utf-8"
        with open(path, "w", encoding=encoding) as f:
            f.write(edit(name, data.decode(encoding)))
    return folder


def geometry(env, window):
    out = xdotool(env, "getwindowgeometry", "--shell", window)
    values = dict(line.split("=", 1) for line in out.splitlines() if "=" in line)
    return int(values["X"]), int(values["Y"]), int(values["WIDTH"]), int(values["HEIGHT"])


def send_close(display, window):
    """The close box: a WM_DELETE_WINDOW client message, as a window manager sends it."""
    x = ctypes.cdll.LoadLibrary("libX11.so.6")
    x.XOpenDisplay.restype = ctypes.c_void_p
    x.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x.XFlush.argtypes = [ctypes.c_void_p]
    x.XCloseDisplay.argtypes = [ctypes.c_void_p]
    x.XInternAtom.restype = ctypes.c_ulong
    x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    dpy = x.XOpenDisplay(display.encode())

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
    x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
    x.XSendEvent(dpy, int(window), 0, 0, ctypes.byref(event))
    x.XFlush(dpy)
    x.XCloseDisplay(dpy)


class CoverWindow:
    """A plain window of another client, mapped on top, in one colour."""
    COLOUR = (255, 0, 255)

    def __init__(self, display, x, y, width, height):
        self.x = ctypes.cdll.LoadLibrary("libX11.so.6")
        self.x.XOpenDisplay.restype = ctypes.c_void_p
        self.x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x.XDefaultRootWindow.restype = ctypes.c_ulong
        self.x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self.x.XCreateSimpleWindow.restype = ctypes.c_ulong
        self.x.XCreateSimpleWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                               ctypes.c_uint, ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong,
                                               ctypes.c_ulong]
        self.x.XMapRaised.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        self.x.XFlush.argtypes = [ctypes.c_void_p]
        self.x.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.dpy = self.x.XOpenDisplay(display.encode())
        if not self.dpy:
            raise RuntimeError(f"cannot open display {display}")
        r, g, b = self.COLOUR
        window = self.x.XCreateSimpleWindow(self.dpy, self.x.XDefaultRootWindow(self.dpy), x, y, width, height, 0, 0,
                                            (r << 16) | (g << 8) | b)
        self.x.XMapRaised(self.dpy, window)
        self.x.XFlush(self.dpy)

    def close(self):
        if self.dpy:
            self.x.XCloseDisplay(self.dpy)
            self.dpy = None


def screen_pixel(env, x, y):
    """(r, g, b) of one pixel of the screen."""
    try:
        data = subprocess.run(["import", "-window", "root", "-crop", f"1x1+{x}+{y}", "-depth", "8", "rgb:-"], env=env,
                              capture_output=True, timeout=TIMEOUT).stdout
    except subprocess.TimeoutExpired:
        return None
    return tuple(data[:3]) if len(data) >= 3 else None


def start_in(env, procs, *args):
    wait_display_empty(env)
    proc = subprocess.Popen([KESTREL, *args], env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    procs.append(proc)
    return proc


def refused_exit(f, display, env, home, procs):
    """While the main control refuses (the test hook's file exists), the close
    box changes nothing; once it agrees, the program ends with 1."""
    refuse = os.path.join(home, "refuse")
    open(refuse, "w").close()
    env = dict(env, KESTREL_TEST_REFUSE_EXIT=refuse)
    proc = start_in(env, procs, "--scale", "1")
    window = find_window(env, proc)
    if window is None:
        f.check(False, "the window appears (refused exit)")
        return
    before = geometry(env, window)
    send_close(display, window)
    time.sleep(1.0)
    f.check(proc.poll() is None and find_window(env, proc, 1.0) == window and geometry(env, window) == before,
            "an exit request while CanExit is false changes nothing")
    os.remove(refuse)
    send_close(display, window)
    try:
        code = proc.wait(timeout=TIMEOUT)
    except subprocess.TimeoutExpired:
        code = None
    f.check(code == 1, f"the exit request goes through once CanExit agrees ({code})")


def missing_main_control(f, display, env, home, procs):
    folder = skin_folder(home, lambda name, text: text.replace('Name="mainControl"', 'Name="otherControl"')
                         if name == "Skins.xml" else text)
    proc = start_in(env, procs, "--scale", "1", "--skin-dir", folder)
    code = answer_box(env, proc)
    expected = ("Runtime Error : Null Pointer : Invalid Control Name : "
                "Oryx::LApplicationBase<class LApplication>::CreateMainWindow")
    f.check(code == 255 and expected in boxes(env),
            f"a skin without mainControl ends with -1 and the exact error text ({code}): {boxes(env)!r}")


def malformed_resources(f, display, env, home, procs):
    """A malformed skin or string table ends the start-up with the start-up box
    and -1; nothing crashes."""
    cases = {
        "skin": lambda name, text: text[: len(text) // 2] + "<<<" if name == "Skins.xml" else text,
        "string table": lambda name, text: "<Oops" + text if name == "StringTables.xml" else text,
    }
    for what, edit in cases.items():
        sub = os.path.join(home, what.replace(" ", "_"))
        os.mkdir(sub)
        folder = skin_folder(sub, edit)
        if os.path.exists(env["ORYX_MESSAGE_BOX_LOG"]):
            os.remove(env["ORYX_MESSAGE_BOX_LOG"])
        proc = start_in(env, procs, "--scale", "1", "--skin-dir", folder)
        code = answer_box(env, proc)
        f.check(code == 255 and "caption: Error" in boxes(env) and STARTUP_TEXT in boxes(env),
                f"a malformed {what} ends the start-up with the start-up box and -1 ({code}): {boxes(env)!r}")


def settings_files(f, display, env, home, procs):
    """"-renderer_gdi" stores RendererType=1; an unreadable AppSettings.ini
    leaves the defaults; a stored renderer type 3 ends the start-up with the
    renderer's domain error."""
    folder = os.path.join(env["XDG_CONFIG_HOME"], "Corvane", "{6A3F0C1E-4B27-4D9A-9E5C-2F81B7D04A63}")
    settings = os.path.join(folder, "AppSettings.ini")
    proc = start_in(env, procs, "--scale", "1", "-renderer_gdi")
    window = find_window(env, proc)
    stored = ""
    if os.path.exists(settings):
        with open(settings, encoding="utf-8", errors="replace") as ini:
            stored = ini.read()
    f.check(window is not None and re.search(r"^RendererType=1$", stored, re.M) is not None,
            "-renderer_gdi stores RendererType=1 in AppSettings.ini")
    if window:
        send_close(display, window)
    proc.wait(timeout=TIMEOUT)

    with open(settings, "wb") as ini:
        ini.write(b"\xff\xfe\x00[[[\n=\x00\x01RendererType\n\xc3")
    proc = start_in(env, procs, "--scale", "1")
    window = find_window(env, proc)
    f.check(window is not None, "a malformed AppSettings.ini leaves the defaults and the window appears")
    if window:
        send_close(display, window)
    f.check(proc.wait(timeout=TIMEOUT) == 1, "and the program ends normally")

    with open(settings, "w", encoding="utf-8") as ini:
        ini.write("RendererType=3\n")
    proc = start_in(env, procs, "--scale", "1")
    code = answer_box(env, proc)
    f.check(code == 255 and "Domain Error" in boxes(env),
            f"a stored renderer type 3 ends the start-up with the renderer's domain error ({code})")


def scale_two(f, display, env, home, procs):
    proc = start_in(env, procs, "--scale", "2")
    window = find_window(env, proc)
    size = geometry(env, window)[2:] if window else None
    f.check(size == (648, 400), f"--scale 2 draws the window at twice the skin's size ({size})")
    if window:
        send_close(display, window)
    f.check(proc.wait(timeout=TIMEOUT) == 1, "the scaled window closes normally")


def main():
    for tool in ("Xvfb", "xdotool", "xwininfo", "xprop", "import"):
        if shutil.which(tool) is None:
            print(f"skipped: {tool} missing")
            return 77
    f = harness.Failures()
    out = subprocess.run([KESTREL, "--help"], capture_output=True, text=True, timeout=TIMEOUT,
                         env={k: v for k, v in os.environ.items() if k != "DISPLAY"})
    f.check(out.returncode == 0 and out.stdout.startswith("Usage: Kestrel"), "--help on standard output")
    out = subprocess.run([KESTREL, "--version"], capture_output=True, text=True, timeout=TIMEOUT)
    f.check(out.returncode == 0 and out.stdout.startswith("Kestrel "), "--version on standard output")

    xvfb, display = harness.start_xvfb()
    procs = []
    try:
        with tempfile.TemporaryDirectory(prefix="kestrel-e2e-") as home:
            env = make_env(display, home)

            def start(*args):
                return start_in(env, procs, "--scale", "1", *args)

            first = start()
            window = find_window(env, first)
            f.check(window is not None, "the main window appears")
            if window is None:
                first.kill()
                print(first.communicate(timeout=TIMEOUT))
                return 1
            _, _, width, height = geometry(env, window)
            f.check((width, height) == (324, 200), f"mainControl at the skin's size ({width}x{height})")
            icon = subprocess.run(["xprop", "-id", window, "_NET_WM_ICON"], env=env, capture_output=True, text=True,
                                  timeout=TIMEOUT).stdout
            f.check("Icon (32 x 32)" in icon, "the window shows icon 128 (32 x 32) to the desktop")
            if os.environ.get("KESTREL_E2E_SCREENSHOT"):
                subprocess.run(["import", "-window", "root", os.environ["KESTREL_E2E_SCREENSHOT"]], env=env,
                               timeout=TIMEOUT)

            # Another program's window over the first copy's: the second
            # copy brings the first copy's window to the front.
            x, y, _, _ = geometry(env, window)
            cover = CoverWindow(display, x - 10, y - 10, width + 20, height + 20)
            covered = wait_for(lambda: screen_pixel(env, x + width // 2, y + height // 2) == CoverWindow.COLOUR)
            second = subprocess.run([KESTREL, "--scale", "1", "open", "this"], env=env, capture_output=True,
                                    text=True, timeout=TIMEOUT)
            f.check(second.returncode == 255, f"a second copy exits with -1 ({second.returncode})")
            raised = wait_for(lambda: screen_pixel(env, x + width // 2, y + height // 2) != CoverWindow.COLOUR)
            f.check(covered and raised, f"the first copy's window comes to the front (covered {bool(covered)})")
            cover.close()

            # Place the window, close it through the close box, start again.
            xdotool(env, "windowmove", window, "200", "150")
            moved = wait_for(lambda: (lambda g: g if g[:2] == (200, 150) else None)(geometry(env, window)))
            moved = moved or geometry(env, window)
            send_close(display, window)
            try:
                code = first.wait(timeout=TIMEOUT)
            except subprocess.TimeoutExpired:
                code = None
            f.check(code == 1, f"the close box ends the program with 1 ({code})")
            stdout = first.stdout.read() if code is not None else ""
            f.check("second-instance: open this" in stdout, "the first copy received the handed-over command line")

            again = start()
            window = find_window(env, again)
            restored = geometry(env, window) if window else None
            f.check(restored is not None and restored[:2] == moved[:2],
                    f"the placement survives a restart ({moved[:2]} -> {restored and restored[:2]})")
            if window is None:
                again.kill()
                print("Kestrel's output:", again.poll(), again.communicate(timeout=TIMEOUT))
                return 1
            # Off the screen: it comes back within the 1280x800 display.
            xdotool(env, "windowmove", window, "5000", "4000")
            wait_for(lambda: geometry(env, window)[:2] == (5000, 4000))
            send_close(display, window)
            again.wait(timeout=TIMEOUT)
            third = start()
            window = find_window(env, third)
            if window:
                x, y, w, h = geometry(env, window)
                f.check(0 <= x and x + w <= 1280 and 0 <= y and y + h <= 800,
                        f"an off-screen placement comes back on screen ({x},{y})")
                send_close(display, window)
                third.wait(timeout=TIMEOUT)
            else:
                f.check(False, "the window appears after an off-screen placement")
        for scenario in (refused_exit, missing_main_control, malformed_resources, settings_files, scale_two):
            with tempfile.TemporaryDirectory(prefix="kestrel-e2e-") as home:
                scenario(f, display, make_env(display, home), home, procs)
    finally:
        for proc in procs:
            if proc.poll() is None:
                proc.kill()
                proc.wait()
        xvfb.kill()
        xvfb.wait()
    return 1 if f.count else 0


if __name__ == "__main__":
    sys.exit(main())
