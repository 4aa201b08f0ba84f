#!/usr/bin/env python3
"""Answers a message box as a user would, from a process of its own.

Usage: answer_box.py DISPLAY TITLE KEY...

Finds the top-level window named TITLE on DISPLAY and presses the KEYs in it;
presses them again while the box is still there (a box that is mapped but not
yet taking input loses them). Exit code 0 once the box is gone after a press,
1 when no box showed within 30 s.
"""
import re
import subprocess
import sys
import time


def main() -> int:
    if len(sys.argv) < 4:
        print(__doc__, file=sys.stderr)
        return 2
    display, title, keys = sys.argv[1], sys.argv[2], sys.argv[3:]
    env = {"DISPLAY": display, "PATH": "/usr/bin:/bin"}
    pattern = re.compile(r"(0x[0-9a-f]+) \"" + re.escape(title) + "\"")

    def find():
        try:
            tree = subprocess.run(["xwininfo", "-root", "-tree"], env=env, capture_output=True,
                                  text=True, errors="replace", timeout=10).stdout
        except subprocess.TimeoutExpired:
            return None
        found = pattern.search(tree)
        return found.group(1) if found else None

    pressed = False
    deadline = time.monotonic() + 30
    while time.monotonic() < deadline:
        window = find()
        if window is None:
            if pressed:
                return 0
            time.sleep(0.05)
            continue
        try:
            subprocess.run(["xdotool", "key", "--window", window, *keys], env=env, timeout=10)
        except subprocess.TimeoutExpired:
            pass
        pressed = True
        time.sleep(0.5)
    return 0 if pressed else 1


if __name__ == "__main__":
    sys.exit(main())
