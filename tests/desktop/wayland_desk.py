"""A Wayland desktop for morvapaint inside a private X desktop: weston runs
nested in the Xvfb (its X11 backend), so that its screen can be read back
from the Xvfb and input sent to it through XTest; with `xwayland` it also
serves X clients through an XWayland display of its own. Everything is
started through the Desktop, which ends it by process id."""

import os
import re
import subprocess

from xdesk import Failure, wait_until

YELLOW, BLUE = (255, 255, 0), (0, 0, 255)
SOCKET = "wayland-morva"


class Weston:
    def __init__(self, desk, xwayland=False):
        self.desk = desk
        run = os.path.join(desk.work, "wayland")
        os.mkdir(run, 0o700)
        log = os.path.join(desk.work, "weston.log")
        # No animations: a window is read from the screen once it is there.
        # No panel, whose launcher a stray click would start.
        config = os.path.join(desk.work, "weston.ini")
        with open(config, "w") as f:
            f.write("[shell]\nanimation=none\nclose-animation=none\nstartup-animation=none\n"
                    "focus-animation=none\npanel-position=none\n")
        # Its window fills the X screen.
        argv = ["weston", f"--config={config}", "--backend=x11-backend.so", f"--socket={SOCKET}",
                f"--width={desk.width}", f"--height={desk.height}", "--idle-time=0",
                f"--log={log}"]
        if xwayland:
            argv.append("--xwayland")
        self.process = desk.start(argv, env=dict(desk.env, XDG_RUNTIME_DIR=run),
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

        def said(pattern):
            if self.process.poll() is not None:
                raise Failure(f"weston ended with status {self.process.returncode}")
            if not os.path.exists(log):
                return None
            with open(log) as f:
                return re.search(pattern, f.read())

        wait_until("weston to take its desktop", lambda: said(r"launching '\S*weston-desktop-shell'"),
                   30)
        wait_until("weston's socket", lambda: os.path.exists(os.path.join(run, SOCKET)), 30)
        # The pointer enters weston's window long before the first click.
        desk.move(desk.width // 2, desk.height - 10)
        # What a program started on this desktop finds in its environment.
        self.env = {k: v for k, v in desk.env.items() if k != "DISPLAY"}
        self.env.update(XDG_RUNTIME_DIR=run, WAYLAND_DISPLAY=SOCKET)
        if xwayland:
            found = wait_until("weston's XWayland display",
                               lambda: said(r"xserver listening on display (:\d+)"), 30)
            self.env["DISPLAY"] = found.group(1)

    def x_windows(self, title):
        """The ids of the XWayland windows with this title (python-xlib takes
        one display a process, so xdotool asks)."""
        found = subprocess.run(["xdotool", "search", "--name", f"^{re.escape(title)}$"],
                               env=self.env, capture_output=True, text=True)
        return [int(w) for w in found.stdout.split()]

    def x_property(self, window, name):
        found = subprocess.run(["xprop", "-id", str(window), name], env=self.env,
                               capture_output=True, text=True)
        return found.stdout

    def screen(self):
        return self.desk.pixels(0, 0, self.desk.width, self.desk.height)


def find_grid(rows):
    """The grid's client area on the screen, (left, top, right, bottom), from
    the sample maze's yellow outer wall, at scale 1: the first column of
    pixels that crosses all 44 squares of its left or right wall (the legend
    may cover one of them)."""
    width, height = len(rows[0]), len(rows)
    for x in range(width):
        ys = [y for y in range(height) if rows[y][x] == YELLOW]
        if len(ys) < 440:
            continue
        top = ys[0] - 1
        # The left wall has the bottom wall's next square beside it.
        bottom_row = top + 43 * 12 + 6
        left_wall = x + 12 < width and bottom_row < height and rows[bottom_row][x + 12] == YELLOW
        left = x - 1 if left_wall else x + 10 - 384 + 1
        return (left, top, left + 384, top + 528)
    return None


def find_legend(rows):
    """The legend's client area's top-left corner on the screen, from its
    first two swatches: a yellow square with a blue one 18 pixels below."""
    height = len(rows)
    for y, row in enumerate(rows[:height - 30]):
        for x, p in enumerate(row):
            if (p == YELLOW and rows[y + 9][x] == YELLOW and rows[y + 18][x] == BLUE and
                    rows[y][x - 1] != YELLOW and rows[y - 1][x] != YELLOW and
                    x + 9 < len(row) and row[x + 9] == YELLOW and row[x + 10] != YELLOW):
                return (x - 16, y - 141)
    return None
