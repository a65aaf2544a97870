"""Wayland desktops for morvapaint, each driven as a user drives it: the
screen read back, keys and clicks given to whatever the compositor gives
them to. Everything is started here and ended by process id.

weston runs nested in a private Xvfb (its X11 backend), so that its screen
is read back from the Xvfb and input sent to it through XTest; with
`xwayland` it also serves X clients through an XWayland display of its own
(whose pointer weston then moves by its own reckoning: X windows there are
told what a user does through the X protocol instead).

sway runs nested in a private Xvfb the same way (its X11 backend): run
headless, it would have no keyboard or pointer to give its windows. It
refuses to run as root; run as root, the test starts it and the programs on
it as nobody, as a user's own session would run them."""

import os
import pwd
import re
import subprocess

from desktops import Unavailable
from xdesk import Desktop, Failure, wait_until

YELLOW = (255, 255, 0)
SOCKET = "wayland-morva"


class NestedDesk:
    """A compositor nested in an Xvfb of the test's own: its screen is read
    back from the Xvfb and input sent to it through XTest. Run as `user`
    (None: as the test runs), it and the programs started on it."""

    def __init__(self, kind, width, height, user=None):
        self.kind, self.user = kind, user
        self.outer = Desktop(width, height, wm=False)
        self.work = self.outer.work
        self.width, self.height = width, height
        try:
            self._start(kind.xwayland)
        except BaseException:
            self.outer.close()
            raise

    def _as_user(self, argv):
        if not self.user:
            return list(argv)
        return ["setpriv", f"--reuid={self.user.pw_uid}", f"--regid={self.user.pw_gid}",
                "--clear-groups", "--pdeathsig=TERM", *argv]

    def give(self, path):
        """A file the test made, as the desktop's user's own."""
        if self.user:
            os.chown(path, self.user.pw_uid, self.user.pw_gid)

    def start_as_user(self, argv, **kw):
        return self.outer.start(self._as_user(argv), **kw)

    def screen(self):
        return self.outer.pixels(0, 0, self.width, self.height)

    def press(self, *keys):
        self.outer.press(*keys)

    def click(self, x, y):
        self.outer.click(x, y)

    def x_command(self, argv, **kw):
        """A command on the XWayland display, as the desktop's user, whom
        alone the display may admit. (python-xlib takes one display a
        process: xdotool, xprop and a python of their own speak to it.)"""
        return subprocess.run(self._as_user(argv), env=self.env, capture_output=True, text=True,
                              **kw)

    def close(self):
        self.outer.close()


class WestonDesk(NestedDesk):
    def __init__(self, kind, width=1280, height=1024):
        super().__init__(kind, width, height)

    def _start(self, xwayland):
        desk = self.outer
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
        self.process = self.start_as_user(argv, env=dict(desk.env, XDG_RUNTIME_DIR=run),
                                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

        def said(pattern):
            if self.process.poll() is not None:
                raise Unavailable(f"weston ended with status {self.process.returncode}")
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
            self.outer.move(x + 1, y)
            self.outer.move(x, y)
            # The arrow's black outline, which the background lacks.
            return any(p == (0, 0, 0) for row in self.outer.pixels(x, y, 16, 20) for p in row)

        wait_until(f"weston's pointer at ({x}, {y})", arrived, 10, step=0.1)
        self.pointer = (x, y)


class SwayDesk(NestedDesk):
    def __init__(self, kind, width=1280, height=1024):
        # It refuses to run as root.
        super().__init__(kind, width, height,
                         pwd.getpwnam("nobody") if os.geteuid() == 0 else None)

    def _start(self, xwayland):
        run = os.path.join(self.work, "run")
        os.mkdir(run, 0o700)
        os.chmod(self.work, 0o755)
        self.give(run)
        home = os.path.join(self.work, "home")
        os.mkdir(home)
        self.give(home)
        said = os.path.join(run, "environment")
        config = os.path.join(self.work, "config")
        # Its window lies in the X screen's top left corner, with room beside
        # it for the pointer to come from.
        with open(config, "w") as f:
            f.write(f"output * resolution {self.width - 16}x{self.height - 16}\n"
                    f"xwayland {'enable' if xwayland else 'disable'}\n"
                    f"exec sh -c 'echo \"$WAYLAND_DISPLAY $SWAYSOCK $DISPLAY\" > {said}.new && "
                    f"mv {said}.new {said}'\n")
        env = {k: v for k, v in self.outer.env.items()
               if k not in ("WAYLAND_DISPLAY", "SWAYSOCK", "DBUS_SESSION_BUS_ADDRESS")}
        env.update(XDG_RUNTIME_DIR=run, HOME=home, WLR_BACKENDS="x11",
                   WLR_LIBINPUT_NO_DEVICES="1", WLR_RENDERER="pixman")
        log = open(os.path.join(self.work, "sway.log"), "w")
        self.process = self.start_as_user(["sway", "-c", config], env=env, stdout=log,
                                          stderr=subprocess.STDOUT)

        def ready():
            if self.process.poll() is not None:
                with open(log.name, errors="replace") as f:
                    last = (f.read().strip().splitlines() or [""])[-1]
                raise Unavailable(f"sway ended with status {self.process.returncode}: {last}")
            if not os.path.exists(said):
                return None
            with open(said) as f:
                return f.read().split()
        words = wait_until("sway to start", ready, 30)
        # What a program started on this desktop finds in its environment.
        self.env = {k: v for k, v in env.items() if not k.startswith("WLR_") and k != "DISPLAY"}
        self.env.update(WAYLAND_DISPLAY=words[0], SWAYSOCK=words[1])
        if xwayland:
            if len(words) < 3:
                raise Failure("sway names no XWayland display")
            self.env["DISPLAY"] = words[2]
        # Its keyboard follows the X pointer into its window.
        self.pointer = (self.width // 2, self.height // 2)
        self.outer.move(*self.pointer)


def open_wayland(kind, width=1280, height=1024):
    return (SwayDesk if kind.compositor == "sway" else WestonDesk)(kind, width, height)


def find_grid(rows):
    """The grid's client area on the screen, (left, top, right, bottom), from
    the sample maze's yellow outer wall, at scale 1: two columns of pixels
    372 apart, each crossing nearly all 44 squares of a side wall (the
    cursor's frame and the legend may hide one of them)."""
    width, height = len(rows[0]), len(rows)
    walls = {x for x in range(width) if sum(1 for y in range(height) if rows[y][x] == YELLOW) >= 400}
    for x in sorted(walls):
        if x + 372 in walls:
            top = next(y for y in range(height) if rows[y][x + 372] == YELLOW) - 1
            return (x - 1, top, x - 1 + 384, top + 528)
    return None
