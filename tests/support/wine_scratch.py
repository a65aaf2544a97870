#!/usr/bin/python3
"""A scratch folder of its own for a test of the Windows build under Wine,
removed when the test ends, on exit as on SIGHUP, SIGINT or SIGTERM:

- HOME is there, for a Wine prefix's Documents, Desktop and the like are
  links into HOME, and the XDG folders fall under it;
- Wine's menu builder is off: it would write menu entries and file types
  under HOME for what a program installs or opens;
- WINEPREFIX is there, made by the test's first wine;
- TMPDIR is there, where the test's own scratch folders go and where Wine
  keeps its server's socket, which outlives the server.

Run as a program it runs a command in such a folder:
    wine_scratch.py -- COMMAND [ARG...]
and exits with COMMAND's status. COMMAND runs in a process group of its
own; a signal to this program goes on to it, and once it has ended, what
is left of its group and the prefix's processes are ended and the folder
is removed. A second signal kills COMMAND's group at once.
MORVA_WINE_SCRATCH names the folder to COMMAND; a test script calls
`enter()` first, which runs it again under this program unless it runs
there already."""

import fcntl
import glob
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

SIGNALS = (signal.SIGHUP, signal.SIGINT, signal.SIGTERM)
# Where the XDG folders would be other than under HOME.
XDG_HOMES = ("XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME")


def enter():
    """Runs this script again under wine_scratch.py, unless it runs there."""
    if "MORVA_WINE_SCRATCH" not in os.environ:
        os.execv(sys.executable, [sys.executable, os.path.abspath(__file__), "--",
                                  sys.executable, os.path.abspath(sys.argv[0]), *sys.argv[1:]])


def environment(scratch):
    env = {k: v for k, v in os.environ.items() if k not in XDG_HOMES}
    env.update(MORVA_WINE_SCRATCH=scratch, HOME=os.path.join(scratch, "home"),
               WINEPREFIX=os.path.join(scratch, "prefix"), TMPDIR=os.path.join(scratch, "tmp"),
               WINEDEBUG="-all", WINEDLLOVERRIDES="winemenubuilder.exe=d")
    return env


def server_running(env):
    """Whether a Wine server of the prefix runs still: it holds a lock on a
    file in its folder in TMPDIR until it has saved the registry into the
    prefix, which can be after `wineserver -w` returns."""
    for lock in glob.glob(os.path.join(env["TMPDIR"], "wine-*", "server-*", "lock")):
        try:
            fd = os.open(lock, os.O_RDWR)
        except FileNotFoundError:
            continue
        try:
            fcntl.lockf(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
        except OSError:
            return True
        finally:
            os.close(fd)
    return False


def end_wine(env):
    """Ends the prefix's processes and waits for its server to be done."""
    subprocess.run(["wineserver", "-k"], env=env, stderr=subprocess.DEVNULL)
    deadline = time.monotonic() + 120
    try:
        subprocess.run(["wineserver", "-w"], env=env, timeout=120)
        while server_running(env) and time.monotonic() < deadline:
            time.sleep(0.05)
    except subprocess.TimeoutExpired:
        pass
    if server_running(env):
        print("wine_scratch.py: the prefix's wineserver did not end", file=sys.stderr)


def kill_group(process):
    try:
        os.killpg(process.pid, signal.SIGKILL)
    except ProcessLookupError:
        pass  # nothing of it is left


def main(argv):
    if argv[:1] != ["--"] or len(argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    received = []
    test = None

    def forward(number, _frame):
        received.append(number)
        if test is not None and len(received) == 1:
            test.send_signal(number)
        elif test is not None:
            kill_group(test)

    for number in SIGNALS:
        signal.signal(number, forward)
    scratch = tempfile.mkdtemp(prefix="morva-wine-")
    env = environment(scratch)
    try:
        os.mkdir(env["HOME"])
        os.mkdir(env["TMPDIR"])
        if received:
            return 128 + received[0]
        test = subprocess.Popen(argv[1:], env=env, process_group=0)
        if received:  # it came while the test was being started
            test.send_signal(received[0])
        status = test.wait()
        return 128 - status if status < 0 else status
    finally:
        # What the test left running goes with it, its Wine processes with
        # their server, before the folder they may write in.
        if test is not None:
            kill_group(test)
        if os.path.isdir(env["WINEPREFIX"]):
            end_wine(env)
        shutil.rmtree(scratch, ignore_errors=True)
        if os.path.exists(scratch):
            print(f"wine_scratch.py: {scratch} could not be removed", file=sys.stderr)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
