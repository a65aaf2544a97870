#!/usr/bin/python3
"""wine_scratch.py, which every test under Wine runs in: the prefix it makes
keeps its shell folders and Wine's menu entries inside the scratch folder,
and the folder goes with what ran there, whether the test exits, leaving a
Windows program running, or a signal ends it.

usage: wine_scratch_test.py"""

import os
import shutil
import signal
import subprocess
import sys
import tempfile

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "support"))
from xserver import Failure, wait_until  # noqa: E402

WRAPPER = os.path.join(here, "..", "support", "wine_scratch.py")

# The test's side: where its scratch folder is, what the prefix's shell
# folders lead to, what HOME holds once the prefix is made, and a Windows
# program that waits for input it is never given (its process id).
WINE_SIDE = r"""
echo "$MORVA_WINE_SCRATCH" >"$REPORT/scratch"
wine wineboot --init >/dev/null 2>&1 && wineserver -w
for folder in Desktop Documents; do
  readlink -f "$WINEPREFIX/drive_c/users/$(id -un)/$folder" >>"$REPORT/folders"
done
(cd "$HOME" && find . -mindepth 1) >"$REPORT/home"
wine cmd <"$REPORT/input" >/dev/null 2>&1 &
echo $! >"$REPORT/program"
exit 3
"""
# One that waits until a signal ends it.
WAITING_SIDE = r"""
echo "$MORVA_WINE_SCRATCH" >"$REPORT/scratch"
exec sleep 1000
"""

# (case, the test's side, the signal sent once it has named its folder,
# the exit status)
CASES = [
    ("exit with a program running", WINE_SIDE, None, 3),
    ("SIGHUP", WAITING_SIDE, signal.SIGHUP, 128 + signal.SIGHUP),
    ("SIGINT", WAITING_SIDE, signal.SIGINT, 128 + signal.SIGINT),
    ("SIGTERM", WAITING_SIDE, signal.SIGTERM, 128 + signal.SIGTERM),
]


def read(path):
    with open(path) as f:
        return f.read().strip()


def running(pid, scratch):
    """Whether process `pid` runs still, as the one started in `scratch`."""
    try:
        with open(f"/proc/{pid}/environ", "rb") as f:
            return f"MORVA_WINE_SCRATCH={scratch}".encode() in f.read().split(b"\0")
    except OSError:
        return False


def run_case(report, side, sig, wanted):
    """What went wrong, or nothing."""
    os.mkfifo(os.path.join(report, "input"))
    held = os.open(os.path.join(report, "input"), os.O_RDWR)  # never written to
    process = subprocess.Popen([WRAPPER, "--", "sh", "-c", side], stdin=subprocess.DEVNULL,
                               env=dict(os.environ, REPORT=report))
    try:
        named = os.path.join(report, "scratch")
        wait_until("the test to name its folder", lambda: os.path.exists(named) and read(named),
                   60)
        if sig is not None:
            process.send_signal(sig)
        status = process.wait(300)
    finally:
        os.close(held)
        if process.poll() is None:  # the case failed; its test and Wine go too
            process.terminate()
            process.wait(120)
    scratch = read(named)
    problems = []
    if status != wanted:
        problems.append(f"status {status}, not {wanted}")
    if os.path.exists(scratch):
        problems.append(f"{scratch} is left")
    if sig is None:
        folders = read(os.path.join(report, "folders")).splitlines()
        if not folders or any(not f.startswith(scratch + "/") for f in folders):
            problems.append(f"the prefix's Desktop and Documents lead to {folders}")
        if read(os.path.join(report, "home")):
            problems.append(f"HOME holds {read(os.path.join(report, 'home')).split()}")
        program = read(os.path.join(report, "program"))
        try:
            wait_until("the Windows program to go", lambda: not running(program, scratch), 30)
        except Failure:
            problems.append(f"the Windows program {program} runs still")
    return problems


def main():
    failed = False
    for case, side, sig, wanted in CASES:
        report = tempfile.mkdtemp(prefix="morva-wine-scratch-test-")
        try:
            problems = run_case(report, side, sig, wanted)
        finally:
            shutil.rmtree(report)
        print(f"FAIL {case}: {'; '.join(problems)}" if problems else f"ok   {case}", flush=True)
        failed = failed or bool(problems)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
