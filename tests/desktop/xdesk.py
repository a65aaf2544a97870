"""A private X desktop for driving morvapaint as a user does: an Xvfb of its
own, one of the window managers of desktops.py or none, real input through
XTest, and the screen and window properties read back. Everything started
here is ended by its process id."""

import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

from Xlib import X, XK, Xatom, Xutil, error, protocol
from Xlib.ext import xinput, xtest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "support"))
from xserver import Failure, XServer, focused_window, press_keys, wait_until  # noqa: E402
from desktops import DesktopKind, Unavailable, desktop  # noqa: E402

GRID_TITLE = "Morvane creator."
LEGEND_TITLE = "Form1"
CELL_COUNT = 1408
COLUMNS, ROWS = 32, 44
# What each cell code shows.
COLOURS = {0: (0, 0, 0), 1: (0, 0, 255), 2: (255, 0, 0), 3: (255, 0, 255), 4: (0, 255, 0),
           5: (255, 255, 255), 6: (255, 255, 0)}


def _legend_layout():
    """The legend's controls in twips, (left, top, width, height), read from
    the header the editor draws them from."""
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "editor",
                        "legend_layout.h")
    with open(path) as f:
        text = f.read()
    rects = {name: tuple(map(int, box)) for name, *box in
             re.findall(r"k(\w+) = TwipsRect\((\d+), (\d+), (\d+), (\d+)\)", text)}
    numbers = {name: int(value) for name, value in re.findall(r"k(\w+) = (\d+)", text)}
    rows = [tuple(map(int, row)) for row in re.findall(r"\{(\d+), (\d+), (\d+)\}", text)]
    captions = [(numbers["CaptionLeft"], caption_top, numbers["CaptionWidth"],
                 numbers["CaptionHeight"]) for _, _, caption_top in rows]
    return rects["Command1"], captions


# The legend's button and its five captions.
COMMAND1, CAPTIONS = _legend_layout()


def luminance(rgb):
    """Relative luminance of an sRGB colour (0 to 255 a channel), as WCAG 2
    and the editor reckon it."""
    def channel(v):
        v /= 255
        return v / 12.92 if v <= 0.04045 else ((v + 0.055) / 1.055) ** 2.4
    r, g, b = map(channel, rgb)
    return 0.2126 * r + 0.7152 * g + 0.0722 * b


def contrast(a, b):
    la, lb = sorted((luminance(a), luminance(b)), reverse=True)
    return (la + 0.05) / (lb + 0.05)


def square_side(width):
    """A square's side in a grid `width` pixels wide: whole pixels, as many
    as fit."""
    return width // COLUMNS


def square_centre(column, row, width):
    """A square's centre in a grid `width` pixels wide, from its top left."""
    side = square_side(width)
    return int((column + 0.5) * side), int((row + 0.5) * side)


def serpentine(step=2):
    """Every row of the grid, along it and back, `step` squares a step and
    each row to its last square: a path a drag that skips nothing covers."""
    path = []
    for row in range(ROWS):
        columns = list(range(0, COLUMNS, step)) + [COLUMNS - 1]
        path += [(c, row) for c in (columns if row % 2 == 0 else columns[::-1])]
    return path


