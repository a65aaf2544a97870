"""What the cases share: the program under test and the sample maze, the
desktop a case runs on, and the steps every concern takes (an edit, an
answer to a message box, the ways to close the grid)."""

import os
import subprocess
from contextlib import contextmanager
from dataclasses import dataclass

from desktops import DESKTOPS
from xdesk import (CELL_COUNT, COLOURS, COLUMNS, Desktop, Editor, Failure, wait_until, win_launch,
                   windows_path, wine_sync)

WHITE = (255, 255, 255)
NEXT_CODE = {0: 1, 1: 2, 2: 3, 3: 4, 4: 6, 6: 0}
# A black cell of the sample; a click makes it code 1.
EDIT_CELL = (1, 1)
EDIT_INDEX = EDIT_CELL[0] + COLUMNS * EDIT_CELL[1]


# The maze a case starts the editor on unless it names another.
SAMPLE = object()


def check(condition, message):
    if not condition:
        raise Failure(message)


def read_file(path):
    with open(path, "rb") as f:
        return f.read()


@dataclass(frozen=True)
class Case:
    """One case: its name, what it does given the Trial, and the desktops it
    runs on (names from desktops.DESKTOPS); `windows_only` for the Windows
    build alone."""
    name: str
    run: object
    on: tuple
    windows_only: bool = False

    def applies(self, trial):
        return trial.kind.name in self.on and (trial.wine or not self.windows_only)


def every(predicate):
    return tuple(d.name for d in DESKTOPS if predicate(d))


X11 = every(lambda d: d.protocol == "x11")
X11_MANAGED = every(lambda d: d.protocol == "x11" and d.managed)
WAYLAND = every(lambda d: d.protocol == "wayland")
OPENBOX = ("openbox",)
NO_WM = ("none",)


class Trial:
    """The program, the sample and the desktop of one run of the test. A
    MORVAPAINT that ends in .exe is the Windows build, run under Wine in a
    prefix made for the run (wine_scratch.py), started by the test helper
    win_launch.exe that MORVA_WIN_LAUNCH names."""

    def __init__(self, program, sample, kind):
        self.program = os.path.abspath(program)
        self.kind = kind
        self.wine = self.program.endswith(".exe")
        self.sample = read_file(sample)
        assert len(self.sample) == CELL_COUNT
        assert self.sample[EDIT_INDEX] == 0
        self.edited = self.sample[:EDIT_INDEX] + bytes([1]) + self.sample[EDIT_INDEX + 1:]
        if self.wine:
            Editor.sync = wine_sync

    def end_wine(self):
        """The prefix's own processes (its desktop, its services) go with the
        case's X server; the next case starts them anew."""
        if self.wine:
            subprocess.run(["wineserver", "-k"], stderr=subprocess.DEVNULL)

    @contextmanager
    def x_desktop(self, width=1024, height=768, kind=None):
        """This run's X11 desktop (or `kind`, another) on a screen of its own."""
        desk = Desktop(width, height, kind or self.kind)
        try:
            yield desk
        finally:
            desk.close()

    def editor(self, desk, maze=SAMPLE, **kw):
        """The editor on `desk`, on the sample maze unless told otherwise
        (None: the folder's Morva.bin as it is)."""
        maze = self.sample if maze is SAMPLE else maze
        if not self.wine:
            return Editor(desk, self.program, maze, **kw)
        # As Explorer starts it, by a helper that tells its exit status.
        (wine, *args), status = win_launch(desk, f'"{windows_path(self.program)}"')
        return Editor(desk, wine, maze, args=args, status=status, **kw)

    def make_edit(self, editor):
        """Clicks the edit cell and waits until the square shows it."""
        editor.click_cell(*EDIT_CELL)
        wait_square_shown(editor, EDIT_CELL, COLOURS[1], "the clicked cell to turn blue", 5)


def wait_square_shown(editor, cell, colour, what, timeout):
    """Waits until the screen shows the square `cell` in `colour`. Where the
    desktop's compositor may leave a paint off the screen (late_paints),
    once the editor's window itself holds the colour, the cursor moved away
    and back paints the square again: what the editor drew is judged, and
    the screen must then show it."""
    shown = lambda: editor.cell_colour(*cell) == colour
    if editor.desk.kind.late_paints:
        try:
            return wait_until(what, shown, min(timeout, 5))
        except Failure:
            wait_until(f"{what}, in the editor's window",
                       lambda: editor.drawn_colour(*cell) == colour, timeout)
            editor.desk.press("Left")
            editor.desk.press("Right")
    wait_until(what, shown, timeout)


def inside_screen(desk, rect, what):
    x, y, w, h = rect
    check(x >= 0 and y >= 0 and x + w <= desk.width and y + h <= desk.height,
          f"{what} at {rect} is not wholly on the {desk.width}x{desk.height} screen")


def overlap(a, b):
    ax, ay, aw, ah = a
    bx, by, bw, bh = b
    return ax < bx + bw and bx < ax + aw and ay < by + bh and by < ay + ah


# Keys in the message boxes. The unsaved-changes question: Save is its
# default button, Discard and Cancel follow in the focus chain. The
# changed-on-disk question: Cancel is the default, Overwrite before it.
ANSWERS = {"save": [("Return",)], "discard": [("Tab",), ("space",)], "cancel": [("Escape",)],
           "overwrite": [("Shift_L", "Tab"), ("space",)], "ok": [("Return",)]}


def answer(desk, editor, choice, box=None):
    box = box or editor.dialog()
    # Keys go to the X focus; a loaded machine may give it to the box late.
    wait_until("the message box to take the keyboard", lambda: desk.focus() == box.id, 10)
    for chord in ANSWERS[choice]:
        desk.press(*chord)
    wait_until("the question to close", lambda: box.id not in {w.id for w in desk.clients()}, 10)


def changed_by_another_program(editor, keep_time=False):
    """Another program's maze of the same length; with `keep_time`, the file's
    modification time put back as it was."""
    theirs = bytes([6]) * CELL_COUNT
    before = os.stat(editor.path)
    with open(editor.path, "wb") as f:
        f.write(theirs)
    if keep_time:
        os.utime(editor.path, ns=(before.st_atime_ns, before.st_mtime_ns))
    else:
        later = before.st_mtime + 5
        os.utime(editor.path, (later, later))
    return theirs


def in_title_bar(desk, window, x_fraction=0.5):
    """A point in `window`'s title bar, `x_fraction` of the way along it."""
    fx, fy, fw, _ = desk.frame(window)
    top = desk.root_geometry(window)[1] - fy
    return fx + int(fw * x_fraction), fy + top // 2
