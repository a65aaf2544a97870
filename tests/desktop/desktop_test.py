#!/usr/bin/python3
"""morvapaint on a real X server, driven as a user drives it.

usage: desktop_test.py MORVAPAINT MAZE NAME...
Runs every case whose name starts with one of the NAMEs ("" runs them all).

Each case gets an Xvfb of its own and, where the row says so, openbox; the
editor is started on a copy of MAZE in a scratch folder. A MORVAPAINT that
ends in .exe is the Windows build, run under Wine in a prefix made for the
run in a scratch folder (wine_scratch.py), with the test helper
win_launch.exe that MORVA_WIN_LAUNCH names."""

import ctypes
import errno
import grp
import os
import pwd
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time

from wayland_desk import Weston, find_grid
from xdesk import (CAPTIONS, CELL_COUNT, COLOURS, COLUMNS, COMMAND1, GRID_TITLE, LEGEND_TITLE,
                   ROWS, Desktop, Editor, Failure, contrast, luminance, serpentine, wait_until,
                   wine_box_text, wine_sync)

PROGRAM, SAMPLE = os.path.abspath(sys.argv[1]), sys.argv[2]
WINE = PROGRAM.endswith(".exe")
if WINE:
    # The editor's own process under Wine, through a script that becomes it,
    # in a Wine prefix and HOME made for this run (wine_scratch.py).
    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir,
                                    "support"))
    import wine_scratch
    wine_scratch.enter()
    WINE_SCRATCH = tempfile.mkdtemp(prefix="morva-wine-")
    launcher = os.path.join(WINE_SCRATCH, "morvapaint")
    WINDOWS_PROGRAM = PROGRAM
    with open(launcher, "w") as f:
        f.write(f'#!/bin/sh\nexec wine "{PROGRAM}" "$@"\n')
    os.chmod(launcher, 0o755)
    PROGRAM = launcher
    # A new prefix is made before the first case, not inside its time; what
    # that starts has no display, and is ended before the first case.
    subprocess.run(["wine", "wineboot", "--init"], stdin=subprocess.DEVNULL,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=300)
    subprocess.run(["wineserver", "-k"], stderr=subprocess.DEVNULL)

    Editor.sync = wine_sync
with open(SAMPLE, "rb") as f:
    SAMPLE_MAZE = f.read()
assert len(SAMPLE_MAZE) == CELL_COUNT

WHITE = (255, 255, 255)
NEXT_CODE = {0: 1, 1: 2, 2: 3, 3: 4, 4: 6, 6: 0}
# A black cell of the sample; a click makes it code 1.
EDIT_CELL = (1, 1)
EDIT_INDEX = EDIT_CELL[0] + COLUMNS * EDIT_CELL[1]
EDITED_MAZE = SAMPLE_MAZE[:EDIT_INDEX] + bytes([1]) + SAMPLE_MAZE[EDIT_INDEX + 1:]
assert SAMPLE_MAZE[EDIT_INDEX] == 0

def make_edit(editor):
    """Clicks the edit cell and waits until the square shows it."""
    editor.click_cell(*EDIT_CELL)
    wait_until("the clicked cell to turn blue",
               lambda: editor.cell_colour(*EDIT_CELL) == COLOURS[1], 5)


def check(condition, message):
    if not condition:
        raise Failure(message)


def inside_screen(desk, rect, what):
    x, y, w, h = rect
    check(x >= 0 and y >= 0 and x + w <= desk.width and y + h <= desk.height,
          f"{what} at {rect} is not wholly on the {desk.width}x{desk.height} screen")


# Closing the grid window, each way the desktop offers.

