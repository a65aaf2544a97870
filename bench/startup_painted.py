#!/usr/bin/python3
"""Start-up of morvapaint until its legend's first caption is painted on the
screen (white label, dark text), on a private Xvfb with no window manager,
where the windows lie at their given places. Mapped is not yet painted: this
is the moment the user can read the legend. Several programs given are run
in turn, so that two builds compare in one machine state.

usage: bench/startup_painted.py [MORVAPAINT ...]   (needs xvfb, python3-xlib)"""

import os
import signal
import statistics
import subprocess
import sys
import time

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "tests", "desktop"))
from xdesk import CELL_COUNT, Desktop  # noqa: E402

# The legend's client area, and its first caption within it, in pixels.
LEGEND_LEFT, LEGEND_TOP = 562, 188
CAPTION_LEFT, CAPTION_TOP, CAPTION_WIDTH, CAPTION_HEIGHT = 31, 138, 100, 16


def caption_painted(desk):
    rows = desk.pixels(LEGEND_LEFT + CAPTION_LEFT, LEGEND_TOP + CAPTION_TOP, CAPTION_WIDTH,
                       CAPTION_HEIGHT)
    pixels = [p for row in rows for p in row]
    white = sum(1 for p in pixels if min(p) > 240)
    dark = sum(1 for p in pixels if max(p) < 100)
    return white > len(pixels) // 2 and dark > 5


def main():
    programs = [os.path.abspath(p) for p in sys.argv[1:]] or [
        os.path.join(here, "..", "build", "editor", "morvapaint")]
    desk = Desktop(wm=False)
    try:
        with open(os.path.join(desk.work, "Morva.bin"), "wb") as f:
            f.write(bytes(CELL_COUNT))
        times = {program: [] for program in programs}
        for _ in range(21):
            for program in programs:  # in turn, so drift falls on each alike
                start = time.perf_counter()
                p = desk.start([program], cwd=desk.work, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
                while not caption_painted(desk):
                    if time.perf_counter() - start > 10:
                        raise SystemExit(f"{program}: no legend painted within 10 s")
                    time.sleep(0.001)
                times[program].append(time.perf_counter() - start)
                desk.end(p, signal.SIGKILL)
                time.sleep(0.15)
        for program, t in times.items():
            print(f"{program}: to the legend painted, median {statistics.median(t) * 1000:.1f} ms,"
                  f" min {min(t) * 1000:.1f} ms, max {max(t) * 1000:.1f} ms")
    finally:
        desk.close()


if __name__ == "__main__":
    main()
