"""The editor on each Wayland desktop, with and without an X display: it
starts with the legend in sight and every square reachable, also after a
click on the grid; the keyboard starts on the grid; and the program ends
whenever its grid is closed, start after start."""

import os
import re
import subprocess

from common import EDIT_CELL, WAYLAND, Case, check
from wayland_desk import find_grid, open_wayland
from xdesk import COLOURS, COLUMNS, GRID_TITLE, LEGEND_TITLE, ROWS, Failure, wait_until

WHITE = (255, 255, 255)
# Seconds to wait for what a compositor nested in a busy machine's X server
# shows late: its screen is read back whole at every look.
LATE = 30
# Starts on each desktop, each closed as a user closes it.
STARTS = 10


class Started:
    """The editor started on a Wayland desktop, on a copy of the sample."""

    def __init__(self, t, desk):
        self.t, self.desk = t, desk
        self.path = os.path.join(desk.work, "Morva.bin")
        with open(self.path, "wb") as f:
            f.write(t.sample)
        desk.give(self.path)
        self.process = desk.start_as_user([t.program], cwd=desk.work, env=desk.env,
                                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def grid(self, what="the grid on the screen"):
        return wait_until(what, lambda: find_grid(self.desk.screen()), 30)

    def maze(self):
        with open(self.path, "rb") as f:
            return f.read()

    def x_windows(self, title):
        """The ids of the XWayland windows with this title."""
        found = self.desk.x_command(["xdotool", "search", "--name", f"^{re.escape(title)}$"])
        return [int(w) for w in found.stdout.split()]

    def x_property(self, window, name):
        return self.desk.x_command(["xprop", "-id", str(window), name]).stdout

    def x_close(self, window):
        """What the close button on the compositor's frame of an X window sends."""
        script = ("import sys\nfrom Xlib import X, display, protocol\n"
                  "d = display.Display()\nw = d.create_resource_object('window', int(sys.argv[1]))\n"
                  "p = d.intern_atom('WM_PROTOCOLS')\n"
                  "e = protocol.event.ClientMessage(window=w, client_type=p, data=(32, "
                  "[d.intern_atom('WM_DELETE_WINDOW'), X.CurrentTime, 0, 0, 0]))\n"
                  "w.send_event(e)\nd.sync()\n")
        found = self.desk.x_command(["/usr/bin/python3", "-c", script, str(window)])
        check(found.returncode == 0, f"the close could not be sent: {found.stderr.strip()}")


def covered_squares(desk, maze, rows, grid):
    """The squares that do not show their code's colour at their centre, but
    for those under the pointer's arrow, where the test left it."""
    left, top = grid[:2]
    px, py = desk.pointer

    def under_pointer(c, r):
        x, y = left + c * 12 + 6, top + r * 12 + 6
        return px <= x < px + 16 and py <= y < py + 20
    return [(c, r) for r in range(ROWS) for c in range(COLUMNS)
            if rows[top + r * 12 + 6][left + c * 12 + 6] != COLOURS[maze[c + COLUMNS * r]]
            and not under_pointer(c, r)]


def legend_in_sight(rows, grid):
    """Whether the legend's white face shows beside the grid: most of its
    client area, and not only a corner of it."""
    left, top, right, bottom = grid
    white = sum(1 for y, row in enumerate(rows) for x, p in enumerate(row)
                if p == WHITE and not (left <= x < right and top <= y < bottom))
    return white > 25000


def grid_in_the_clear(desk, maze, rows):
    """The grid on this screen, where the legend is in sight beside it and
    covers no square; else None."""
    grid = find_grid(rows)
    if grid and legend_in_sight(rows, grid) and not covered_squares(desk, maze, rows, grid):
        return grid
    return None


def starts_in_sight(t):
    """Both windows shown: the legend in sight, no square under it, and so
    after a click (weston: keys) that edits a square too. On an X display, the legend is the grid's
    tool window, unless the compositor laid it on the grid and the editor
    took it into the grid's window."""
    desk = open_wayland(t.kind)
    try:
        editor = Started(t, desk)
        if t.kind.xwayland:
            grids = wait_until("the grid window on the X display",
                               lambda: editor.x_windows(GRID_TITLE), 30)
        grid = editor.grid()
        if t.kind.xwayland:
            legend = wait_until("the legend on the X display",
                                lambda: editor.x_windows(LEGEND_TITLE), 30)
            if "window state: Normal" in editor.x_property(legend[0], "WM_STATE"):
                # weston's own window manager keeps no task bar and rewrites
                # _NET_WM_STATE; what marks the legend for those that do is
                # its type and its owner.
                kind = editor.x_property(legend[0], "_NET_WM_WINDOW_TYPE")
                check("_NET_WM_WINDOW_TYPE_UTILITY" in kind, f"the legend's {kind.strip()}")
                owner = wait_until("the legend's owner", lambda: (lambda p: "window id" in p and p)(
                    editor.x_property(legend[0], "WM_TRANSIENT_FOR")), LATE)
                check(f"{grids[0]:#x}" in owner, f"the legend's {owner.strip()}, not the grid's")
        if t.kind.xwayland and t.kind.compositor == "weston":
            # weston puts the frame it draws, title bar and border, at the
            # place the grid asks for: (173, 196).
            check(0 <= grid[0] - 173 <= 16 and 0 <= grid[1] - 196 <= 40,
                  f"the grid's client area is at {grid[:2]}")
        maze = t.sample
        for moment in ("at start", "after an edit on the grid"):
            if moment != "at start":
                left, top = grid[:2]
                if t.kind.compositor == "weston":
                    # weston nested in an X server takes no click from it here.
                    for key in ("Right", "Down", "space"):
                        desk.press(key)
                else:
                    desk.click(left + EDIT_CELL[0] * 12 + 6, top + EDIT_CELL[1] * 12 + 6)
                wait_until("the edit of the square", lambda: (lambda rows: rows[
                    top + EDIT_CELL[1] * 12 + 6][left + EDIT_CELL[0] * 12 + 6] == COLOURS[1])(
                    desk.screen()), LATE)
                maze = t.edited
            try:
                # Found anew at each look: the grid moves where the editor
                # takes the legend in late.
                grid = wait_until("the legend in sight and every square clear",
                                  lambda: grid_in_the_clear(desk, maze, desk.screen()), LATE)
            except Failure:
                rows = desk.screen()
                grid = find_grid(rows) or grid
                covered = covered_squares(desk, maze, rows, grid)
                raise Failure(f"{moment}: the legend is {'' if legend_in_sight(rows, grid) else 'not '}"
                              f"in sight; {len(covered)} squares covered, e.g. {covered[:4]}")
    finally:
        desk.close()


def keyboard_at_start(t):
    """Keys typed once the windows are up go to the grid: Right, Down and
    Space edit the square below and right of the first, Ctrl+S saves it."""
    desk = open_wayland(t.kind)
    try:
        editor = Started(t, desk)
        left, top, _, _ = editor.grid()
        for key in ("Right", "Down", "space"):
            desk.press(key)
        try:
            wait_until("the keys to edit the square", lambda: desk.screen()[
                top + EDIT_CELL[1] * 12 + 6][left + EDIT_CELL[0] * 12 + 6] == COLOURS[1], LATE)
        except Failure:
            raise Failure("Right, Down and Space at start edited nothing on the grid")
        desk.press("Control_L", "s")
        wait_until("Ctrl+S to save the edit", lambda: editor.maze() == t.edited, LATE)
    finally:
        desk.close()


def ends_after_close(desk, process, start):
    try:
        status = process.wait(10)
    except subprocess.TimeoutExpired:
        shown = "still shows" if find_grid(desk.screen()) else "no longer shows"
        raise Failure(f"start {start + 1}: still running 10 s after its grid was closed; the screen "
                      f"{shown} the grid")
    check(status == 0, f"start {start + 1}: exit status {status}")
    wait_until("the closed grid to leave the screen", lambda: not find_grid(desk.screen()), LATE)


def quit_with_keys(desk, process, start):
    """Ctrl+Q, the close button's key, until the grid leaves the screen: keys
    the compositor takes before it has given the new window the keyboard go
    nowhere. Once the grid is gone, the program must end."""
    for _ in range(5):
        desk.press("Control_L", "q")
        try:
            wait_until("the grid to leave the screen", lambda: process.poll() is not None or
                       not find_grid(desk.screen()), 3)
            break
        except Failure:
            pass
    else:
        raise Failure(f"start {start + 1}: Ctrl+Q five times left the grid open")
    ends_after_close(desk, process, start)


def ends_when_closed(t):
    """The program ends every time its grid is closed: by Ctrl+Q, and on an X
    display by the close button of the compositor's frame."""
    desk = open_wayland(t.kind)
    try:
        for start in range(STARTS):
            editor = Started(t, desk)
            editor.grid(f"start {start + 1}: the grid on the screen")
            if t.kind.xwayland:
                grids = wait_until(f"start {start + 1}: the grid window on the X display",
                                   lambda: editor.x_windows(GRID_TITLE), 30)
                editor.x_close(grids[0])
                ends_after_close(desk, editor.process, start)
            else:
                quit_with_keys(desk, editor.process, start)
    finally:
        desk.close()


CASES = [Case("session_start", starts_in_sight, WAYLAND),
         Case("session_keyboard", keyboard_at_start, WAYLAND),
         Case("session_end", ends_when_closed, WAYLAND)]