def title_bar_close(desk, editor):
    fx, fy, fw, _ = desk.frame(editor.grid)
    top = desk.root_geometry(editor.grid)[1] - fy
    # openbox's close button is the right end of the title bar.
    desk.click(fx + fw - 12, fy + top // 2)


def alt_f4(desk, editor):
    fx, fy, fw, _ = desk.frame(editor.grid)
    top = desk.root_geometry(editor.grid)[1] - fy
    desk.click(fx + fw // 2, fy + top // 2)  # the title bar: makes the grid the active window
    wait_until("the grid to be the active window",
               lambda: (desk.prop(desk.root, "_NET_ACTIVE_WINDOW") or [0])[0] == editor.grid.id)
    desk.press("Alt_L", "F4")


def wm_close(desk, editor):
    desk.ask_wm(editor.grid, "_NET_CLOSE_WINDOW", 0, 2)


def delete_window(desk, editor):
    desk.send_delete(editor.grid)


CLOSE_MEANS = {
    "titlebar": (True, title_bar_close),
    "altf4": (True, alt_f4),
    "wmclose": (True, wm_close),
    "nowm": (False, delete_window),
}

# Keys in the message boxes. The unsaved-changes question: Save is its
# default button, Discard and Cancel follow in the focus chain. The
# changed-on-disk question: Cancel is the default, Overwrite before it.
ANSWERS = {"save": [("Return",)], "discard": [("Tab",), ("space",)], "cancel": [("Escape",)],
           "overwrite": [("Shift_L", "Tab"), ("space",)]}


def answer(desk, editor, choice):
    box = editor.dialog()
    # Keys go to the X focus; a loaded machine may give it to the box late.
    wait_until("the message box to take the keyboard", lambda: desk.focus().id == box.id, 5)
    for chord in ANSWERS[choice]:
        desk.press(*chord)
    wait_until("the question to close", lambda: box.id not in {w.id for w in desk.clients()}, 5)


def close_case(means, choice):
    wm, close = CLOSE_MEANS[means]

    def run():
        desk = Desktop(wm=wm)
        try:
            editor = Editor(desk, PROGRAM, SAMPLE_MAZE)
            if choice != "none":
                make_edit(editor)
            close(desk, editor)
            if choice == "none":
                check(editor.wait_exit() == 0, "exit status is not 0")
                check(editor.maze() == SAMPLE_MAZE, "closing without changes wrote the maze")
                return
            answer(desk, editor, choice)
            if choice == "cancel":
                editor.sync()
                check(editor.running(), "Cancel ended the editor")
                check(editor.cell_colour(*EDIT_CELL) == COLOURS[1], "Cancel lost the edit")
                check(editor.maze() == SAMPLE_MAZE, "Cancel wrote the maze")
                close(desk, editor)
                answer(desk, editor, "save")
            check(editor.wait_exit() == 0, "exit status is not 0")
            expected = SAMPLE_MAZE if choice == "discard" else EDITED_MAZE
            check(editor.maze() == expected,
                  "Morva.bin " + ("was written after Discard" if choice == "discard"
                                  else "does not hold the edit"))
        finally:
            desk.close()
    return run


def legend_flags():
    desk = Desktop()
    try:
        editor = Editor(desk, PROGRAM, SAMPLE_MAZE)
        state = desk.atom_names(editor.legend, "_NET_WM_STATE")
        for flag in ("_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"):
            check(flag in state, f"the legend's _NET_WM_STATE {sorted(state)} lacks {flag}")
        # Raising the grid, as a click on its title bar does, keeps the legend above it.
        fx, fy, fw, _ = desk.frame(editor.grid)
        desk.click(fx + fw // 2, fy + 5)
        desk.wm_sync()
        order = [w.id for w in desk.stacking()]
        check(order.index(editor.legend.id) > order.index(editor.grid.id),
              "the legend went below the grid when the grid was raised")
        # Minimised and restored with the grid, never apart from it.
        for window, step in ((editor.legend, "minimising the legend"),
                             (editor.grid, "minimising the grid")):
            desk.iconify(window)
            editor.sync()
            shown = (desk.viewable(editor.grid), desk.viewable(editor.legend))
            check(shown == (False, False), f"after {step}: grid, legend shown {shown}")
            desk.ask_wm(editor.grid, "_NET_ACTIVE_WINDOW", 2)  # as a task bar restores it
            wait_until("both windows back", lambda: desk.viewable(editor.grid) and
                       desk.viewable(editor.legend), 5)
    finally:
        desk.close()


def legend_refuses_close():
    desk = Desktop()
    try:
        editor = Editor(desk, PROGRAM, SAMPLE_MAZE)
        desk.ask_wm(editor.legend, "_NET_CLOSE_WINDOW", 0, 2)
        desk.send_delete(editor.legend)
        editor.sync()
        check(editor.running() and desk.viewable(editor.legend),
              "a close command to the legend closed it")
    finally:
        desk.close()


def kept_bytes_notice(wm):
    def run():
        desk = Desktop(wm=wm)
        try:
            editor = Editor(desk, PROGRAM, SAMPLE_MAZE + bytes(92))
            notice = editor.dialog()
            editor.sync()
            inside_screen(desk, desk.frame(notice), "the kept-bytes notice")
            order = [w.id for w in desk.stacking()]
            for other, name in ((editor.grid, "grid"), (editor.legend, "legend")):
                check(order.index(notice.id) > order.index(other.id),
                      f"the kept-bytes notice is below the {name} window")
            make_edit(editor)  # modeless: the grid takes clicks while it is shown
        finally:
            desk.close()
    return run


def cell_faults(rows, column, row, side, fill):
    """What is wrong with the drawing of one square, or None: a solid fill in
    an even border of one colour."""
    x0, y0 = column * side, row * side
    cell = [r[x0:x0 + side] for r in rows[y0:y0 + side]]
    mid = side // 2

    def run_length(pixels):
        n = 0
        while n < len(pixels) and pixels[n] != fill:
            n += 1
        return n

    widths = (run_length(cell[mid]), run_length(cell[mid][::-1]),
              run_length([r[mid] for r in cell]), run_length([r[mid] for r in cell][::-1]))
    if len(set(widths)) != 1 or widths[0] == 0 or widths[0] >= mid:
        return f"border widths left, right, top, bottom {widths}"
    b = widths[0]
    ring = cell[0][0]
    for y in range(side):
        for x in range(side):
            inner = b <= x < side - b and b <= y < side - b
            want = fill if inner else ring
            if cell[y][x] != want:
                return f"pixel ({x}, {y}) is {cell[y][x]}, not {want} (border {b})"
    return None


def scaled(factor, width, height, shrinks=False):
    """The pair on a screen at a scale factor: both windows wholly on it, the
    legend over no square, every square drawn clean. Where the grid at its
    size would not fit (`shrinks`), its squares are made smaller, by whole
    pixels, and its last row is still reached and edited."""
    def run():
        desk = Desktop(width, height)
        try:
            editor = Editor(desk, PROGRAM, SAMPLE_MAZE, scale=factor,
                            env={"QT_SCALE_FACTOR": str(factor)})
            faults = []  # the fit and the drawing are separate faults: tell both
            frames = {}
            for window, name in ((editor.grid, "grid"), (editor.legend, "legend")):
                frames[name] = desk.frame(window)
                try:
                    inside_screen(desk, frames[name], f"the {name} window")
                except Failure as e:
                    faults.append(str(e))
            x, y, w, h = desk.root_geometry(editor.grid)
            gx, gy, gw, gh = frames["grid"]
            lx, ly, lw, lh = frames["legend"]
            if lx < gx + gw and gx < lx + lw and ly < gy + gh and gy < ly + lh:
                faults.append(f"the legend at {frames['legend']} covers part of the grid at "
                              f"{frames['grid']}")
            nominal = round(12 * factor)
            side = editor.side()
            if shrinks:
                check(side < nominal, f"the squares keep their {nominal} pixels, the grid "
                      f"{w}x{h} on a {width}x{height} screen")
            else:
                check(side == nominal, f"the squares are {side} pixels, not {nominal}")
            # Whole squares fill the client area, but for what rounding to a
            # whole logical pixel adds.
            check(0 <= w - COLUMNS * side < factor and 0 <= h - ROWS * side < factor,
                  f"the grid's client area is {w}x{h} for squares of {side} pixels")
            # Only the part on the screen can be read back.
            shown_rows = min(ROWS, (desk.height - y) // side)
            rows = desk.pixels(x, y, w, shown_rows * side)
            bad = []
            for index, code in enumerate(SAMPLE_MAZE[:shown_rows * COLUMNS]):
                # Black on its black border shows nothing to measure; the
                # keyboard's cursor frames cell 0.
                if code == 0 or index == 0:
                    continue
                fault = cell_faults(rows, index % COLUMNS, index // COLUMNS, side, COLOURS[code])
                if fault:
                    bad.append(f"cell {index}: {fault}")
            if bad:
                faults.append(f"{len(bad)} squares drawn unclean, first: {bad[:2]}")
            check(not faults, "; ".join(faults))
            if shrinks:
                last = (3, ROWS - 1)
                index = last[0] + COLUMNS * last[1]
                code = SAMPLE_MAZE[index]
                editor.click_cell(*last)
                wait_until("the last row's square to take the click",
                           lambda: editor.cell_colour(*last) == COLOURS[NEXT_CODE[code]], 5)
                desk.press("Control_L", "s")
                wait_until("Ctrl+S to save the last row's edit",
                           lambda: editor.maze()[index] == NEXT_CODE[code], 5)
        finally:
            desk.close()
    return run


def ink(pixels, background, threshold=60):
    """(x, y, rgb) of pixels that differ from the background."""
    return [(x, y, p) for y, row in enumerate(pixels) for x, p in enumerate(row)
            if sum(abs(a - b) for a, b in zip(p, background)) > threshold]


def dark_scheme():
    desk = Desktop()
    try:
        # GTK's dark variant, as a GNOME user picks it, reaches Qt through
        # its GTK platform theme.
        editor = Editor(desk, PROGRAM, SAMPLE_MAZE,
                        env={"QT_QPA_PLATFORMTHEME": "gtk3", "GTK_THEME": "Adwaita:dark"})
        bx, by, bw, bh = editor.legend_rect(*COMMAND1)
        face = desk.pixels(bx + 4, by + bh // 2, 1, 1)[0][0]
        check(luminance(face) < 0.1, f"the dark scheme is not in effect (button face {face})")
        for i, rect in enumerate(CAPTIONS):
            marks = ink(desk.pixels(*editor.legend_rect(*rect)), WHITE)
            check(marks, f"caption {i}: no text can be seen on its white background")
            darkest = min((p for _, _, p in marks), key=luminance)
            check(contrast(darkest, WHITE) >= 4.5,
                  f"caption {i}: text {darkest} on white has contrast {contrast(darkest, WHITE):.2f}")
        # The squares' outline is the maze's own: dark, not the scheme's
        # light text colour.
        x, y, w, h = desk.root_geometry(editor.grid)
        rows, side = desk.pixels(x, y, w, h), editor.side()
        light = [(i, rows[r * side + side // 2][c * side]) for i in range(CELL_COUNT)
                 for c, r in [(i % COLUMNS, i // COLUMNS)]
                 if luminance(rows[r * side + side // 2][c * side]) > 0.05]
        check(not light, f"{len(light)} squares have a light outline, first {light[:3]}")
    finally:
        desk.close()


def keyboard(wm):
    """A square edited with the arrows and Space and saved with Ctrl+S; then
    another, saved by Tab to the legend's button and Space there."""
    def run():
        desk = Desktop(wm=wm)
        try:
            editor = Editor(desk, PROGRAM, SAMPLE_MAZE)
            wait_until("the grid to take the keyboard", lambda: desk.focus().id == editor.grid.id, 5)
            for key in ("Right", "Down", "space"):
                desk.press(key)
            wait_until("the cursor's square to turn blue",
                       lambda: editor.cell_colour(*EDIT_CELL) == COLOURS[1], 5)
            desk.press("Control_L", "s")
            wait_until("Ctrl+S to save the edit", lambda: editor.maze() == EDITED_MAZE, 5)
            # The row's end, then the column's: column 31, row 43.
            for key in ("End", "Next", "Return"):
                desk.press(key)
            last = CELL_COUNT - 1
            code = SAMPLE_MAZE[last]
            wait_until("the last square to take the key",
                       lambda: editor.cell_colour(COLUMNS - 1, ROWS - 1) == COLOURS[NEXT_CODE[code]], 5)
            check(editor.maze() == EDITED_MAZE, "the edit was saved before the button was pressed")
            desk.press("Tab")
            wait_until("Tab to take the keyboard to the legend",
                       lambda: desk.focus().id == editor.legend.id, 5)
            desk.press("space")
            expected = EDITED_MAZE[:last] + bytes([NEXT_CODE[code]])
            wait_until("Space on the button to save", lambda: editor.maze() == expected, 5)
            desk.press("Tab")
            wait_until("Tab to bring the keyboard back to the grid",
                       lambda: desk.focus().id == editor.grid.id, 5)
        finally:
            desk.close()
    return run


# What a screen reader hears: the cells that take the focus and the names
# they change to, one line each, from the accessibility bus.
LISTENER = r"""
import pyatspi

def focused(event):
    if event.detail1 and event.source and event.source.getRoleName() == "table cell":
        print("focus", event.source.name, flush=True)

def renamed(event):
    if event.source and event.source.getRoleName() == "table cell":
        print("name", event.source.name, flush=True)

# Registered before the editor starts: one that registers while the editor's
# bridge is starting can be missed by it for good.
pyatspi.Registry.registerEventListener(focused, "object:state-changed:focused")
pyatspi.Registry.registerEventListener(renamed, "object:property-change:accessible-name")
print("ready", flush=True)
pyatspi.Registry.start()
"""


def screen_reader():
    """The cursor square as a screen reader meets it: each move of the
    cursor focuses a cell of the grid's table on the accessibility bus,
    named as its tooltip names it, and a key that changes the cell renames
    it."""
    # The bus launcher starts a bus and the registry of its own; once it is
    # ended they are this process's to wait for, not the system's.
    ctypes.CDLL(None).prctl(36, 1)  # PR_SET_CHILD_SUBREAPER
    desk = Desktop()
    try:
        read_end, write_end = os.pipe()
        desk.start(["dbus-daemon", "--session", "--nofork", f"--print-address={write_end}"],
                   pass_fds=[write_end], stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as f:
            address = f.readline().strip()
        check(address, "the session bus said no address")
        env = {"DBUS_SESSION_BUS_ADDRESS": address, "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1"}
        desk.start(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"],
                   env=dict(desk.env, **env), stderr=subprocess.DEVNULL)
        listener = desk.start(["/usr/bin/python3", "-c", LISTENER], env=dict(desk.env, **env),
                              stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        heard = []

        def hear(line, since, seconds=30):
            """Whether `line` is heard after the first `since` lines, within `seconds`."""
            deadline = time.monotonic() + seconds
            while line not in heard[since:]:
                left = max(0, deadline - time.monotonic())
                if not select.select([listener.stdout], [], [], left)[0]:
                    return False
                said = listener.stdout.readline()
                check(said, f"the listener ended after {heard}")
                heard.append(said.rstrip("\n"))
            return True

        def press_and_hear(key, line):
            since = len(heard)
            desk.press(key)
            check(hear(line, since), f"the screen reader never heard {line!r}, only {heard}")

        check(hear("ready", 0), f"the listener never got ready, only {heard}")
        editor = Editor(desk, PROGRAM, SAMPLE_MAZE, env=env)
        wait_until("the grid to take the keyboard", lambda: desk.focus().id == editor.grid.id, 5)
        # A key the editor takes before its bridge is up is told to nobody:
        # the first move is tried again, after a step back, until it is heard.
        first = "focus Column 1, row 0, cell 1: Murs exterieurs."
        deadline = time.monotonic() + 30
        while True:
            since = len(heard)
            desk.press("Right")
            if hear(first, since, 1):
                break
            check(time.monotonic() < deadline, f"the screen reader never heard {first!r}, only {heard}")
            desk.press("Left")
        # Lines late from a try above name only the first row's two cells.
        press_and_hear("Down", "focus Column 1, row 1, cell 33: empty")
        press_and_hear("space", "name Column 1, row 1, cell 33: Murs interieurs.")
    finally:
        desk.close()
    # What those started ends with them.
    deadline = time.monotonic() + 10
    while time.monotonic() < deadline:
        try:
            if os.waitpid(-1, os.WNOHANG) == (0, 0):
                time.sleep(0.05)
        except ChildProcessError:
            return
    raise Failure("the accessibility bus left processes running")


def icon_of(desk, window):
    """The largest picture in a window's _NET_WM_ICON, as rows of (r, g, b)."""
    data = list(desk.prop(window, "_NET_WM_ICON") or [])
    best = None
    while len(data) >= 2:
        w, h = data[0], data[1]
        pixels = data[2:2 + w * h]
        if len(pixels) < w * h:
            break
        if not best or w > best[0]:
            best = (w, h, pixels)
        data = data[2 + w * h:]
    if not best:
        return None
    w, h, pixels = best
    return [[((p >> 16) & 255, (p >> 8) & 255, p & 255) for p in pixels[r * w:(r + 1) * w]]
            for r in range(h)]


# The built-in icon: an 8 x 8 maze. Some of its squares, (column, row) -> colour.
ICON_SQUARES = {(0, 0): COLOURS[6], (7, 7): COLOURS[6], (1, 1): COLOURS[3], (2, 2): COLOURS[1],
                (5, 5): COLOURS[2], (3, 5): COLOURS[4], (3, 3): COLOURS[0]}


def window_icon(theme):
    """_NET_WM_ICON: the built-in picture, or the one an installed icon
    theme gives, which takes precedence."""
    def run():
        desk = Desktop()
        try:
            env = {}
            if theme:
                hicolor = os.path.join(desk.work, "share", "icons", "hicolor")
                apps = os.path.join(hicolor, "scalable", "apps")
                os.makedirs(apps)
                with open(os.path.join(hicolor, "index.theme"), "w") as f:
                    f.write("[Icon Theme]\nName=Hicolor\nDirectories=scalable/apps\n\n"
                            "[scalable/apps]\nSize=48\nMinSize=1\nMaxSize=512\nType=Scalable\n")
                with open(os.path.join(apps, "morvapaint.svg"), "w") as f:
                    f.write('<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16">'
                            '<rect width="16" height="16" fill="#f00"/></svg>')
                env["XDG_DATA_DIRS"] = os.path.join(desk.work, "share")
            editor = Editor(desk, PROGRAM, SAMPLE_MAZE, env=env)
            for window, name in ((editor.grid, "grid"), (editor.legend, "legend")):
                rows = icon_of(desk, window)
                check(rows, f"the {name} window has no _NET_WM_ICON")
                unit = len(rows) / 8
                for (c, r), want in ({(c, r): COLOURS[2] for c, r in ICON_SQUARES}
                                     if theme else ICON_SQUARES).items():
                    got = rows[int((r + 0.5) * unit)][int((c + 0.5) * unit)]
                    check(got == want, f"the {name}'s {len(rows)}-pixel icon shows {got}, not "
                          f"{want}, at square ({c}, {r})")
        finally:
            desk.close()
    return run


def legend_buttons():
    """The legend asks for a title bar without close, minimise or maximise,
    through the Motif hints; openbox grants it no maximising or resizing
    (it keeps close and minimise, which the editor answers itself)."""
    desk = Desktop()
    try:
        editor = Editor(desk, PROGRAM, SAMPLE_MAZE)
        hints = list(desk.prop(editor.legend, "_MOTIF_WM_HINTS") or [])
        # flags: functions and decorations; functions: move only;
        # decorations: border and title only.
        check(hints[:3] == [3, 4, 10], f"the legend's _MOTIF_WM_HINTS are {hints}")
        allowed = desk.atom_names(editor.legend, "_NET_WM_ALLOWED_ACTIONS")
        granted = allowed & {"_NET_WM_ACTION_MAXIMIZE_HORZ", "_NET_WM_ACTION_MAXIMIZE_VERT",
                             "_NET_WM_ACTION_RESIZE", "_NET_WM_ACTION_FULLSCREEN"}
        check(not granted, f"the window manager allows the legend {sorted(granted)}")
    finally:
        desk.close()


# Starts on each Wayland desktop, each closed as a user closes it.
WAYLAND_STARTS = 10


def start_on(desk, env):
    with open(os.path.join(desk.work, "Morva.bin"), "wb") as f:
        f.write(SAMPLE_MAZE)
    return desk.start([PROGRAM], cwd=desk.work, env=env, stdout=subprocess.DEVNULL,
                      stderr=subprocess.DEVNULL)


def quit_with_keys(desk, weston, process, start):
    """Ctrl+Q, the close button's key, until the grid leaves the screen: keys
    the compositor takes before it has given the new window the keyboard go
    nowhere. Once the grid is gone, the program must end."""
    for _ in range(5):
        desk.press("Control_L", "q")
        try:
            wait_until("the grid to leave the screen", lambda: process.poll() is not None or
                       not find_grid(weston.screen()), 3)
            break
        except Failure:
            pass
    else:
        raise Failure(f"start {start + 1}: Ctrl+Q five times left the grid open")
    ends_after_close(weston, process, start)


def ends_after_close(weston, process, start):
    try:
        status = process.wait(10)
    except subprocess.TimeoutExpired:
        shown = "still shows" if find_grid(weston.screen()) else "no longer shows"
        raise Failure(f"start {start + 1}: still running 10 s after its grid was closed; the screen "
                      f"{shown} the grid")
    check(status == 0, f"start {start + 1}: exit status {status}")
    wait_until("the closed grid to leave the screen", lambda: not find_grid(weston.screen()), 10)


def on_xwayland():
    """A Wayland desktop that serves X programs too, as GNOME's does: with
    WAYLAND_DISPLAY and DISPLAY both set, the editor runs on X11, where its
    windows can be placed, the legend kept off the task bar, and the
    program ends when the grid is closed, every time."""
    desk = Desktop(1280, 1024, wm=False)
    try:
        weston = Weston(desk, xwayland=True)
        for start in range(WAYLAND_STARTS):
            process = start_on(desk, weston.env)
            what = f"start {start + 1}: the grid window on the XWayland display"
            grids = wait_until(what, lambda: weston.x_windows(GRID_TITLE), 30)
            legend = wait_until("the legend on XWayland", lambda: weston.x_windows(LEGEND_TITLE), 30)
            # weston's own window manager keeps no task bar and rewrites
            # _NET_WM_STATE; what marks the legend for those that do is its
            # type and its owner.
            kind = weston.x_property(legend[0], "_NET_WM_WINDOW_TYPE")
            check("_NET_WM_WINDOW_TYPE_UTILITY" in kind, f"the legend's {kind.strip()}")
            owner = wait_until("the legend's owner", lambda: (lambda p: "window id" in p and p)(
                weston.x_property(legend[0], "WM_TRANSIENT_FOR")), 10)
            check(f"{grids[0]:#x}" in owner, f"the legend's {owner.strip()}, not the grid's")
            grid = wait_until("the grid on the screen", lambda: find_grid(weston.screen()), 30)
            left, top = grid[:2]
            # weston puts the frame it draws, title bar and border, at the
            # place the grid asks for: (173, 196).
            check(0 <= left - 173 <= 16 and 0 <= top - 196 <= 40,
                  f"start {start + 1}: the grid's client area is at ({left}, {top})")
            # What the close button on weston's frame of the grid sends.
            weston.x_close(grids[0])
            ends_after_close(weston, process, start)
    finally:
        desk.close()


def on_wayland_alone():
    """A Wayland desktop without X: the editor starts on Wayland, where the
    compositor places its windows (and may lay the legend over the grid's
    close button), and ends every time its grid is closed."""
    desk = Desktop(1280, 1024, wm=False)
    try:
        weston = Weston(desk)
        for start in range(WAYLAND_STARTS):
            process = start_on(desk, weston.env)
            wait_until(f"start {start + 1}: the grid on the screen",
                       lambda: find_grid(weston.screen()), 30)
            quit_with_keys(desk, weston, process, start)
    finally:
        desk.close()


def gtk_font(desk, size):
    config = os.path.join(desk.work, "config", "gtk-3.0")
    os.makedirs(config)
    with open(os.path.join(config, "settings.ini"), "w") as f:
        f.write(f"[Settings]\ngtk-font-name=DejaVu Sans {size}\n")
    return {"QT_QPA_PLATFORMTHEME": "gtk3", "XDG_CONFIG_HOME": os.path.dirname(config)}


def large_fonts(how):
    def run():
        if how == "gtk16":
            desk, scale = Desktop(), 1.0
            env = gtk_font(desk, 16)
        else:
            # Qt derives its scale from the font DPI too: a 1.5 scale.
            desk, scale = Desktop(1920, 1080), 1.5
            env = {"QT_FONT_DPI": "144"}
        try:
            editor = Editor(desk, PROGRAM, SAMPLE_MAZE, scale=scale, env=env)
            for i, rect in enumerate(CAPTIONS):
                area = editor.legend_rect(*rect)
                marks = ink(desk.pixels(*area), WHITE)
                check(marks, f"caption {i} shows no text")
                w, h = area[2], area[3]
                per_row = [sum(1 for _, y, _ in marks if y == row) for row in range(h)]
                touched = {side for side, hit in (
                    ("right", any(x == w - 1 for x, _, _ in marks)), ("top", per_row[0] > 0),
                    # A font that just fits puts descenders on the last row; a
                    # cut through the letters' bodies inks it widely.
                    ("bottom", per_row[-1] * 3 > max(per_row))) if hit}
                check(not touched, f"caption {i} is clipped at its {', '.join(sorted(touched))}")
            x, y, w, h = editor.legend_rect(*COMMAND1)
            text = [(px, py) for py, row in enumerate(desk.pixels(x, y, w, h))
                    for px, p in enumerate(row) if luminance(p) < 0.1]
            check(text, "the button shows no text")
            left, right = min(px for px, _ in text), max(px for px, _ in text)
            margin = round(4 * scale)
            check(left >= margin and right < w - margin,
                  f"the button's text runs from x {left} to {right} of its {w} px: clipped")
        finally:
            desk.close()
    return run


def changed_by_another_program(editor):
    theirs = bytes([6]) * CELL_COUNT
    with open(editor.path, "wb") as f:
        f.write(theirs)
    later = time.time() + 5
    os.utime(editor.path, (later, later))
    return theirs


def focus_after_message_box(wm, question):
    """Ctrl+S still works once a message box has been answered with Cancel:
    after the close question it saves, after the changed-on-disk one it asks
    again."""
    def run():
        desk = Desktop(wm=wm)
        try:
            editor = Editor(desk, PROGRAM, SAMPLE_MAZE)
            make_edit(editor)
            if question == "close":
                (wm_close if wm else delete_window)(desk, editor)
            else:
                changed_by_another_program(editor)
                desk.press("Control_L", "s")
            answer(desk, editor, "cancel")
            # Away from every window: the keys must go to the focus, not the pointer.
            desk.move(2, 2)
            windows = {editor.grid.id, editor.legend.id}
            try:
                wait_until("the focus", lambda: desk.focus().id in windows, 5)
            except Failure:
                raise Failure(f"the keyboard focus did not come back to the editor after the "
                              f"message box (X focus {desk.focus()}, grid {editor.grid.id:#x})")
            desk.press("Control_L", "s")
            try:
                if question == "close":
                    wait_until("Ctrl+S to save", lambda: editor.maze() == EDITED_MAZE, 5)
                else:
                    editor.dialog(3)
            except Failure:
                raise Failure(f"Ctrl+S after the message box did nothing (X focus "
                              f"{desk.focus()}, grid {editor.grid.id:#x})")
        finally:
            desk.close()
    return run


def changed_on_disk():
    desk = Desktop()
    try:
        editor = Editor(desk, PROGRAM, SAMPLE_MAZE)
        make_edit(editor)
        theirs = changed_by_another_program(editor)
        desk.press("Control_L", "s")
        try:
            editor.dialog(3)
        except Failure:
            raise Failure("a save over a maze changed by another program asked nothing"
                          + (" and overwrote it" if editor.maze() != theirs else ""))
        check(editor.maze() == theirs, "the other program's maze was written before the answer")
        answer(desk, editor, "cancel")
        editor.sync()
        check(editor.running() and editor.maze() == theirs, "Cancel did not keep both versions")
        desk.press("Control_L", "s")
        editor.dialog(3)
        answer(desk, editor, "overwrite")
        wait_until("Overwrite to write the edit", lambda: editor.maze() == EDITED_MAZE, 5)
    finally:
        desk.close()


def fifo_refused():
    desk = Desktop()
    try:
        path = os.path.join(desk.work, "Morva.bin")
        os.mkfifo(path)
        editor = Editor(desk, PROGRAM, None, wait=False)
        box = wait_until("a message box or an exit",
                         lambda: (desk.clients() or [None])[0] if editor.running() else "exited", 5)
        check(box != "exited", f"exited with {editor.process.returncode} and no message box")
        try:
            os.close(os.open(path, os.O_WRONLY | os.O_NONBLOCK))
            raise Failure("the FIFO was opened for reading")
        except OSError as e:
            check(e.errno == errno.ENXIO, f"unexpected {e}")
        check("Morva.bin" in editor.error_text(), "standard error does not name Morva.bin")
        desk.press("Return")
        check(editor.wait_exit() == 1, "exit status is not 1")
    finally:
        desk.close()


def drag_while_busy():
    """A stroke the editor could not keep up with: its motion events wait in
    the queue (the editor is stopped meanwhile), and every cell the pointer
    passed must still take the paint, not only those on a line from the
    first to the last."""
    desk = Desktop()
    try:
        editor = Editor(desk, PROGRAM, bytes(CELL_COUNT))
        path = serpentine()
        desk.move(*editor.cell_point(*path[0]))
        editor.process.send_signal(signal.SIGSTOP)
        try:
            editor.drag_through(path)
        finally:
            editor.process.send_signal(signal.SIGCONT)
        try:
            wait_until("every square blue", lambda: not editor.cells_not(COLOURS[1]), 10)
        except Failure:
            left = editor.cells_not(COLOURS[1])
            raise Failure(f"{len(left)} squares the drag passed are not painted, e.g. {left[:5]}")
    finally:
        desk.close()

def read_file(path):
    with open(path, "rb") as f:
        return f.read()


def ended_by(number, edited, taken=(), ignore_hup=False):
    """Signal `number` sent by pid: with `edited` unsaved changes they go
    beside the maze, to the first free name past `taken`, and the exit status
    is 128 + the signal."""
    def run():
        desk = Desktop(wm=False)
        try:
            for name in taken:
                with open(os.path.join(desk.work, name), "wb") as f:
                    f.write(b"theirs")
            if ignore_hup:
                # As nohup starts it: an ignored hang-up stays ignored.
                editor = Editor(desk, "sh", SAMPLE_MAZE,
                                args=("-c", "trap '' HUP; exec \"$0\"", PROGRAM))
            else:
                editor = Editor(desk, PROGRAM, SAMPLE_MAZE)
            if edited:
                make_edit(editor)
            if ignore_hup:
                editor.process.send_signal(signal.SIGHUP)
            editor.process.send_signal(number)
            status = editor.wait_exit()
            check(status == 128 + number, f"exit status {status}, not {128 + number}")
            check(editor.maze() == SAMPLE_MAZE, "the maze itself was written")
            copy = "Morva.bin.save" + (f".{len(taken)}" if taken else "")
            for name in taken:
                check(read_file(os.path.join(desk.work, name)) == b"theirs", f"{name} was written")
            said = editor.error_text()
            if edited:
                check(said == f"morvapaint: unsaved changes written to '{copy}'\n",
                      f"standard error was {said!r}")
                check(read_file(os.path.join(desk.work, copy)) == EDITED_MAZE,
                      f"{copy} does not hold the edit")
            else:
                check(said == "", f"standard error was {said!r}")
                left = sorted(n for n in os.listdir(desk.work) if ".save" in n)
                check(left == sorted(taken), f"files written without unsaved changes: {left}")
        finally:
            desk.close()
    return run


def unsaved_copy_announced():
    desk = Desktop()
    try:
        with open(os.path.join(desk.work, "Morva.bin.save"), "wb") as f:
            f.write(EDITED_MAZE)
        editor = Editor(desk, PROGRAM, SAMPLE_MAZE)
        notice = editor.dialog()
        inside_screen(desk, desk.frame(notice), "the unsaved-changes notice")
        make_edit(editor)  # modeless, as every notice
    finally:
        desk.close()


def as_user(desk, user, groups):
    """A command prefix that runs the editor as `user`, from a copy of it
    the user may run, with a runtime folder of its own."""
    home = os.path.join(desk.work, "home-" + user)
    os.mkdir(home, 0o700)
    entry = pwd.getpwnam(user)
    os.chown(home, entry.pw_uid, entry.pw_gid)
    program = os.path.join(home, "morvapaint")
    shutil.copy(PROGRAM, program)
    os.chmod(home, 0o755)
    runtime = os.path.join(home, "run")
    os.mkdir(runtime, 0o700)
    os.chown(runtime, entry.pw_uid, entry.pw_gid)
    env = {"HOME": home, "XDG_RUNTIME_DIR": runtime}
    return ["setpriv", f"--reuid={user}", f"--regid={entry.pw_gid}",
            "--groups=" + ",".join(groups) if groups else "--clear-groups",
            "--pdeathsig=TERM", program], env


def identity(p):
    st = os.stat(p)
    attributes = {}
    for name in ("system.posix_acl_access", "user.comment"):
        try:
            attributes[name] = os.getxattr(p, name)
        except OSError:
            attributes[name] = None
    return (st.st_uid, st.st_gid, oct(st.st_mode & 0o7777), st.st_nlink, attributes)


def keeps_identity(how):
    """Ctrl+S on a maze as users meet them: root saving another user's maze
    with an access list, a member of a shared folder's group, another user's
    maze in a sticky folder, a maze with a second name."""
    def run():
        if os.geteuid() != 0:
            raise Failure("needs root to make other users' files (skipped)")
        desk = Desktop(wm=False)
        try:
            os.chmod(desk.work, 0o711)
            folder = os.path.join(desk.work, "mazes")
            os.mkdir(folder)
            maze = os.path.join(folder, "Morva.bin")
            with open(maze, "wb") as f:
                f.write(SAMPLE_MAZE)
            nobody, games = pwd.getpwnam("nobody"), grp.getgrnam("games").gr_gid
            command, env = [PROGRAM], {}
            if how == "root":
                os.chown(maze, nobody.pw_uid, nobody.pw_gid)
                os.chmod(maze, 0o600)
                subprocess.run(["setfacl", "-m", "u:daemon:rw", maze], check=True)
                os.setxattr(maze, "user.comment", b"level 1")
            elif how == "group":
                os.chown(folder, 0, games)
                os.chmod(folder, 0o775)
                os.chown(maze, nobody.pw_uid, games)
                os.chmod(maze, 0o664)
                os.link(maze, os.path.join(folder, "level1.bin"))
                command, env = as_user(desk, "daemon", ["games"])
            else:
                os.chmod(folder, 0o1777)
                os.chown(maze, nobody.pw_uid, nobody.pw_gid)
                os.chmod(maze, 0o666)
                command, env = as_user(desk, "daemon", [])
            before = identity(maze)
            editor = Editor(desk, command[0], None, env=env, args=(*command[1:], "mazes/Morva.bin"))
            make_edit(editor)
            desk.press("Control_L", "s")
            wait_until("the save", lambda: read_file(maze) == EDITED_MAZE, 5)
            check(identity(maze) == before, f"the maze was {before}, is {identity(maze)}")
            if how == "group":
                check(read_file(os.path.join(folder, "level1.bin")) == EDITED_MAZE,
                      "the maze's second name keeps the old bytes")
            left = sorted(os.listdir(folder))
            check(left in (["Morva.bin"], ["Morva.bin", "level1.bin"]), f"files left: {left}")
        finally:
            desk.close()
    return run


# Where the windows first go, in pixels at 96 dots per inch: the grid's client
# area at 2595, 2940 twips, the legend's at 8430, 2820.
GRID_CLIENT = (173, 196, COLUMNS * 12, ROWS * 12)
LEGEND_CLIENT = (562, 188, 188, 235)


def windows_placed(wm):
    def run():
        desk = Desktop(wm=wm)
        try:
            editor = Editor(desk, PROGRAM, SAMPLE_MAZE)
            grid = desk.root_geometry(editor.grid)
            check(grid == GRID_CLIENT, f"the grid's client area is at {grid}, not {GRID_CLIENT}")
            x, y, w, h = desk.root_geometry(editor.legend)
            lx, ly, lw, lh = LEGEND_CLIENT
            # Wine draws a tool window's frame itself, inside its X window.
            frame_w, frame_h = (10, 30) if WINE else (0, 0)
            check(x <= lx and y <= ly and x + w >= lx + lw and y + h >= ly + lh and
                  w - lw <= frame_w and h - lh <= frame_h,
                  f"the legend's window is at {(x, y, w, h)}, its client area not at {LEGEND_CLIENT}")
        finally:
            desk.close()
    return run


def fixed_size():
    """Neither window can be resized or maximised: the window manager offers
    neither action."""
    desk = Desktop()
    try:
        editor = Editor(desk, PROGRAM, SAMPLE_MAZE)
        for window, name in ((editor.grid, "grid"), (editor.legend, "legend")):
            offered = desk.atom_names(window, "_NET_WM_ALLOWED_ACTIONS") & {
                "_NET_WM_ACTION_RESIZE", "_NET_WM_ACTION_MAXIMIZE_HORZ",
                "_NET_WM_ACTION_MAXIMIZE_VERT"}
            check(not offered, f"the {name} window can be {sorted(offered)}")
    finally:
        desk.close()


def loaded_colours():
    desk = Desktop()
    try:
        maze = bytes(i % 7 for i in range(CELL_COUNT))
        editor = Editor(desk, PROGRAM, maze)
        gx, gy, gw, gh = desk.root_geometry(editor.grid)
        rows = desk.pixels(gx, gy, gw, gh)
        wrong = [i for i in range(CELL_COUNT)
                 if rows[(i // COLUMNS) * 12 + 6][(i % COLUMNS) * 12 + 6] != COLOURS[maze[i]]]
        check(not wrong, f"{len(wrong)} squares do not show their code's colour, e.g. {wrong[:5]}")
    finally:
        desk.close()


def click_cycle():
    desk = Desktop()
    try:
        editor = Editor(desk, PROGRAM, SAMPLE_MAZE)
        for code in (1, 2, 3, 4, 6, 0):
            editor.click_cell(*EDIT_CELL)
            wait_until(f"the square to show code {code}",
                       lambda: editor.cell_colour(*EDIT_CELL) == COLOURS[code], 5)
        check(editor.maze() == SAMPLE_MAZE, "clicks wrote the maze")
    finally:
        desk.close()


def session_end():
    """Windows ends a session (a logoff, a shutdown) by asking each program's
    windows: unsaved edits go beside the maze, never over it."""
    desk = Desktop()
    try:
        editor = Editor(desk, PROGRAM, SAMPLE_MAZE)
        make_edit(editor)
        subprocess.run(["wine", "wineboot", "--end-session"], env=desk.env,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=120)
        status = editor.wait_exit(30)
        check(status == 128 + signal.SIGTERM, f"exit status {status}")
        check(editor.maze() == SAMPLE_MAZE, "the maze itself was written")
        check(read_file(os.path.join(desk.work, "Morva.bin.save")) == EDITED_MAZE,
              "Morva.bin.save does not hold the edit")
    finally:
        desk.close()


# A maze named on the command line, as Windows users name one: the command
# line the editor gets when a maze is dropped on it (started in C:\WORK), or
# typed in a prompt (started by cmd.exe in the folder given). Each form of a
# Windows path: (case, how, what follows the program's name, folder, the
# maze's place on C:). S: is a second drive letter for C:\GAME, as subst
# makes one; SHORT is the 8.3 form of the spaced maze's path.
DEEP = "\\".join(["a folder whose name has forty characters"] * 7)
ARGUMENT_CASES = [
    ("absolute", "prompt", r"C:\GAME\LEVEL2.BIN", r"C:\WORK", r"GAME\LEVEL2.BIN"),
    ("spaces, quoted", "dropped", r'"C:\GAME\my mazes\level 2.bin"', r"C:\WORK",
     r"GAME\my mazes\level 2.bin"),
    ("outside the ANSI code page", "dropped", '"C:\\GAME\\Жук é.bin"', r"C:\WORK",
     "GAME\\Жук é.bin"),
    ("an accent apart from its letter", "prompt", "C:\\GAME\\cafe\u0301.bin", r"C:\WORK",
     "GAME\\cafe\u0301.bin"),
    ("8.3 short name", "prompt", "SHORT", r"C:\WORK", r"GAME\my mazes\level 2.bin"),
    ("past 260 characters", "dropped", rf"C:\GAME\{DEEP}\level 3.bin".join('""'), r"C:\WORK",
     rf"GAME\{DEEP}\level 3.bin"),
    (r"\\?\ form", "prompt", r"\\?\C:\GAME\LEVEL2.BIN", r"C:\WORK", r"GAME\LEVEL2.BIN"),
    ("forward slashes", "prompt", "C:/GAME/LEVEL2.BIN", r"C:\WORK", r"GAME\LEVEL2.BIN"),
    ("relative", "prompt", "LEVEL2.BIN", r"C:\GAME", r"GAME\LEVEL2.BIN"),
    ("drive-relative", "prompt", r"C:..\GAME\LEVEL2.BIN", r"C:\WORK", r"GAME\LEVEL2.BIN"),
    ("trailing space", "dropped", r'"C:\GAME\LEVEL2.BIN "', r"C:\WORK", r"GAME\LEVEL2.BIN"),
    ("mapped drive", "dropped", r"S:\LEVEL2.BIN", r"C:\WORK", r"GAME\LEVEL2.BIN"),
    ("relative on a mapped drive", "prompt", "LEVEL2.BIN", "S:\\", r"GAME\LEVEL2.BIN"),
]
# What shows a box instead of the windows: (case, what follows the
# program's name, how the box starts, what it also says, exit status).
USAGE = "usage: morvapaint [--help] [--version] [MAZE | --export-png MAZE PNG [--scale N]]"
BOX_CASES = [
    ("two mazes dropped", r'"C:\GAME\LEVEL2.BIN" "C:\GAME\my mazes\level 2.bin"', USAGE,
     "To open a maze", 2),
    ("/?", "/?", USAGE, "Edits the maze file MAZE", 0),
    ("a picture of a folder", r"--export-png C:\GAME C:\WORK\maze.png",
     r"morvapaint: cannot read 'C:\GAME'", "it is a directory", 1),
]
# Redirected, the answer goes to the file and no box waits: (case, what
# follows the program's name in a prompt, the file, what it holds, status).
REDIRECTED_CASES = [
    ("--version to a file", r"--version >C:\WORK\answer.txt", r"WORK\answer.txt",
     "morvapaint (Morva tools) ", 0),
    ("two mazes, the error to a file", r"a.bin b.bin 2>C:\WORK\answer.txt", r"WORK\answer.txt",
     USAGE, 2),
]


def windows_launch(how, line, folder):
    """win_launch.exe's command line that starts the editor as `how` says."""
    program = r"C:\TOOLS\morvapaint.exe"
    command = f'"{program}" {line}' if how == "dropped" else \
        rf"C:\windows\system32\cmd.exe /c {program} {line}"
    return [os.environ["MORVA_WIN_LAUNCH"], "--in", folder, command]


def named_on_command_line():
    """Each form opens the maze it names; an edit saved goes to that file."""
    drive = os.path.join(os.environ["WINEPREFIX"], "drive_c")
    os.makedirs(os.path.join(drive, "TOOLS"), exist_ok=True)
    os.makedirs(os.path.join(drive, "WORK"), exist_ok=True)
    tool = os.path.join(drive, "TOOLS", "morvapaint.exe")
    if not os.path.lexists(tool):
        os.symlink(WINDOWS_PROGRAM, tool)
    mapped = os.path.join(os.environ["WINEPREFIX"], "dosdevices", "s:")
    os.symlink("../drive_c/GAME", mapped)
    desk = Desktop()
    failures = []
    try:
        for case, how, line, folder, place in ARGUMENT_CASES:
            maze = os.path.join(drive, *place.split("\\"))
            os.makedirs(os.path.dirname(maze), exist_ok=True)
            with open(maze, "wb") as f:
                f.write(SAMPLE_MAZE)
            if line == "SHORT":
                line = subprocess.run(
                    ["wine", os.environ["MORVA_WIN_LAUNCH"], "--short", "C:\\" + place],
                    env=desk.env, capture_output=True, text=True, timeout=60).stdout.strip()
            try:
                editor = Editor(desk, "wine", None, args=windows_launch(how, line, folder))
                editor.path = maze
                make_edit(editor)
                desk.press("Control_L", "s")
                wait_until("Ctrl+S to save the named maze", lambda: editor.maze() == EDITED_MAZE, 5)
                desk.press("Control_L", "q")
                check(editor.wait_exit(30) == 0, "the editor ended with another status than 0")
                print(f"  ok   {case}: {how} [{line}]", flush=True)
            except Failure as e:
                failures.append(f"{case} [{line}]: {e}")
                # What the case left (the editor, a box) is Wine's child, not
                # the launcher's: it goes with the prefix's processes.
                subprocess.run(["wineserver", "-k"], stderr=subprocess.DEVNULL)
            wait_until("the editor's windows to go", lambda: all(
                desk.title(w) != GRID_TITLE for w in desk.clients()), 30)
            os.remove(maze)
        for case, line, first, also, status in BOX_CASES:
            process = desk.start(["wine", *windows_launch("dropped", line, r"C:\WORK")],
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            try:
                box = desk.window("morvapaint", timeout=30)
                text = wine_box_text(desk.env, "morvapaint")
                check(text.startswith(first) and also in text, f"the box says {text!r}")
                wait_until("the box to take the keyboard", lambda: desk.focus().id == box.id, 10)
                desk.press("Return")
                got = process.wait(30)
                check(got == status, f"exit status {got}, not {status}")
                print(f"  ok   {case}: the box, status {got}", flush=True)
            except (Failure, subprocess.TimeoutExpired) as e:
                failures.append(f"{case}: {e}")
                subprocess.run(["wineserver", "-k"], stderr=subprocess.DEVNULL)
            finally:
                desk.end(process)
        for case, line, place, first, status in REDIRECTED_CASES:
            answer = os.path.join(drive, *place.split("\\"))
            try:
                got = subprocess.run(["wine", *windows_launch("prompt", line, r"C:\WORK")],
                                     env=desk.env, stdin=subprocess.DEVNULL,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                     timeout=60).returncode
            except subprocess.TimeoutExpired:
                got = "none: it still waits, on a box"
                subprocess.run(["wineserver", "-k"], stderr=subprocess.DEVNULL)
            text = read_file(answer).decode("utf-8", "replace") if os.path.exists(answer) else ""
            if got == status and text.startswith(first):
                print(f"  ok   {case}: no box, status {got}", flush=True)
            else:
                failures.append(f"{case}: status {got}, the file holds {text!r}")
            if os.path.exists(answer):
                os.remove(answer)
    finally:
        desk.close()
        os.remove(mapped)
    check(not failures, "; ".join(failures))


def legend_control(editor, rect):
    """A legend control's place on the screen. Wine draws a tool window's
    frame inside its X window: an even border, and its caption above the
    client area."""
    x, y, w, h = editor.legend_rect(*rect)
    if WINE:
        _, _, outer_w, outer_h = editor.desk.root_geometry(editor.legend)
        border = (outer_w - LEGEND_CLIENT[2]) // 2
        x, y = x + border, y + outer_h - LEGEND_CLIENT[3] - border
    return x, y, w, h


def save_by(how):
    def run():
        desk = Desktop()
        try:
            editor = Editor(desk, PROGRAM, SAMPLE_MAZE)
            make_edit(editor)
            if how == "button":
                x, y, w, h = legend_control(editor, COMMAND1)
                desk.click(x + w // 2, y + h // 2)
            else:
                desk.press("Control_L", "s")
            wait_until(f"the {how} to save the edit", lambda: editor.maze() == EDITED_MAZE, 5)
        finally:
            desk.close()
    return run


def undo():
    desk = Desktop()
    try:
        editor = Editor(desk, PROGRAM, SAMPLE_MAZE)
        make_edit(editor)
        desk.press("Control_L", "z")
        wait_until("Ctrl+Z to take the edit back",
                   lambda: editor.cell_colour(*EDIT_CELL) == COLOURS[0], 5)
        # Back at what was loaded: the close asks nothing and writes nothing.
        delete_window(desk, editor)
        check(editor.wait_exit() == 0, "exit status is not 0")
        check(editor.maze() == SAMPLE_MAZE, "the undone edit was written")
    finally:
        desk.close()


CASES = {f"close_{means}_{choice}": close_case(means, choice)
         for means in CLOSE_MEANS for choice in ("none", "save", "discard", "cancel")}
CASES.update({
    "legend_flags": legend_flags,
    "legend_refuses_close": legend_refuses_close,
    "notice_openbox": kept_bytes_notice(True),
    "notice_nowm": kept_bytes_notice(False),
    "scale_1": scaled(1, 1024, 768),
    "scale_1.25": scaled(1.25, 1920, 1080),
    "scale_1.5": scaled(1.5, 1920, 1080),
    "scale_2": scaled(2, 1920, 1080),
    "scale_1_small_screen": scaled(1, 800, 600),
    "scale_2_portrait": scaled(2, 1080, 1920),
    "scale_3": scaled(3, 1920, 1080, shrinks=True),
    "scale_1_640x480": scaled(1, 640, 480, shrinks=True),
    "dark_scheme": dark_scheme,
    "fonts_gtk16": large_fonts("gtk16"),
    "fonts_dpi144": large_fonts("dpi144"),
    "focus_openbox_close": focus_after_message_box(True, "close"),
    "focus_nowm_close": focus_after_message_box(False, "close"),
    "focus_openbox_changed": focus_after_message_box(True, "changed"),
    "focus_nowm_changed": focus_after_message_box(False, "changed"),
    "changed_on_disk": changed_on_disk,
    "fifo_refused": fifo_refused,
    "drag_while_busy": drag_while_busy,
    "keyboard_openbox": keyboard(True),
    "keyboard_nowm": keyboard(False),
    "icon_built_in": window_icon(False),
    "icon_from_theme": window_icon(True),
    "legend_buttons": legend_buttons,
    "screen_reader": screen_reader,
    "wayland_with_x": on_xwayland,
    "wayland_alone": on_wayland_alone,
    "signal_hup": ended_by(signal.SIGHUP, True),
    "signal_term": ended_by(signal.SIGTERM, True),
    "signal_int": ended_by(signal.SIGINT, True),
    "signal_term_names_taken": ended_by(signal.SIGTERM, True,
                                  taken=("Morva.bin.save", "Morva.bin.save.1")),
    "signal_term_unchanged": ended_by(signal.SIGTERM, False),
    "signal_hup_ignored": ended_by(signal.SIGTERM, True, ignore_hup=True),
    "signal_copy_announced": unsaved_copy_announced,
    "identity_root": keeps_identity("root"),
    "identity_group": keeps_identity("group"),
    "identity_sticky": keeps_identity("sticky"),
    "places_openbox": windows_placed(True),
    "places_nowm": windows_placed(False),
    "fixed_size": fixed_size,
    "colours": loaded_colours,
    "click_cycle": click_cycle,
    "save_button": save_by("button"),
    "save_ctrl_s": save_by("Ctrl+S"),
    "undo": undo,
})

if WINE:
    CASES["session_end"] = session_end
    CASES["named_on_command_line"] = named_on_command_line


def main(names):
    names = [case for case in CASES if any(case.startswith(n) for n in names)]
    if not names:
        print("no such case", file=sys.stderr)
        return 2
    failed = 0
    for name in names:
        start = time.monotonic()
        try:
            CASES[name]()
            print(f"PASS {name} ({time.monotonic() - start:.1f} s)", flush=True)
        except Exception as e:  # a broken case fails; the others still run
            failed += 1
            print(f"FAIL {name}: {e if isinstance(e, Failure) else repr(e)}", flush=True)
        finally:
            if WINE:
                # The prefix's own processes (its desktop, its services)
                # go with the case's X server; the next case starts them anew.
                subprocess.run(["wineserver", "-k"], stderr=subprocess.DEVNULL)
    return 1 if failed else 0


if __name__ == "__main__":
    try:
        sys.exit(main(sys.argv[3:]))
    finally:
        if WINE:
            shutil.rmtree(WINE_SCRATCH, ignore_errors=True)