class Desktop:
    """An X server of its own, managed by the window manager of the desktop
    `wm` (a name or a row of desktops.DESKTOPS; True is openbox, False none)."""

    def __init__(self, width=1024, height=768, wm=True):
        if not isinstance(wm, DesktopKind):
            wm = desktop({True: "openbox", False: "none"}.get(wm, wm))
        self.kind = kind = wm
        self.work = tempfile.mkdtemp(prefix="morva-desktop-")
        try:
            self.server = XServer(width, height)
        except BaseException:
            shutil.rmtree(self.work, ignore_errors=True)
            raise
        self.name = self.server.name
        self.env = dict(self.server.env)
        for key in ("QT_QPA_PLATFORM", "QT_SCALE_FACTOR", "QT_FONT_DPI", "QT_QPA_PLATFORMTHEME",
                    "GTK_THEME", "XDG_CURRENT_DESKTOP", "DBUS_SESSION_BUS_ADDRESS"):
            self.env.pop(key, None)
        self.env["XDG_RUNTIME_DIR"] = self.work
        self.d = self.server.display
        self.root = self.server.root
        self.width, self.height = width, height
        self.wm = kind.managed
        self._pings = 0
        # Replies to pings come to the root window.
        self.root.change_attributes(event_mask=X.StructureNotifyMask)
        try:
            if self.wm:
                self._start_window_manager()
        except BaseException:
            self.close()
            raise

    def _start_window_manager(self):
        env = dict(self.env, HOME=self.work, **self.kind.env)
        for name, text in self.kind.files.items():
            path = os.path.join(self.work, name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w") as f:
                f.write(text)
        if self.kind.session_bus:
            env["DBUS_SESSION_BUS_ADDRESS"] = self.bus = self.session_bus()
            for service in self.kind.bus_services:
                self._start_service(service)
        log = open(os.path.join(self.work, "wm.log"), "w")
        self.wm_process = self.start(list(self.kind.argv), env=env, stdout=log,
                                     stderr=subprocess.STDOUT)

        def named():
            if self.wm_process.poll() is not None:
                with open(log.name, errors="replace") as f:
                    said = f.read().strip().splitlines()
                raise Unavailable(f"{self.kind.name} ended with status "
                                  f"{self.wm_process.returncode}" +
                                  (f": {said[-1]}" if said else ""))
            return self.prop(self.root, "_NET_SUPPORTING_WM_CHECK")
        wait_until(f"{self.kind.name} to take the screen", named, 30)
        # It names itself before it takes requests: a window mapped
        # before then stays unmapped and unmanaged.
        self._map_probe()
        if self.kind.panel:
            wait_until(f"{self.kind.name}'s panel", lambda: self.work_area()[3] < self.height, 30)

    def session_bus(self):
        """The address of a session bus of this desktop's own."""
        read_end, write_end = os.pipe()
        # The services it starts keep their settings in this desktop's home,
        # not the user's, where the tests beside it would share them.
        env = {k: v for k, v in self.env.items()
               if not (k.startswith("XDG_") and k.endswith("_HOME"))}
        self.start(["dbus-daemon", "--session", "--nofork", f"--print-address={write_end}"],
                   env=dict(env, HOME=self.work), pass_fds=[write_end],
                   stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as f:
            address = f.readline().strip()
        if not address:
            raise Failure("the session bus said no address")
        return address

    def _start_service(self, name):
        """Once this desktop's bus has started the service `name` and the
        service has taken its name."""
        started = subprocess.run(
            ["dbus-send", f"--bus={self.bus}", "--print-reply", "--reply-timeout=60000",
             "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
             "org.freedesktop.DBus.StartServiceByName", f"string:{name}", "uint32:0"],
            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        if started.returncode != 0:
            raise Unavailable(f"{self.kind.name}: the session bus could not start {name}: "
                              f"{started.stderr.strip()}")

    def start(self, argv, env=None, **kw):
        return self.server.start(argv, env=env or self.env, **kw)

    def end(self, process, sig=signal.SIGTERM):
        self.server.end(process, sig)

    def close(self):
        self.server.close()
        shutil.rmtree(self.work, ignore_errors=True)

    # Waiting for the others: each returns once they have handled everything
    # sent before it, so what is read next is what they made of it.

    def wm_sync(self, timeout=10.0):
        """Once the window manager has handled every event before this one:
        it answers a request to change a state of the probe, a window of the
        test's own, by setting that state. Each call asks for the opposite of
        the last, so an answer that comes late is not taken for this one's."""
        if not self.wm:
            return
        self._probe_above = not self._probe_above
        self.ask_wm(self._probe, "_NET_WM_STATE", int(self._probe_above),
                    self.atom("_NET_WM_STATE_ABOVE"))
        wait_until(f"{self.kind.name} to answer", lambda: (
            "_NET_WM_STATE_ABOVE" in self.atom_names(self._probe, "_NET_WM_STATE")) ==
            self._probe_above, timeout)

    def _probe_id(self):
        return self._probe.id if self.wm else None

    def _map_probe(self):
        """A one-pixel dock in the screen's corner, which no window manager
        frames, focuses or lists; mapped again while the window manager, not
        yet ready, leaves it unmanaged."""
        probe = self.root.create_window(self.width - 1, self.height - 1, 1, 1, 0,
                                        X.CopyFromParent, background_pixel=0)
        probe.set_wm_hints(flags=Xutil.InputHint, input=0)
        probe.set_wm_normal_hints(flags=Xutil.USPosition | Xutil.PPosition,
                                  x=self.width - 1, y=self.height - 1)
        probe.change_property(self.atom("_NET_WM_WINDOW_TYPE"), Xatom.ATOM, 32,
                              [self.atom("_NET_WM_WINDOW_TYPE_DOCK")])
        probe.change_property(self.atom("_NET_WM_STATE"), Xatom.ATOM, 32,
                              [self.atom("_NET_WM_STATE_SKIP_TASKBAR"),
                               self.atom("_NET_WM_STATE_SKIP_PAGER")])
        self._probe, self._probe_above = probe, False
        asked = [0.0]

        def managed():
            if self.prop(probe, "WM_STATE"):
                return True
            if time.monotonic() - asked[0] > 0.5:
                probe.unmap()
                probe.map()
                self.d.sync()
                asked[0] = time.monotonic()
            return False
        wait_until(f"{self.kind.name} to manage a window", managed, 30)

    def client_sync(self, window, alive, timeout=10.0):
        """Once the program that owns `window` has handled every event before
        this one, and the window manager what that program then asked; or
        once `alive()` says the program has ended. Two pings in turn: Qt
        answers a ping as it reads it, and acts on what it read with it only
        after that batch, before it reads the second."""
        self.wm_sync(timeout)  # what goes to the program through the window manager
        for _ in range(2):
            if not self._ping(window, alive, timeout):
                return
        self.wm_sync(timeout)

    def _ping(self, window, alive, timeout):
        self._pings += 1
        stamp = self._pings
        ping = self.atom("_NET_WM_PING")
        event = protocol.event.ClientMessage(
            window=window, client_type=self.atom("WM_PROTOCOLS"),
            data=(32, [ping, stamp, window.id, 0, 0]))
        window.send_event(event)
        self.d.sync()

        def answered():
            while self.d.pending_events():
                e = self.d.next_event()
                if (e.type == X.ClientMessage and e.data[1][0] == ping
                        and e.data[1][1] == stamp):
                    return "answered"
            return False if alive() else "ended"
        return wait_until("an answer to a ping", answered, timeout) == "answered"

    # Properties and windows.

    def atom(self, name):
        return self.d.intern_atom(name)

    def prop(self, window, name, kind=X.AnyPropertyType):
        try:
            reply = window.get_full_property(self.atom(name), kind)
        except Exception:
            return None
        return reply.value if reply else None

    def atom_names(self, window, name):
        return {self.d.get_atom_name(a) for a in (self.prop(window, name) or [])}

    def title(self, window):
        value = self.prop(window, "_NET_WM_NAME") or self.prop(window, "WM_NAME")
        if isinstance(value, bytes):
            value = value.decode("utf-8", "replace")
        return value

    def clients(self):
        """Viewable windows that carry a WM_STATE or, without a window
        manager, the top-level windows; not the test's own probe."""
        found = []

        def walk(w, depth):
            try:
                tree = w.query_tree()
            except Exception:
                return
            for child in tree.children:
                try:
                    attrs = child.get_attributes()
                except Exception:
                    continue
                if attrs.map_state != X.IsViewable or child.id == self._probe_id():
                    continue
                if (not self.wm and depth == 0) or self.prop(child, "WM_STATE"):
                    found.append(child)
                elif depth < 3:
                    walk(child, depth + 1)

        walk(self.root, 0)
        return found

    def window(self, title, timeout=10.0, owned=None):
        """A viewable window with this title; with `owned` False, one that is
        no other window's transient (a message box may share its title)."""
        def find():
            return next((w for w in self.clients() if self.title(w) == title and
                         (owned is None or owned == bool(self.transient_for(w)))), None)
        return wait_until(f"a window titled {title!r}", find, timeout)

    def transients_of(self, owner):
        return [w for w in self.clients() if self.transient_for(w) == owner.id]

    def transient_for(self, window):
        try:
            t = window.get_wm_transient_for()
        except Exception:
            return None
        return t.id if t else None

    def frame(self, window):
        """(x, y, width, height) including the window manager's frame."""
        x, y, w, h = self.root_geometry(window)
        ext = [0, 0, 0, 0]
        if self.wm:
            ext = wait_until("the window's frame extents",
                             lambda: self.prop(window, "_NET_FRAME_EXTENTS"))
        left, right, top, bottom = ext
        return (x - left, y - top, w + left + right, h + top + bottom)

    def root_geometry(self, window):
        g = window.get_geometry()
        at = self.root.translate_coords(window, 0, 0)
        return (at.x, at.y, g.width, g.height)

    def stacking(self):
        """Viewable top-level windows from bottom to top, as their clients."""
        order = []
        for top in self.root.query_tree().children:
            for c in self.clients():
                if c.id == top.id or self._inside(c, top):
                    order.append(c)
        return order

    def _inside(self, window, ancestor):
        w = window
        while True:
            parent = w.query_tree().parent
            if not parent or parent.id == self.root.id:
                return False
            if parent.id == ancestor.id:
                return True
            w = parent

    # Input through XTest.

    def move(self, x, y):
        xtest.fake_input(self.d, X.MotionNotify, x=int(x), y=int(y))
        self.d.sync()

    def click(self, x, y, button=1):
        self.move(x, y)
        xtest.fake_input(self.d, X.ButtonPress, button)
        xtest.fake_input(self.d, X.ButtonRelease, button)
        self.d.sync()

    def press(self, *keys):
        """A chord such as press("Control_L", "s"), released in reverse."""
        press_keys(self.d, *keys)

    def send_delete(self, window):
        """What a window manager sends when the user closes a window."""
        event = protocol.event.ClientMessage(
            window=window, client_type=self.atom("WM_PROTOCOLS"),
            data=(32, [self.atom("WM_DELETE_WINDOW"), X.CurrentTime, 0, 0, 0]))
        window.send_event(event)
        self.d.sync()

    def ask_wm(self, window, message, *data):
        """A request to the window manager, as wmctrl or a task bar sends it."""
        values = (list(data) + [0] * 5)[:5]
        event = protocol.event.ClientMessage(
            window=window, client_type=self.atom(message), data=(32, values))
        mask = X.SubstructureRedirectMask | X.SubstructureNotifyMask
        self.root.send_event(event, event_mask=mask)
        self.d.sync()

    def press_shortcut(self, window, *keys):
        """Presses the chord `keys` once the window manager has taken it on
        `window`; where its shortcut service never passes the press on (see
        DesktopKind.shortcut_signal), presses it again."""
        wait_until("the window manager to take " + "+".join(keys),
                   lambda: self.key_taken(window, *keys), 15)
        if not self.kind.shortcut_signal:
            return self.press(*keys)
        # Line by line: into a pipe, it would write only when its buffer fills.
        monitor = self.start(["stdbuf", "-oL", "dbus-monitor", "--address", self.bus,
                              self.kind.shortcut_signal],
                             stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        os.set_blocking(monitor.stdout.fileno(), False)
        said = bytearray()
        # dbus-monitor heads each signal it passes with its member's name.
        signal_said = b"member=" + re.search(r"member='([^']+)'",
                                             self.kind.shortcut_signal).group(1).encode()

        def heard(word):
            """How often dbus-monitor has said `word`."""
            try:
                while chunk := os.read(monitor.stdout.fileno(), 65536):
                    said.extend(chunk)
            except BlockingIOError:
                pass
            return said.count(word)
        try:
            # Its first words, on the name the bus gave it, come once it listens.
            wait_until("dbus-monitor to listen", lambda: heard(b"NameAcquired"), 15)
            for _ in range(3):
                before = heard(signal_said)
                self.press(*keys)
                try:
                    # It comes within milliseconds of the key.
                    return wait_until("the shortcut service to pass the press on",
                                      lambda: heard(signal_said) > before, 10)
                except Failure:
                    pass
            raise Failure(f"{self.kind.name}'s shortcut service passed on none of 3 presses "
                          f"of {'+'.join(keys)}")
        finally:
            self.end(monitor)

    def key_taken(self, window, *keys):
        """Whether another client has grabbed the chord `keys` (modifiers
        first) on `window` or on any window above it: the way a window
        manager takes its shortcuts, by a core grab or through XInput 2
        (mutter), which a grab of our own of the same kind then meets."""
        *mods, key = keys
        mask = 0
        for mod in mods:
            mask |= {"Alt_L": X.Mod1Mask, "Control_L": X.ControlMask,
                     "Shift_L": X.ShiftMask}[mod]
        code = self.d.keysym_to_keycode(XK.string_to_keysym(key))
        while window:
            refused = error.CatchError(error.BadAccess)
            window.grab_key(code, mask, False, X.GrabModeAsync, X.GrabModeAsync,
                            onerror=refused)
            self.d.sync()
            if refused.get_error():
                return True
            window.ungrab_key(code, mask)
            # The modifiers it could not grab with: those another has.
            if window.xinput_grab_keycode(xinput.AllMasterDevices, X.CurrentTime, code,
                                          xinput.GrabModeAsync, xinput.GrabModeAsync, False,
                                          xinput.KeyPressMask, [mask]).modifiers:
                return True
            window.xinput_ungrab_keycode(xinput.AllMasterDevices, code, [mask])
            parent = window.query_tree().parent
            window = parent if window.id != self.root.id else None
        return False

    def iconify(self, window):
        """The ICCCM request to minimise a window."""
        self.ask_wm(window, "WM_CHANGE_STATE", 3)  # IconicState

    def work_area(self):
        """(x, y, width, height) of the screen less the desktop's panels."""
        area = self.prop(self.root, "_NET_WORKAREA")
        return tuple(area[:4]) if area else (0, 0, self.width, self.height)

    def viewable(self, window):
        return window.get_attributes().map_state == X.IsViewable

    def focus(self):
        return focused_window(self.d)

    # The screen.

    def pixels(self, x, y, w, h, window=None):
        """Rows of (r, g, b) of a screen area; with `window`, of what that
        window itself holds, in its own coordinates, whatever a compositor
        has shown of it."""
        image = (window or self.root).get_image(int(x), int(y), int(w), int(h), X.ZPixmap,
                                                0xFFFFFFFF)
        data, rows = image.data, []
        stride = len(data) // h
        for row in range(h):
            base = row * stride
            rows.append([(data[base + 4 * i + 2], data[base + 4 * i + 1], data[base + 4 * i])
                         for i in range(w)])
        return rows


class Editor:
    """morvapaint started in the desktop's folder on `maze` (bytes, or None to
    leave the folder's Morva.bin as it is). Through win_launch.exe (see
    win_launch), `status` is the file it writes the editor's exit status to,
    and `process` is the helper's, not the editor's."""

    def __init__(self, desk, program, maze, scale=1.0, env=None, args=(), wait=True, status=None):
        self.desk, self.scale, self.status = desk, scale, status
        self.path = os.path.join(desk.work, "Morva.bin")
        if maze is not None:
            with open(self.path, "wb") as f:
                f.write(maze)
        self.stderr = open(os.path.join(desk.work, "stderr.txt"), "w+")
        self.process = desk.start([program, *args], cwd=desk.work, env=dict(desk.env, **(env or {})),
                                  stdout=subprocess.DEVNULL, stderr=self.stderr)
        if wait:
            # A start on a loaded machine can take many seconds.
            self.grid = desk.window(GRID_TITLE, owned=False, timeout=30)
            self.legend = desk.window(LEGEND_TITLE, timeout=30)
            # Placed on the screen once framed, and painted.
            self.sync()
            self._wait_placed()
            self._wait_shown(maze)

    def _wait_placed(self):
        """Once the windows stay where they are across a sync: the editor
        places them again as the window manager tells their frames, and
        asks again for a size it was not given."""
        def places():
            try:
                return [self.desk.root_geometry(w) for w in (self.grid, self.legend)]
            except error.XError:  # the legend, taken into the grid, has gone
                return [self.desk.root_geometry(self.grid)]
        last = [places()]

        def settled():
            self.sync()
            now = places()
            if now == last[0]:
                return True
            last[0] = now
            return False
        wait_until("the windows to stay in place", settled, 30)

    def _wait_shown(self, maze):
        """Once the screen shows the second square in its colour (the first
        holds the keyboard's cursor): a compositing window manager shows a
        new window a moment after it is mapped, growing into place."""
        if len(maze or b"") < 2 or maze[1] not in COLOURS:
            return
        x, y = self.cell_point(1, 0)
        lx, ly, lw, lh = self.desk.frame(self.legend)
        if not (lx <= x < lx + lw and ly <= y < ly + lh):
            wait_until("the grid on the screen",
                       lambda: self.cell_colour(1, 0) == COLOURS[maze[1]], 10)

    def sync(self):
        """Once the editor has handled every event sent before, and the
        window manager what the editor then asked (or once it has ended)."""
        self.desk.client_sync(self.grid, self.running)

    def maze(self):
        with open(self.path, "rb") as f:
            return f.read()

    def error_text(self):
        self.stderr.seek(0)
        return self.stderr.read()

    def cell_point(self, column, row):
        x, y, width, _ = self.desk.root_geometry(self.grid)
        dx, dy = square_centre(column, row, width)
        return x + dx, y + dy

    def click_cell(self, column, row):
        self.desk.click(*self.cell_point(column, row))

    def cell_colour(self, column, row):
        x, y = self.cell_point(column, row)
        return self.desk.pixels(x, y, 1, 1)[0][0]

    def drawn_colour(self, column, row):
        """The colour the editor drew at a square's centre, in its window."""
        x, y = square_centre(column, row, self.desk.root_geometry(self.grid)[2])
        return self.desk.pixels(x, y, 1, 1, self.grid)[0][0]

    def cells_not(self, colour):
        """The indices of the squares whose centre is not `colour`, from one
        read of the grid."""
        gx, gy, gw, gh = self.desk.root_geometry(self.grid)
        rows = self.desk.pixels(gx, gy, gw, gh)
        centres = (square_centre(i % COLUMNS, i // COLUMNS, gw) for i in range(CELL_COUNT))
        return [i for i, (x, y) in enumerate(centres) if rows[y][x] != colour]

    def drag_through(self, cells):
        """One press on the first cell, a motion to each of the others and one
        release, all sent at once; the pointer must be on the first cell."""
        xtest.fake_input(self.desk.d, X.ButtonPress, 1)
        for cell in cells[1:]:
            x, y = self.cell_point(*cell)
            xtest.fake_input(self.desk.d, X.MotionNotify, x=x, y=y)
        xtest.fake_input(self.desk.d, X.ButtonRelease, 1)
        self.desk.d.sync()

    def legend_rect(self, left, top, width, height):
        """A legend control's place on the screen, from its twips."""
        x, y, _, _ = self.desk.root_geometry(self.legend)
        k = self.scale / 15
        return (x + round(left * k), y + round(top * k), round(width * k), round(height * k))

    def running(self):
        return self.process.poll() is None

    def wait_exit(self, timeout=15.0):
        try:
            ended = self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            raise Failure(f"morvapaint still running {timeout} s after the close")
        return ended if self.status is None else windows_status(self.status, ended)

    def dialog(self, timeout=15.0):
        """A message box of the grid window's, once it is mapped."""
        legend = self.legend.id

        def find():
            return next((w for w in self.desk.transients_of(self.grid) if w.id != legend), None)

        return wait_until("a message box", find, timeout)


def windows_path(path):
    """A Linux path as Windows programs under Wine name it: a prefix's Z: is
    the root folder."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def win_launch(desk, *launch, launcher=None):
    """The command that starts a Windows program under Wine through the test
    helper win_launch.exe (`launcher`, or the one MORVA_WIN_LAUNCH names)
    with `launch`, its options and command line, and the file in `desk`'s
    folder it writes the program's exit status to (see windows_status)."""
    handle, status = tempfile.mkstemp(prefix="status-", dir=desk.work)
    os.close(handle)
    return ["wine", launcher or os.environ["MORVA_WIN_LAUNCH"], "--status",
            windows_path(status), *launch], status


def windows_status(status, ended):
    """The exit status the Windows program had, from the file `status` that
    win_launch.exe wrote, its own process having ended with `ended`: Wine
    kills a process that is slow to end after its Windows exit, and on a
    loaded machine that is what ends it."""
    with open(status) as f:
        written = f.read().strip()
    if not written.isdigit():
        raise Failure(f"win_launch.exe ended with status {ended} and told no exit status")
    return int(written)


def wine_sync(editor):
    """Editor.sync for the Windows build under Wine, which answers no ping:
    Windows' own WaitForInputIdle, through the test helper win_launch.exe
    that MORVA_WIN_LAUNCH names, tells when the editor has handled all its
    input and waits for more."""
    editor.desk.wm_sync()
    if editor.running():
        subprocess.run(["wine", os.environ["MORVA_WIN_LAUNCH"], "--idle", "morvapaint.exe"],
                       env=editor.desk.env, stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=120)
    editor.desk.wm_sync()


def wine_box_text(env, title, launcher=None, timeout=30.0):
    """The text of the open message box titled `title`, read through Windows'
    own calls by the test helper win_launch.exe (`launcher`, or the one that
    MORVA_WIN_LAUNCH names). Its X window can be mapped before Windows has
    filled in its text, which is waited for."""
    def text():
        result = subprocess.run(
            ["wine", launcher or os.environ["MORVA_WIN_LAUNCH"], "--box-text", title], env=env,
            stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
        return result.returncode == 0 and result.stdout.decode("utf-8", "replace").replace(
            "\r", "").strip()
    return wait_until(f"the text of the box {title!r}", text, timeout)
