#!/usr/bin/python3
"""tapewright.exe under Wine on an X server of its own: started as a dump
dropped on its icon starts it (a console of its own, which closes when it
ends), every warning and error is also shown in a message box, and nothing
on success; started from a command prompt, no box at all. In a Wine prefix
of its own (wine_scratch.py).

usage: tapewright_boxes.py WINE TAPEWRIGHT_EXE WIN_LAUNCH_EXE"""

import os
import shutil
import subprocess
import sys

here = os.path.dirname(os.path.abspath(__file__))
sys.path[:0] = [os.path.join(here, "..", "desktop"), os.path.join(here, "..", "support")]
import wine_scratch  # noqa: E402
import xdesk  # noqa: E402

wine_scratch.enter()
wine, tapewright, win_launch = sys.argv[1:4]
BOX_TITLE = "tapewright"

BAD_CHECK = "1, 2, 3\r\n"  # 2 stands where 254 is needed
GOOD = "1, 2, 252\r\n\r\n"  # 252 is the check byte of 1, 2
WARNING = "warning: the check byte is 2 but the data needs 254; the tape will not load"
# What a double-click without a dump shows: the usage, and how to give one.
HOW_TO_START = ("usage: tapewright DUMP\n\n"
                "Drop a dump (a .txt file of byte values) on tapewright.exe, or open a command "
                "prompt and type tapewright.exe and the dump's path:\n"
                "    tapewright.exe C:\\GAME\\LEVEL1.TXT\n"
                "README.txt, beside tapewright.exe, tells more.")

# (case, how it is started, command line after the program, boxes in order,
# exit status). "dropped" is a console of its own, "prompt" a command
# prompt's console that stays open.
CASES = [
    ("warning", "dropped", r"C:\GAME\bad.txt", [rf"C:\GAME\bad.txt: {WARNING}"], 0),
    ("error", "dropped", r"C:\GAME\nope.txt",
     [r"cannot open 'C:\GAME\nope.txt': No such file or directory"], 1),
    ("two dumps", "dropped", r'"C:\GAME\bad.txt" "C:\GAME\my bad.txt"',
     [rf"C:\GAME\bad.txt: {WARNING}", rf"C:\GAME\my bad.txt: {WARNING}"], 0),
    ("double-clicked", "dropped", "", [HOW_TO_START], 2),
    ("success", "dropped", r"C:\GAME\good.txt", [], 0),
    ("prompt warning", "prompt", r"C:\GAME\bad.txt", [], 0),
    ("prompt error", "prompt", r"C:\GAME\nope.txt", [], 1),
]


def run_case(desk, env, how, line, boxes):
    """Starts the case, answers each box it shows with Enter and gives the
    box texts seen and the exit status."""
    command = r"C:\TOOLS\tapewright.exe" + (" " + line if line else "")
    if how == "prompt":
        command = r"C:\windows\system32\cmd.exe /c " + command
    process = desk.start([wine, r"C:\TOOLS\win_launch.exe", "--in", r"C:\WORK", "--new-console",
                          command], env=env, stdout=subprocess.DEVNULL,
                         stderr=subprocess.DEVNULL)
    seen = []
    while True:
        # A box holds the program until it is answered: a run that ends on
        # its own showed none.
        found = xdesk.wait_until(
            "a message box or the end of the run",
            lambda: process.poll() is not None or next(
                (w for w in desk.clients() if desk.title(w) == BOX_TITLE), None),
            timeout=60)
        if found is True:
            return seen, process.returncode
        seen.append(xdesk.wine_box_text(env, BOX_TITLE, r"C:\TOOLS\win_launch.exe"))
        if len(seen) > len(boxes):
            process.kill()
            process.wait()
            return seen, None
        desk.press("Return")
        xdesk.wait_until("the box to close",
                         lambda: all(w.id != found.id for w in desk.clients()), timeout=30)


def main():
    desk = xdesk.Desktop()
    env = dict(desk.env, LANG="C.UTF-8")
    failures = 0
    try:
        drive = os.path.join(env["WINEPREFIX"], "drive_c")
        for folder in ("TOOLS", "GAME", "WORK"):
            os.makedirs(os.path.join(drive, folder))
        shutil.copy(tapewright, os.path.join(drive, "TOOLS", "tapewright.exe"))
        shutil.copy(win_launch, os.path.join(drive, "TOOLS", "win_launch.exe"))
        for name, text in (("bad.txt", BAD_CHECK), ("my bad.txt", BAD_CHECK),
                           ("good.txt", GOOD)):
            with open(os.path.join(drive, "GAME", name), "w", newline="") as f:
                f.write(text)

        for case, how, line, boxes, status in CASES:
            seen, got = run_case(desk, env, how, line, boxes)
            if seen == boxes and got == status:
                print(f"ok   {case}: {len(seen)} boxes, status {got}")
            else:
                failures += 1
                print(f"FAIL {case}: boxes {seen} (wanted {boxes}), status {got} (wanted {status})")
    finally:
        subprocess.run(["wineserver", "-k"], env=env, stderr=subprocess.DEVNULL)
        desk.close()
    print("all box cases passed" if failures == 0 else f"{failures} box cases failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
