#!/usr/bin/env python3
"""End-to-end test of the OpenGL renderer (renderer type 0) in the real
Kestrel window on Xvfb (Mesa llvmpipe through GLX):

- the main window painted by the raster renderer ("-renderer_gdi") and by
  the OpenGL renderer ("RendererType" 0 in AppSettings.ini) is the same
  picture: every pixel within 3 levels per channel (8-bit blending
  rounding), except inside lines of text, where the two rasterisers'
  anti-aliasing and hinting differ and lines laid out with each renderer's
  line height may sit a pixel apart (the stated tolerance: each differing
  area no taller than a line of text, with the same amount of bright ink
  within 30 %);
- the OpenGL window really is drawn through GL (Mesa's driver is loaded;
  the raster run loads none) and presents its frames;
- at --scale 2 the OpenGL window is the scale-1 picture with every pixel
  doubled;
- on a display without GLX the renderer shows its warning box with the
  framework's texts, and once it is answered the raster renderer draws the
  window.

Usage: kestrel_gl_test.py KESTREL KESTREL_SIM. Writes the pictures to
$KESTREL_E2E_PNG_DIR when set. Exit code 77 (skipped) when a tool is missing."""
import os
import re
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import kestrel_harness as harness  # noqa: E402

TOLERANCE = 3      # levels per channel outside text
LINE_HEIGHT = 20   # the tallest differing area allowed (a line of the skin's text and its shift)
INK_RATIO = 0.30


def uses_gl(proc):
    try:
        with open(f"/proc/{proc.pid}/maps") as maps:
            return bool(re.search(r"swrast_dri|libgallium|kms_swrast", maps.read()))
    except OSError:
        return False


def settings_file(session):
    for folder, _, files in os.walk(os.path.join(session.home, "config")):
        if "AppSettings.ini" in files:
            return os.path.join(folder, "AppSettings.ini")
    return None


def set_renderer_type(session, value):
    path = settings_file(session)
    with open(path) as f:
        text = f.read()
    text, count = re.subn(r"(?m)^RendererType=.*$", f"RendererType={value}", text)
    if count == 0:
        text += f"\nRendererType={value}\n"
    with open(path, "w") as f:
        f.write(text)


def differing_areas(a, b):
    """Pixels differing by more than TOLERANCE, grouped into areas (pixels
    within 4 columns and 1 row of each other): a list of (x0, y0, x1, y1)."""
    marks = set()
    for y in range(a.height):
        for x in range(a.width):
            pa, pb = a.pixel(x, y), b.pixel(x, y)
            if max(abs(pa[i] - pb[i]) for i in range(3)) > TOLERANCE:
                marks.add((x, y))
    areas = []
    seen = set()
    for start in sorted(marks):
        if start in seen:
            continue
        stack = [start]
        seen.add(start)
        box = [start[0], start[1], start[0], start[1]]
        while stack:
            x, y = stack.pop()
            box = [min(box[0], x), min(box[1], y), max(box[2], x), max(box[3], y)]
            for dx in range(-4, 5):
                for dy in (-1, 0, 1):
                    n = (x + dx, y + dy)
                    if n in marks and n not in seen:
                        seen.add(n)
                        stack.append(n)
        areas.append(tuple(box))
    return areas, len(marks)


def bright(image, box, level=110):
    x0, y0, x1, y1 = box
    return image.bright_pixels((x0, y0, x1 - x0 + 1, y1 - y0 + 1), level)


def shot(session, proc, f, what):
    window = session.find_window()
    f.check(window is not None, f"{what}: the main window appears")
    if window is None:
        return None, None
    session.wait_quiet(proc)
    return window, session.screenshot(window)


def close(session, proc, window):
    harness.send_close(session.display, window)
    try:
        proc.wait(timeout=harness.TIMEOUT)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()


def save(session, window, name):
    folder = os.environ.get("KESTREL_E2E_PNG_DIR")
    if folder and window:
        session.save_png(window, os.path.join(folder, name))


