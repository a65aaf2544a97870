"""What a screen reader meets, read over a private accessibility bus
(at-spi): the cursor square as its tooltip names it, heard on each move and
each change, and again whenever the grid gets the keyboard back; the grid a
table with rows and columns to walk; the legend a window of its controls."""

import ctypes
import json
import os
import select
import subprocess
import time

from close_cases import delete_window
from common import OPENBOX, SAMPLE, Case, check
from xdesk import COLUMNS, ROWS, Failure, wait_until

# The focus and the names as they change, one line each. Registered before
# the editor starts: one that registers while the editor's bridge is
# starting can be missed by it for good.
LISTENER = r"""
import pyatspi

def focused(event):
    if not event.detail1 or not event.source:
        return
    role = event.source.getRoleName()
    if role == "table cell":
        print("focus", event.source.name, flush=True)
    else:
        print("focus-other", role, flush=True)

def renamed(event):
    if event.source and event.source.getRoleName() == "table cell":
        print("name", event.source.name, flush=True)

pyatspi.Registry.registerEventListener(focused, "object:state-changed:focused")
pyatspi.Registry.registerEventListener(renamed, "object:property-change:accessible-name")
print("ready", flush=True)
pyatspi.Registry.start()
"""

# A reader's walk of the editor's accessible objects, from `apps`: the
# editor's application (none yet while its bridge is starting).
WALK = r"""
import json, sys
import pyatspi

def walk(node, depth=0):
    yield node
    if depth < 5:
        for child in node:
            if child is not None:
                yield from walk(child, depth + 1)

apps = [a for a in pyatspi.Registry.getDesktop(0) if a is not None and a.name == "morvapaint"]
"""

# What a reader finds walking the editor's windows: the table's size, a cell
# by row and column and the place it says it has (Qt 6.4's bridge offers no
# table-cell interface of its own: the table answers for its cells), the
# cell at a point of the screen, and the legend's role and children. argv:
# the point's x and y.
QUERY = WALK + r"""
app = apps[0]
found = {}
for node in walk(app):
    role = node.getRoleName()
    if role == "table" and "table" not in found:
        found["table"] = node
    if node.name == "Form1":
        found["legend"] = node
table = found["table"].queryTable()
last = table.getAccessibleAt(table.nRows - 1, table.nColumns - 1)
last_index = table.getIndexAt(table.nRows - 1, table.nColumns - 1)
x, y = int(sys.argv[1]), int(sys.argv[2])
at_point = found["table"].queryComponent().getAccessibleAtPoint(x, y, pyatspi.DESKTOP_COORDS)
legend = found["legend"]
print(json.dumps({
    "rows": table.nRows, "columns": table.nColumns,
    "last": last.name,
    "last_position": [table.getRowAtIndex(last_index), table.getColumnAtIndex(last_index)],
    "at_point": at_point.name if at_point else None,
    "legend_role": legend.getRoleName(),
    "legend_children": sorted([c.getRoleName(), c.name] for c in legend),
}))
"""

# The texts a reader finds in the editor's message boxes, one list each.
BOX_TEXTS = WALK + r"""
print(json.dumps([[n.name for n in walk(box) if n.getRoleName() == "label"]
                  for app in apps for box in app
                  if box is not None and box.getRoleName() in ("alert", "dialog")]))
"""


class Reader:
    """A session bus, the accessibility bus and a listener of the desktop's
    own, and the editor started on them."""

    def __init__(self, t, desk, maze=SAMPLE):
        self.desk = desk
        address = desk.session_bus()
        self.env = {"DBUS_SESSION_BUS_ADDRESS": address, "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1"}
        desk.start(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"],
                   env=dict(desk.env, **self.env), stderr=subprocess.DEVNULL)
        self.listener = desk.start(["/usr/bin/python3", "-c", LISTENER],
                                   env=dict(desk.env, **self.env), stdout=subprocess.PIPE,
                                   stderr=subprocess.DEVNULL)
        self.heard = []
        self._unread = b""
        check(self.hear("ready", 0), f"the listener never got ready, only {self.heard}")
        self.editor = t.editor(desk, maze, env=self.env)
        if maze is not SAMPLE:
            return  # a notice holds the keyboard
        wait_until("the grid to take the keyboard", lambda: desk.focus() == self.editor.grid.id,
                   10)
        # A key the editor takes before its bridge is up is told to nobody:
        # the first move is tried again, after a step back, until it is heard.
        first = "focus Column 1, row 0, cell 1: Murs exterieurs."
        deadline = time.monotonic() + 30
        while True:
            since = len(self.heard)
            desk.press("Right")
            if self.hear(first, since, 1):
                break
            check(time.monotonic() < deadline,
                  f"the screen reader never heard {first!r}, only {self.heard}")
            desk.press("Left")

    def hear(self, line, since, seconds=30):
        """Whether `line` is heard after the first `since` lines, within
        `seconds`. The listener's output is read as it comes, unbuffered: a
        line read into a buffer along with the one before it would not wake
        select()."""
        deadline = time.monotonic() + seconds
        while line not in self.heard[since:]:
            left = max(0, deadline - time.monotonic())
            if not select.select([self.listener.stdout], [], [], left)[0]:
                return False
            said = os.read(self.listener.stdout.fileno(), 65536)
            check(said, f"the listener ended after {self.heard}")
            *lines, self._unread = (self._unread + said).split(b"\n")
            self.heard += [heard.decode() for heard in lines]
        return True

    def press_and_hear(self, line, *keys):
        since = len(self.heard)
        self.desk.press(*keys)
        check(self.hear(line, since), f"the screen reader never heard {line!r} after {keys}, "
              f"only {self.heard[since:]}")
        return since

    def last_focus_before(self, line, since):
        """The last focus heard after line `since` and before `line`."""
        end = self.heard.index(line, since)
        return next((h for h in reversed(self.heard[since:end]) if h.startswith("focus")), None)

    def query(self, *argv, script=QUERY):
        found = subprocess.run(["/usr/bin/python3", "-c", script, *map(str, argv)],
                               env=dict(self.desk.env, **self.env), capture_output=True,
                               text=True, timeout=60)
        check(found.returncode == 0, f"the reader's walk failed: {found.stderr.strip()}")
        return json.loads(found.stdout)


