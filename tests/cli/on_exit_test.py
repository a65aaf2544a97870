#!/usr/bin/python3
"""tests/support/on_exit.sh: a test script in sh, ended by a hang-up, Ctrl-C
or kill while a command of it runs, removes its scratch folder and exits
with the signal's status, as dash runs an EXIT trap on exit alone.

usage: on_exit_test.py"""

import os
import shutil
import signal
import subprocess
import sys
import tempfile

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "support"))
from xserver import wait_until  # noqa: E402

# A script as the tests are, its scratch folder named in REPORT, then a
# command that runs until the signal, sent to its group as a terminal or
# `kill -- -PGID` sends it, ends it.
SCRIPT = r"""
. "$1"
work=$(mktemp -d)
on_exit 'rm -rf "$work"'
echo "$work" >"$REPORT.new" && mv "$REPORT.new" "$REPORT"
sleep 1000
echo "went on after the signal"
"""


def signals_as_a_terminal_gives_them():
    # Started in the background without job control (dh_auto_test under
    # dpkg-buildpackage), the test inherits SIGINT ignored, and a shell may
    # not trap a signal that was ignored when it started.
    for sig in (signal.SIGHUP, signal.SIGINT, signal.SIGTERM):
        signal.signal(sig, signal.SIG_DFL)


def main():
    failed = False
    for sig in (signal.SIGHUP, signal.SIGINT, signal.SIGTERM):
        report = tempfile.mkdtemp(prefix="morva-on-exit-test-")
        named = os.path.join(report, "work")
        script = subprocess.Popen(
            ["sh", "-c", SCRIPT, "sh", os.path.join(here, "..", "support", "on_exit.sh")],
            env=dict(os.environ, REPORT=named), stdout=subprocess.PIPE, text=True,
            process_group=0, preexec_fn=signals_as_a_terminal_gives_them)
        try:
            wait_until("the script to name its folder", lambda: os.path.exists(named), 30)
            with open(named) as f:
                work = f.read().strip()
            os.killpg(script.pid, sig)
            out = script.communicate(timeout=30)[0]
        finally:
            if script.poll() is None:
                os.killpg(script.pid, signal.SIGKILL)
                script.wait()
            shutil.rmtree(report)
        problems = [p for p, bad in [
            (f"status {script.returncode}, not {128 + sig}", script.returncode != 128 + sig),
            (f"{work} is left", os.path.exists(work)),
            (out.strip(), bool(out.strip()))] if bad]
        if problems:
            shutil.rmtree(work, ignore_errors=True)
        print(f"FAIL {sig.name}: {'; '.join(problems)}" if problems else f"ok   {sig.name}")
        failed = failed or bool(problems)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