def compare_runs(session, f):
    raster_proc = session.start_kestrel("-renderer_gdi", log_name="raster")
    window, raster = shot(session, raster_proc, f, "raster")
    if raster is None:
        return
    save(session, window, "kestrel_raster.png")
    f.check(not uses_gl(raster_proc), "the raster run loads no OpenGL driver")
    close(session, raster_proc, window)

    set_renderer_type(session, 0)
    gl_proc = session.start_kestrel(log_name="gl")
    window, gl = shot(session, gl_proc, f, "OpenGL")
    if gl is None:
        return
    save(session, window, "kestrel_gl.png")
    f.check(uses_gl(gl_proc), "the OpenGL run draws through Mesa's OpenGL driver")
    f.check(session.message_boxes() == [], f"no warning box ({session.message_boxes()})")
    frames = session.frames(gl_proc)
    f.check(len(frames) > 0 and all((fr[3], fr[4]) == (324, 200) for fr in frames),
            f"frames on the window are painted whole ({len(frames)} frames)")
    f.check((gl.width, gl.height) == (raster.width, raster.height), "both pictures have the window's size")

    areas, count = differing_areas(gl, raster)
    tall = [a for a in areas if a[3] - a[1] + 1 > LINE_HEIGHT]
    f.check(not tall, f"pixels beyond {TOLERANCE} levels lie in text lines only ({count} pixels, "
                      f"{len(areas)} areas; taller than a line: {tall})")
    unlike = []
    for area in areas:
        ink_gl, ink_raster = bright(gl, area), bright(raster, area)
        if abs(ink_gl - ink_raster) > INK_RATIO * max(ink_gl, ink_raster, 10):
            unlike.append((area, ink_gl, ink_raster))
    f.check(not unlike, f"the ink of every differing area agrees within 30 % ({unlike})")
    close(session, gl_proc, window)

    scaled_proc = session.start(session.kestrel, "--scale", "2", log_name="gl-scale2")
    window, scaled = shot(session, scaled_proc, f, "OpenGL at scale 2")
    if scaled is None:
        return
    save(session, window, "kestrel_gl_scale2.png")
    f.check((scaled.width, scaled.height) == (648, 400), f"scale 2 doubles the window ({scaled.width}x{scaled.height})")
    if (scaled.width, scaled.height) == (648, 400):
        off = 0
        for y in range(gl.height):
            for x in range(gl.width):
                p, q = gl.pixel(x, y), scaled.pixel(2 * x, 2 * y)
                if max(abs(p[i] - q[i]) for i in range(3)) > TOLERANCE:
                    off += 1
        # Text is drawn from the same glyphs, only its quads are doubled.
        f.check(off <= gl.width * gl.height // 50, f"scale 2 is the scale-1 picture doubled ({off} pixels differ)")
    close(session, scaled_proc, window)


def no_glx_fallback(programs, raster_reference, f):
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", "1", "-extension", "GLX", "-screen", "0", "1280x800x24",
                             "-nolisten", "tcp"], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    number = xvfb.stdout.readline().strip().decode()
    if not number.isdigit():
        xvfb.kill()
        xvfb.wait()
        f.check(False, "an Xvfb without GLX starts")
        return
    with harness.Session(display=":" + number, prefix="kestrel-e2e-noglx-", **programs) as session:
        try:
            session.sim("install")
            session.sim("plug")
            first = session.start_kestrel("-renderer_gdi", log_name="first")
            window = session.find_window(timeout=3 * harness.TIMEOUT)
            f.check(window is not None, "without GLX the raster renderer's window shows")
            if window:
                close(session, first, window)
            else:
                # A copy still running would take the next start as its second copy.
                first.kill()
                first.wait()
            set_renderer_type(session, 0)
            proc = session.start_kestrel(log_name="noglx")
            boxes = harness.wait_for(lambda: [b for b in session.box_windows() if b_is_box(session, b)],
                                     timeout=3 * harness.TIMEOUT)
            records = harness.wait_for(session.message_boxes)
            f.check(len(records) == 1 and records[0].get("caption") == "OpenGL Error"
                    and records[0].get("text", "").startswith("ChoosePixelFormat failed."),
                    f"without GLX the warning box shows the framework's texts ({records})")
            for box in boxes or []:
                session.xdotool("key", "--window", box, "Return")
            window, picture = shot(session, proc, f, "fallback")
            f.check(picture is not None and not uses_gl(proc), "after the box the raster renderer draws the window")
            if picture is not None and raster_reference is not None:
                areas, count = differing_areas(picture, raster_reference)
                f.check(count == 0, f"the fallback window is the raster picture ({count} pixels differ)")
            if window:
                close(session, proc, window)
        finally:
            xvfb.kill()
            xvfb.wait()


def b_is_box(session, window):
    """SDL's message boxes are mapped and larger than the OpenGL context's
    hidden 1 x 1 window."""
    out = subprocess.run(["xwininfo", "-id", window], env=session.env, capture_output=True, text=True,
                         timeout=harness.TIMEOUT).stdout
    return "IsViewable" in out and "Width: 1\n" not in out


def main(argv):
    if len(argv) > 1 and argv[1] in ("-h", "--help"):
        print(__doc__)
        return 0
    if len(argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    missing = harness.missing_tools("Xvfb", "xdotool", "import", "xwininfo")
    if missing:
        print(f"skipped: {missing} missing")
        return 77
    f = harness.Failures()
    programs = {"kestrel": os.path.abspath(argv[1]), "kestrel_sim": os.path.abspath(argv[2])}
    with harness.Session(prefix="kestrel-e2e-gl-", **programs) as session:
        session.sim("install")
        session.sim("plug")
        compare_runs(session, f)
        reference = None
        raster_proc = session.start_kestrel("-renderer_gdi", log_name="raster-again")
        window, reference = shot(session, raster_proc, f, "raster again")
        if window:
            close(session, raster_proc, window)
    no_glx_fallback(programs, reference, f)
    return 1 if f.count else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
