"""Wayland desktops for morvapaint, each driven as a user drives it: the
screen read back, keys and clicks given to whatever the compositor gives
them to. Everything is started here and ended by process id.

weston runs nested in a private Xvfb (its X11 backend), so that its screen
is read back from the Xvfb and input sent to it through XTest; with
`xwayland` it also serves X clients through an XWayland display of its own
(whose pointer weston then moves by its own reckoning: X windows there are
told what a user does through the X protocol instead).

sway runs headless (WLR_BACKENDS=headless): grim reads its screen, wtype
types through its virtual keyboard, and its own seat commands move and
press the pointer. It refuses to run as root; run as root, the test starts
it and the programs on it as nobody, as a user's own session would run
them."""

import json
import os
import pwd
import re
import shutil
import subprocess
import tempfile

from desktops import Unavailable
from xdesk import Desktop, Failure, wait_until
from xserver import end, start_owned

YELLOW = (255, 255, 0)
SOCKET = "wayland-morva"


class WestonDesk:
    def __init__(self, kind, width=1280, height=1024):
        self.kind = kind
        self.outer = Desktop(width, height, wm=False)
        try:
            self.work = self.outer.work
            self.width, self.height = width, height
            self._start(kind.xwayland)
        except BaseException:
            self.outer.close()
            raise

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
        self.process = desk.start(argv, env=dict(desk.env, XDG_RUNTIME_DIR=run),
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

    def start(self, argv, **kw):
        return self.outer.start(argv, **kw)

    # weston and what runs on it run as the test does.
    start_as_user = start

    def give(self, path):
        """A file the test made, as the desktop's user's own."""

    def screen(self):
        return self.outer.pixels(0, 0, self.width, self.height)

    def press(self, *keys):
        self.outer.press(*keys)

    def click(self, x, y):
        self.outer.click(x, y)

    def x_command(self, argv, **kw):
        """A command on the XWayland display. (python-xlib takes one display a
        process: xdotool, xprop and a python of their own speak to XWayland.)"""
        return subprocess.run(argv, env=self.env, capture_output=True, text=True, **kw)

    def close(self):
        self.outer.close()


class SwayDesk:
    def __init__(self, kind, width=1280, height=1024):
        self.kind = kind
        self.width, self.height = width, height
        self.work = tempfile.mkdtemp(prefix="morva-sway-")
        self.processes = []
        self.user = pwd.getpwnam("nobody") if os.geteuid() == 0 else None
        try:
            self._start(kind.xwayland)
        except BaseException:
            self.close()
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

    def _start(self, xwayland):
        run = os.path.join(self.work, "run")
        os.mkdir(run, 0o700)
        self.give(self.work)
        self.give(run)
        said = os.path.join(self.work, "environment")
        config = os.path.join(self.work, "config")
        with open(config, "w") as f:
            f.write(f"output HEADLESS-1 resolution {self.width}x{self.height} position 0 0\n"
                    f"xwayland {'enable' if xwayland else 'disable'}\n"
                    f"exec sh -c 'echo \"$WAYLAND_DISPLAY $SWAYSOCK $DISPLAY\" > {said}.new && "
                    f"mv {said}.new {said}'\n")
        env = {k: v for k, v in os.environ.items()
               if k not in ("DISPLAY", "WAYLAND_DISPLAY", "SWAYSOCK", "DBUS_SESSION_BUS_ADDRESS")}
        env.update(XDG_RUNTIME_DIR=run, HOME=self.work, WLR_BACKENDS="headless",
                   WLR_LIBINPUT_NO_DEVICES="1", WLR_RENDERER="pixman")
        log = open(os.path.join(self.work, "sway.log"), "w")
        self.process = self.start(self._as_user(["sway", "-c", config]), env=env, stdout=log,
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
        self.env = dict(env, WAYLAND_DISPLAY=words[0], SWAYSOCK=words[1])
        for key in ("WLR_BACKENDS", "WLR_LIBINPUT_NO_DEVICES", "WLR_RENDERER"):
            self.env.pop(key)
        if xwayland:
            if len(words) < 3:
                raise Failure("sway names no XWayland display")
            self.env["DISPLAY"] = words[2]

    def start(self, argv, **kw):
        kw.setdefault("stdin", subprocess.DEVNULL)
        p = start_owned(argv, **kw)
        self.processes.append(p)
        return p

    def start_as_user(self, argv, **kw):
        return self.start(self._as_user(argv), **kw)

    def sway(self, *command):
        found = subprocess.run(["swaymsg", *command], env=self.env, capture_output=True,
                               text=True, timeout=30)
        if found.returncode != 0:
            raise Failure(f"swaymsg {' '.join(command)}: {found.stdout.strip()} "
                          f"{found.stderr.strip()}")
        return found.stdout

    def windows(self):
        """The windows sway shows: name, rect, focused, shell, from its tree."""
        found = []

        def walk(node):
            if node.get("type") in ("con", "floating_con") and node.get("pid"):
                found.append(node)
            for child in node.get("nodes", []) + node.get("floating_nodes", []):
                walk(child)
        walk(json.loads(self.sway("-t", "get_tree")))
        return found

    def screen(self):
        shot = subprocess.run(["grim", "-t", "ppm", "-"], env=self.env, capture_output=True,
                              timeout=30)
        if shot.returncode != 0:
            raise Failure(f"grim: {shot.stderr.decode(errors='replace').strip()}")
        return read_ppm(shot.stdout)

    # wtype's names for the modifiers of xdesk's chords.
    MODIFIERS = {"Control_L": "ctrl", "Shift_L": "shift", "Alt_L": "alt"}

    def press(self, *keys):
        argv = ["wtype"]
        for key in keys:
            argv += ["-M", self.MODIFIERS[key]] if key in self.MODIFIERS else ["-k", key]
        for key in reversed(keys):
            if key in self.MODIFIERS:
                argv += ["-m", self.MODIFIERS[key]]
        subprocess.run(argv, env=self.env, check=True, timeout=30)

    def click(self, x, y):
        self.sway("seat", "seat0", "cursor", "set", str(x), str(y))
        self.sway("seat", "seat0", "cursor", "press", "button1")
        self.sway("seat", "seat0", "cursor", "release", "button1")

    def x_command(self, argv, **kw):
        """A command on the XWayland display, as the desktop's user, whom
        alone the display admits."""
        return subprocess.run(self._as_user(argv), env=self.env, capture_output=True, text=True,
                              **kw)

    def close(self):
        for p in reversed(self.processes):
            end(p)
        self.processes = []
        shutil.rmtree(self.work, ignore_errors=True)


def read_ppm(data):
    """Rows of (r, g, b) of a binary PPM picture."""
    header = re.match(rb"P6\s+(\d+)\s+(\d+)\s+(\d+)\s", data)
    width, height = int(header.group(1)), int(header.group(2))
    pixels = data[header.end():]
    rows = []
    for y in range(height):
        base = y * width * 3
        row = pixels[base:base + width * 3]
        rows.append(list(zip(row[0::3], row[1::3], row[2::3])))
    return rows


def open_wayland(kind, width=1280, height=1024):
    return (SwayDesk if kind.compositor == "sway" else WestonDesk)(kind, width, height)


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
