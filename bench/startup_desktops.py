#!/usr/bin/python3
"""Start-up of morvapaint on each X11 desktop of the desktop test's list:
from the start until both its windows are mapped, beside the least Qt
program that shows a window and an owned tool window with a label
(baseline_window --two), the two started in turn, on one desktop kept for
all the runs. Prints the median of each and their ratio.
usage: bench/startup_desktops.py [BUILD_DIR] [RUNS]   (default 15 runs)"""

import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time


HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "desktop"))
from desktops import DESKTOPS, Unavailable  # noqa: E402
from xdesk import GRID_TITLE, LEGEND_TITLE, Desktop  # noqa: E402


class WindowManagerEnded(RuntimeError):
    pass


def until_mapped(desk, argv, titles, cwd):
    """Seconds from the start until windows of all `titles` are viewable."""
    start = time.monotonic()
    process = desk.start(argv, cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        while not titles <= {desk.title(w) for w in desk.clients()}:
            if process.poll() is not None:
                raise RuntimeError(f"{argv[0]} ended with status {process.returncode}")
            if desk.wm and desk.wm_process.poll() is not None:
                raise WindowManagerEnded(f"{desk.kind.name} ended with status "
                                         f"{desk.wm_process.returncode}")
            time.sleep(0.002)
        return time.monotonic() - start
    finally:
        desk.end(process)


def main(build, runs):
    editor = os.path.join(build, "editor", "morvapaint")
    baseline = os.path.join(build, "bench", "baseline_window")
    work = tempfile.mkdtemp(prefix="morva-bench-")
    shutil.copy(os.path.join(HERE, "..", "examples", "Morva.bin"), work)
    print(f"until both windows are mapped, median of {runs} runs each, started in turn", flush=True)
    print(f"{'desktop':10} {'morvapaint':>11} {'baseline':>9} {'ratio':>6}")
    try:
        for kind in (d for d in DESKTOPS if d.protocol == "x11"):
            try:
                kind.check_installed()
                desk = Desktop(1024, 768, kind)
            except Unavailable as e:
                print(f"{kind.name:10} skipped: {e}")
                continue
            try:
                times = {"editor": [], "baseline": []}
                # metacity now and then dies of a window gone while it sets
                # it up: the pair's run is made again on a new desktop.
                restarts = []
                while len(times["editor"]) < runs:
                    try:
                        pair = (until_mapped(desk, [editor], {GRID_TITLE, LEGEND_TITLE}, work),
                                until_mapped(desk, [baseline, "--two"], {"baseline", "baseline2"},
                                             work))
                    except WindowManagerEnded as e:
                        if len(restarts) >= runs:
                            raise
                        restarts.append(str(e))
                        desk.close()
                        desk = Desktop(1024, 768, kind)
                        continue
                    times["editor"].append(pair[0])
                    times["baseline"].append(pair[1])
                e, b = (statistics.median(times[k]) * 1000 for k in ("editor", "baseline"))
                again = f"  ({len(restarts)} runs again: {restarts[0]})" if restarts else ""
                print(f"{kind.name:10} {e:9.1f} ms {b:6.1f} ms {e / b:6.2f}{again}", flush=True)
            except RuntimeError as e:
                print(f"{kind.name:10} failed: {e}", flush=True)
            finally:
                desk.close()
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main(os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "..", "build")),
         int(sys.argv[2]) if len(sys.argv) > 2 else 15)
