#!/usr/bin/python3
"""Click-to-repaint latency and a whole-grid drag of morvapaint on a private
Xvfb under openbox, with real input through XTest.

usage: bench/input_latency.py [BUILD_DIR]   (needs xvfb, openbox, python3-xlib)

Latency: from the XTest click being flushed to the server until the clicked
square shows its new colour on the screen, read back by polling one pixel.
Drag: one press, a path through all 1408 squares in steps of two squares,
one release; the time until every square shows the paint, and how many
were skipped."""

import os
import statistics
import sys
import time

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "tests", "desktop"))
from xdesk import COLUMNS, CELL_COUNT, Desktop, Editor, serpentine  # noqa: E402
from Xlib import X  # noqa: E402
from Xlib.ext import xtest  # noqa: E402

build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "build"))
program = os.path.join(build, "editor", "morvapaint")
BLACK, BLUE = (0, 0, 0), (0, 0, 255)


def click_latency(desk, runs=200):
    editor = Editor(desk, program, bytes(CELL_COUNT))
    times = []
    for k in range(runs):
        cell = (k % COLUMNS, k // COLUMNS)  # each a black square once
        x, y = editor.cell_point(*cell)
        desk.move(x, y)
        start = time.perf_counter()
        xtest.fake_input(desk.d, X.ButtonPress, 1)
        xtest.fake_input(desk.d, X.ButtonRelease, 1)
        desk.d.sync()
        while desk.pixels(x, y, 1, 1)[0][0] != BLUE:
            pass
        times.append((time.perf_counter() - start) * 1000)
    editor.process.terminate()
    editor.process.wait()
    times.sort()
    print(f"click to repaint, {runs} clicks: median {statistics.median(times):.2f} ms, "
          f"95th percentile {times[int(runs * 0.95)]:.2f} ms, max {times[-1]:.2f} ms")


def whole_grid_drag(desk, step=2):
    editor = Editor(desk, program, bytes(CELL_COUNT))
    path = serpentine(step)
    desk.move(*editor.cell_point(*path[0]))
    start = time.perf_counter()
    editor.drag_through(path)
    sent = time.perf_counter() - start

    left = editor.cells_not(BLUE)
    deadline = time.perf_counter() + 10
    while left and time.perf_counter() < deadline:
        left = editor.cells_not(BLUE)
    elapsed = time.perf_counter() - start
    print(f"whole-grid drag: {len(path)} motion events sent in {sent * 1000:.0f} ms; "
          f"{CELL_COUNT - len(left)} of {CELL_COUNT} squares painted on screen "
          f"{elapsed * 1000:.0f} ms after the press: {(CELL_COUNT - len(left)) / elapsed:.0f} cells a "
          f"second, {len(left)} skipped")
    editor.process.terminate()
    editor.process.wait()


desk = Desktop()
try:
    click_latency(desk)
    whole_grid_drag(desk)
finally:
    desk.close()
