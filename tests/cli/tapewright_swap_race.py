"""tapewright while the link it is given swaps between two folders: the dump
is named via/LEVEL1.TAP, and `via` leads now to the folder the run writes
into, where that dump is the file LEVEL1.TAP itself, now to another folder
whose LEVEL1.TAP is another dump. Whichever file a run reads, it must never
replace the file it read: the current folder's LEVEL1.TAP may only ever be
replaced by the tape of the other dump.

usage: tapewright_swap_race.py TAPEWRIGHT [RUNS]"""

import os
import subprocess
import sys
import tempfile
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "support"))
from xserver import end, start_owned  # noqa: E402

SWAPPER = """
import os, sys
folder = sys.argv[1]
os.chdir(folder)
targets = (".", "other")
n = 0
while True:
    n += 1
    os.symlink(targets[n % 2], "via.new")
    os.rename("via.new", "via")
"""

HERE = b"1, 2, 3\n"   # its tape's data starts 01 02
OTHER = b"4, 5, 6\n"  # its tape's data starts 04 05


def main():
    tapewright = os.path.realpath(sys.argv[1])
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 1000
    with tempfile.TemporaryDirectory() as scratch:
        w = Path(scratch)
        (w / "other").mkdir()
        (w / "other" / "LEVEL1.TAP").write_bytes(OTHER)
        (w / "LEVEL1.TAP").write_bytes(HERE)
        (w / "via").symlink_to(".")
        swapper = start_owned([sys.executable, "-c", SWAPPER, scratch])
        outcomes = {"refused": 0, "the other dump's tape": 0, "replaced the dump it read": 0}
        try:
            for _ in range(runs):
                p = subprocess.run([tapewright, "via/LEVEL1.TAP"], cwd=w, stdin=subprocess.DEVNULL,
                                   capture_output=True, timeout=60)
                now = (w / "LEVEL1.TAP").read_bytes()
                if now == HERE and p.returncode == 1:
                    outcomes["refused"] += 1
                elif now[24:26] == bytes([4, 5]):
                    outcomes["the other dump's tape"] += 1
                    (w / "LEVEL1.TAP").write_bytes(HERE)
                elif now[24:26] == bytes([1, 2]):
                    outcomes["replaced the dump it read"] += 1
                    (w / "LEVEL1.TAP").write_bytes(HERE)
                else:
                    print(f"FAIL: status {p.returncode}, {p.stderr!r}, LEVEL1.TAP {now!r}")
                    return 1
                if (w / "other" / "LEVEL1.TAP").read_bytes() != OTHER:
                    print("FAIL: the other dump was written")
                    return 1
        finally:
            end(swapper)
            swapper_status = swapper.returncode
    print(f"{runs} runs: " + ", ".join(f"{k} {v}" for k, v in outcomes.items()))
    # A swapper that stopped early would leave nothing to race against.
    if swapper_status not in (-15, 0) or min(outcomes["refused"],
                                             outcomes["the other dump's tape"]) == 0:
        print(f"FAIL: the link did not keep swapping (swapper status {swapper_status})")
        return 1
    return 1 if outcomes["replaced the dump it read"] else 0


if __name__ == "__main__":
    sys.exit(main())