def with_reader(body, maze=lambda t: SAMPLE):
    """Runs `body(reader)` on openbox, the editor on `maze(t)`; the buses and
    what they started must end with the desktop, on their own."""
    def run(t):
        # The bus launcher starts a bus and the registry of its own; once it
        # is ended they are this process's to wait for, not the system's.
        ctypes.CDLL(None).prctl(36, 1)  # PR_SET_CHILD_SUBREAPER
        with t.x_desktop() as desk:
            body(Reader(t, desk, maze(t)))
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:
            try:
                if os.waitpid(-1, os.WNOHANG) == (0, 0):
                    time.sleep(0.05)
            except ChildProcessError:
                return
        raise Failure("the accessibility bus left processes running")
    return run


def moves_and_changes(reader):
    """Each move of the cursor focuses a cell of the grid's table, named as
    its tooltip names it, and a key that changes the cell renames it."""
    # Lines late from the first move name only the first row's two cells.
    reader.press_and_hear("focus Column 1, row 1, cell 33: empty", "Down")
    reader.press_and_hear("name Column 1, row 1, cell 33: Murs interieurs.", "space")


def focus_comes_back(reader):
    """When the grid gets the keyboard back, from the legend or from the
    close question, the last focus a reader hears is the cursor square's,
    not the table's."""
    cursor = "focus Column 1, row 0, cell 1: Murs exterieurs."
    then = "focus Column 2, row 0, cell 2: Murs exterieurs."
    desk, editor = reader.desk, reader.editor
    since = len(reader.heard)
    desk.press("Tab")
    wait_until("Tab to take the keyboard to the legend",
               lambda: desk.focus() == editor.legend.id, 10)
    reader.press_and_hear(cursor, "Tab")
    reader.press_and_hear(then, "Right")
    last = reader.last_focus_before(then, since)
    check(last == cursor, f"after Tab back to the grid the reader last heard {last!r}")
    # An edit, so that the close asks; Escape answers Cancel.
    reader.press_and_hear("name Column 2, row 0, cell 2: empty", "space")
    delete_window(desk, editor)
    box = editor.dialog()
    wait_until("the question to take the keyboard", lambda: desk.focus() == box.id, 10)
    since = len(reader.heard)
    desk.press("Escape")
    back = "focus Column 2, row 0, cell 2: empty"
    wait_until("the grid to take the keyboard back", lambda: desk.focus() == editor.grid.id, 10)
    after = "focus Column 3, row 0, cell 3: Murs exterieurs."
    reader.press_and_hear(after, "Right")
    last = reader.last_focus_before(after, since)
    check(last == back, f"after Cancel on the close question the reader last heard {last!r}")


def walks_the_table(reader):
    """The grid is a table of 44 rows and 32 columns: its last cell found by
    row and column knows its place, the cell at a square's centre on the
    screen is that square's, and the legend is a window holding its button
    and captions."""
    column, row = 5, 7
    x, y = reader.editor.cell_point(column, row)
    found = reader.query(x, y)
    check((found["rows"], found["columns"]) == (ROWS, COLUMNS),
          f"the table has {found['rows']} rows and {found['columns']} columns")
    last = COLUMNS * ROWS - 1
    check(found["last"].startswith(f"Column {COLUMNS - 1}, row {ROWS - 1}, cell {last}:"),
          f"the cell at the last row and column is {found['last']!r}")
    check(found["last_position"] == [ROWS - 1, COLUMNS - 1],
          f"the last cell says it is at row and column {found['last_position']}")
    index = column + COLUMNS * row
    check((found["at_point"] or "").startswith(f"Column {column}, row {row}, cell {index}:"),
          f"the cell at the centre of square ({column}, {row}) on the screen is "
          f"{found['at_point']!r}")
    check(found["legend_role"] in ("frame", "window"),
          f"the legend's role is {found['legend_role']!r}")
    children = found["legend_children"]
    check(["push button", "Mise à jour fichier."] in children and
          sum(1 for role, _ in children if role == "label") == 5,
          f"the legend holds {children}")


# The start notice of a maze longer than the grid, as a reader hears it:
# (bytes past the maze, what it says of them).
KEPT_TAILS = [(1, "The other byte is kept unchanged when you save."),
              (92, "The other 92 bytes are kept unchanged when you save.")]


def notice_says(said):
    """The notice of the bytes kept past the maze counts them in words a
    reader can say: one byte, or so many bytes."""
    def body(reader):
        reader.editor.dialog()
        texts = wait_until("the notice's text", lambda: [
            " ".join(box) for box in reader.query(script=BOX_TEXTS) if box], 15)
        check(any(text.endswith(said) for text in texts), f"the notice says {texts}")
    return body


CASES = [Case("reader_moves_and_changes", with_reader(moves_and_changes), OPENBOX),
         Case("reader_focus_comes_back", with_reader(focus_comes_back), OPENBOX),
         Case("reader_walks_the_table", with_reader(walks_the_table), OPENBOX)]
CASES += [Case(f"reader_notice_kept_{extra}", with_reader(
              notice_says(said), lambda t, extra=extra: t.sample + bytes(extra)), OPENBOX)
          for extra, said in KEPT_TAILS]
