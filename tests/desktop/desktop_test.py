#!/usr/bin/python3
"""morvapaint on a real desktop, driven as a user drives it.

usage: desktop_test.py MORVAPAINT MAZE DESKTOP [NAME...]
       desktop_test.py --list
Runs on DESKTOP (a name from desktops.py) every case that applies to it and
whose name starts with one of the NAMEs (none given: all of them). Each case
starts a desktop of its own and the editor on a copy of MAZE in a scratch
folder. A desktop that is not installed or cannot start here is skipped with
its reason (exit status 77), never passed.

--list prints each desktop and concern that has cases, one pair a line: the
tests the build defines."""

import faulthandler
import sys
import time

import close_cases
import file_cases
import focus_cases
import legend_cases
import look_cases
import placement_cases
import reader_cases
import wayland_cases
from common import Trial
from desktops import DESKTOPS, SKIPPED, Unavailable, desktop
from xdesk import Failure

# The concerns, each a module of cases whose names start with its own.
CONCERNS = {"close": close_cases, "places": placement_cases, "legend": legend_cases,
            "focus": focus_cases, "file": file_cases, "look": look_cases,
            "reader": reader_cases, "session": wayland_cases}
CASES = [case for module in CONCERNS.values() for case in module.CASES]
# Far more than any case takes, even on a loaded machine.
CASE_SECONDS = int(__import__("os").environ.get("CASE_SECONDS", "400"))


def listing():
    for kind in DESKTOPS:
        for concern, module in CONCERNS.items():
            if any(kind.name in case.on and not case.windows_only for case in module.CASES):
                print(kind.name, concern)
    return 0


def main(argv):
    if argv[:1] == ["--list"]:
        return listing()
    if len(argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    program, sample, kind = argv[0], argv[1], desktop(argv[2])
    if program.endswith(".exe"):
        # The Windows build: in a Wine prefix and HOME of this run's own.
        import wine_scratch
        wine_scratch.enter()
    names = argv[3:] or [""]
    try:
        kind.check_installed()
    except Unavailable as e:
        print(f"SKIP {kind.name}: {e}", flush=True)
        return SKIPPED
    trial = Trial(program, sample, kind)
    chosen = [c for c in CASES if c.applies(trial) and any(c.name.startswith(n) for n in names)]
    if not chosen:
        print(f"no case {' '.join(names)} on {kind.name}", file=sys.stderr)
        return 2
    failed = skipped = 0
    for case in chosen:
        start = time.monotonic()
        # A case that hangs says where, well before CTest's time limit.
        faulthandler.dump_traceback_later(CASE_SECONDS, exit=True)
        try:
            case.run(trial)
            print(f"PASS {case.name} on {kind.name} ({time.monotonic() - start:.1f} s)",
                  flush=True)
        except Unavailable as e:
            skipped += 1
            print(f"SKIP {case.name} on {kind.name}: {e}", flush=True)
        except Exception as e:  # a broken case fails; the others still run
            failed += 1
            print(f"FAIL {case.name} on {kind.name}: "
                  f"{e if isinstance(e, Failure) else repr(e)}", flush=True)
        finally:
            faulthandler.cancel_dump_traceback_later()
            trial.end_wine()
    if skipped == len(chosen):
        return SKIPPED
    # A desktop that started for some cases and not for others is a fault.
    return 1 if failed or skipped else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
