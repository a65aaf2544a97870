"""A Wayland desktop for morvapaint inside a private X desktop: weston runs
nested in the Xvfb (its X11 backend), so that its screen can be read back
from the Xvfb and input sent to it through XTest; with `xwayland` it also
serves X clients through an XWayland display of its own (whose pointer
weston then moves by its own reckoning: X windows there are told what a
user does through the X protocol instead). Everything is
started through the Desktop, which ends it by process id."""

import os
import re
import subprocess

from xdesk import Failure, wait_until

YELLOW = (255, 255, 0)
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
        # Its window lies in the X screen's top left corner, with room beside
        # it for the pointer to come from.
        argv = ["weston", f"--config={config}", "--backend=x11-backend.so", f"--socket={SOCKET}",
                f"--width={desk.width - 16}", f"--height={desk.height - 16}", "--idle-time=0",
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
        # What a program started on this desktop finds in its environment.
        self.env = {k: v for k, v in desk.env.items() if k != "DISPLAY"}
        self.env.update(XDG_RUNTIME_DIR=run, WAYLAND_DISPLAY=SOCKET)
        if xwayland:
            found = wait_until("weston's XWayland display",
                               lambda: said(r"xserver listening on display (:\d+)"), 30)
            self.env["DISPLAY"] = found.group(1)
        # Its first pointer motions can come before it follows the pointer.
        self.point_at(desk.width // 2, desk.height - 40)

    def point_at(self, x, y):
        """Moves the pointer to (x, y), on the desktop's background, and
        waits until weston draws it there: its first motions come before it
        follows the pointer. The X server then gives weston the keyboard."""
        def arrived():
            self.desk.move(x + 1, y)
            self.desk.move(x, y)
            # The arrow's black outline, which the background lacks.
            return any(p == (0, 0, 0) for row in self.desk.pixels(x, y, 16, 20) for p in row)

        wait_until(f"weston's pointer at ({x}, {y})", arrived, 10, step=0.1)

    def x_close(self, window):
        """What weston's close button on an X window's frame sends it."""
        script = ("import sys\nfrom Xlib import X, display, protocol\n"
                  "d = display.Display()\nw = d.create_resource_object('window', int(sys.argv[1]))\n"
                  "p = d.intern_atom('WM_PROTOCOLS')\n"
                  "e = protocol.event.ClientMessage(window=w, client_type=p, data=(32, "
                  "[d.intern_atom('WM_DELETE_WINDOW'), X.CurrentTime, 0, 0, 0]))\n"
                  "w.send_event(e)\nd.sync()\n")
        subprocess.run(["/usr/bin/python3", "-c", script, str(window)], env=self.env, check=True)

    def x_windows(self, title):
        """The ids of the XWayland windows with this title. (python-xlib
        takes one display a process: xdotool, xprop and a python of their
        own speak to XWayland.)"""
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
