"""morvapaint on one file system of the list, on an X server of the test's
own without a window manager: each case of the table that applies to it, in
a folder of its own. A case starts the real editor on a maze there, edits
the first cell from the keyboard (Space, through XTest), then saves with
Ctrl+S or ends the editor with SIGTERM, and checks the bytes, what the file
is (owner, group, mode, access list, extended attributes, names) both as the
file system shows it and where it really is (a view's origin), that nothing
else is left beside it, and who may read what was written. Why a save
failed is read from the editor's line on standard error beside its message
box.

usage: morvapaint_on.py FILE_SYSTEM MORVAPAINT"""

import os
import signal
import subprocess
import sys
import tempfile
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "support"))
import filesystems  # noqa: E402
from xserver import Failure, XServer, focused_window, press_keys, wait_until  # noqa: E402

try:
    from Xlib import X, XK, error as xerror, protocol
    from Xlib.ext import xtest
except ImportError:  # said as the test's skip reason
    X = None

PROGRAM = None
GRID_TITLE = "Morvane creator."
LEGEND_TITLE = "Form1"
# Cell 0 is black (code 0), and a Space makes it blue (code 1).
MAZE = bytes([0] + [i % 7 for i in range(1, 1408)]) + b"past the grid" * 8
EDITED = bytes([1]) + MAZE[1:]
BLACK, BLUE = (0, 0, 0), (0, 0, 255)


class Screen:
    """The X server, and what the test does on it through XTest."""

    def __init__(self):
        self.server = XServer(1024, 768)
        self.d, self.root = self.server.display, self.server.root
        # Answers to pings come to the root window.
        self.root.change_attributes(event_mask=X.StructureNotifyMask)
        self.runtime = tempfile.mkdtemp(prefix="morva-runtime-")
        self.pings = 0

    def close(self):
        self.server.close()
        os.rmdir(self.runtime)

    def atom(self, name):
        return self.d.intern_atom(name)

    def windows_of(self, pid):
        """The editor's windows on screen, by title."""
        found = {}
        for w in self.root.query_tree().children:
            try:
                if w.get_attributes().map_state != X.IsViewable:
                    continue
                owner = w.get_full_property(self.atom("_NET_WM_PID"), X.AnyPropertyType)
                if owner and owner.value[0] == pid:
                    name = w.get_full_property(self.atom("_NET_WM_NAME"), self.atom("UTF8_STRING"))
                    found.setdefault(name.value.decode() if name else "", []).append(w)
            except xerror.XError:
                continue  # gone meanwhile
        return found

    def sync(self, window, alive):
        """Once the program that owns `window` has handled every event sent
        before, a save's key among them, and so is done with its files. Two
        pings in turn: Qt answers a ping as it reads it, and acts on what it
        read with it only after that batch, before it reads the second."""
        ping = self.atom("_NET_WM_PING")
        for _ in range(2):
            self.pings += 1
            stamp = self.pings
            window.send_event(protocol.event.ClientMessage(
                window=window, client_type=self.atom("WM_PROTOCOLS"),
                data=(32, [ping, stamp, window.id, 0, 0])))
            self.d.sync()

            def answered():
                while self.d.pending_events():
                    e = self.d.next_event()
                    if e.type == X.ClientMessage and list(e.data[1][:2]) == [ping, stamp]:
                        return "answered"
                return False if alive() else "ended"
            if wait_until("an answer to a ping", answered, timeout=30) == "ended":
                return

    def focus_on(self, window):
        def taken():
            self.d.set_input_focus(window, X.RevertToParent, X.CurrentTime)
            self.d.sync()
            return focused_window(self.d) == window.id
        wait_until("the keyboard focus", taken, timeout=30)

    def press(self, *keys):
        press_keys(self.d, *keys)

    def pixel(self, x, y):
        data = self.root.get_image(x, y, 1, 1, X.ZPixmap, 0xFFFFFFFF).data
        return (data[2], data[1], data[0])


class Editor:
    """morvapaint started in `cwd` on `maze`, its windows on the screen."""

    def __init__(self, screen, cwd, maze, file_size_limit=None):
        self.screen = screen
        self.err = tempfile.TemporaryFile(mode="w+")
        self.told = 0
        env = dict(screen.server.env, XDG_RUNTIME_DIR=screen.runtime)
        env.pop("QT_QPA_PLATFORM", None)
        # Only before the editor starts: fusefat mixes up two programs that
        # have one file open at once.
        long_maze = (Path(cwd) / maze).stat().st_size > 1408
        argv = [PROGRAM, maze]
        if file_size_limit is not None:
            argv = ["prlimit", f"--fsize={file_size_limit}", "--"] + argv
        self.process = screen.server.start(argv, env=env, cwd=cwd, stdout=subprocess.DEVNULL,
                                           stderr=self.err)
        windows = wait_until("the editor's windows", lambda: self._both(), timeout=60)
        # The grid is the tallest; a notice may be on screen already.
        self.grid = max(windows[GRID_TITLE], key=lambda w: w.get_geometry().height)
        geometry = self.grid.get_geometry()
        side = geometry.width // 32
        self.cell0 = (geometry.x + side // 2, geometry.y + side // 2)
        # A maze longer than the grid is told of at the start.
        if long_maze:
            self.answer(wait_until("the notice of what lies past the grid", self.box, timeout=30))

    def box(self):
        """A message box of the editor's on screen, or None."""
        boxes = self.screen.windows_of(self.process.pid).get(GRID_TITLE, [])
        return next((b for b in boxes if b.id != self.grid.id), None)

    def answer(self, box):
        """Closes the box, as Enter does."""
        self.screen.focus_on(box)
        self.screen.press("Return")
        wait_until("the message box to close", lambda: all(
            b.id != box.id for b in self.screen.windows_of(self.process.pid).get(GRID_TITLE, [])),
            timeout=30)

    def _both(self):
        if self.process.poll() is not None:
            raise Failure(f"morvapaint ended with {self.process.returncode}: {self.said()}")
        windows = self.screen.windows_of(self.process.pid)
        return windows if GRID_TITLE in windows and LEGEND_TITLE in windows else None

    def said(self):
        """What the editor wrote on standard error since this was last asked."""
        self.err.seek(0)
        text = self.err.read()
        new, self.told = text[self.told:], len(text)
        return new.strip()

    def shows(self, colour):
        wait_until(f"the first cell in {colour}",
                   lambda: self.screen.pixel(*self.cell0) == colour, timeout=30)

    def edit(self):
        """The first cell from black to blue, by the keyboard."""
        self.shows(BLACK)
        self.screen.focus_on(self.grid)
        self.screen.press("space")
        self.shows(BLUE)

    def save(self, path, saved):
        """Ctrl+S; None once `path` holds `saved`, or why the save failed:
        the line on standard error beside the message box the editor shows,
        which is then closed."""
        self.said()
        self.screen.focus_on(self.grid)
        self.screen.press("Control_L", "s")
        # The file is read only once the editor is done with it.
        self.screen.sync(self.grid, self.running)
        box = self.box()
        if box is None:
            now = _read(path)
            return None if now == saved else f"no message, and the file holds {shown(now)}"
        self.answer(box)
        return self.said()

    def running(self):
        return self.process.poll() is None

    def terminate(self):
        """SIGTERM, as a logout sends it: the exit status and what it said."""
        self.process.send_signal(signal.SIGTERM)
        status = self.process.wait(30)
        self.screen.server.processes.remove(self.process)
        return status, self.said()


def _read(path):
    try:
        return path.read_bytes()
    except OSError:
        return None


def check(problems, what, got, wanted):
    if got != wanted:
        problems.append(f"{what}: {shown(got)}, not {shown(wanted)}")


def shown(value):
    """A maze's bytes by what tells them apart; anything else as it is."""
    if isinstance(value, tuple):
        return "(" + ", ".join(shown(v) for v in value) + ")"
    if value == MAZE:
        return "the maze as it was"
    if value == EDITED:
        return "the edited maze"
    if isinstance(value, bytes) and len(value) > 40:
        diff = next((i for i, (a, b) in enumerate(zip(value, MAZE)) if a != b), None)
        return f"{len(value)} bytes, other than the maze's from offset {diff}"
    return repr(value)


def acl(path):
    p = subprocess.run(["getfacl", "--omit-header", "--absolute-names", str(path)],
                       capture_output=True, text=True)
    return p.stdout if p.returncode == 0 else "(none)"


def identity(path):
    """What a save must leave as it was."""
    st = path.stat()
    try:
        names = sorted(os.listxattr(path))
        attributes = {n: os.getxattr(path, n) for n in names}
    except OSError as e:
        attributes = f"({e.strerror})"
    return {"owner": st.st_uid, "group": st.st_gid, "mode": oct(st.st_mode),
            "names": st.st_nlink, "access list": acl(path), "attributes": attributes}


def same_identity(problems, what, before, after):
    for key in before:
        if before[key] != after[key]:
            problems.append(f"{what}'s {key}: {after[key]!r}, not {before[key]!r}")


def readable_by(user, path):
    return subprocess.run(["setpriv", f"--reuid={user}", f"--regid={user}", "--clear-groups",
                           "cat", str(path)], capture_output=True).returncode == 0


Case, needs = filesystems.Case, filesystems.needs


class Folder:
    """A case's folder: `d` as the file system shows it, `real` where its
    files really are (a view's origin, or `d`)."""

    def __init__(self, fs, d, o):
        self.fs, self.d, self.real = fs, d, o or d

    def maze(self, name="Morva.bin", mode=0o640, shut_out=None, attribute=True):
        """A maze of MAZE's bytes; on file systems that keep them, `mode`,
        an access list entry that shuts `shut_out` out, and an attribute."""
        (self.d / name).write_bytes(MAZE)
        real = self.real / name
        if self.fs.modes:
            os.chmod(real, mode)
        if shut_out and self.fs.access_lists:
            filesystems.run(["setfacl", "-m", f"u:{shut_out}:---", str(real)])
        if attribute and self.fs.attributes:
            os.setxattr(real, "user.comment", b"level 1")
        return self.d / name

    def left(self):
        return sorted(os.listdir(self.d))


def saves_and_keeps_the_file(fs, d, o, listed=False):
    """Ctrl+S writes the edit, keeps what lies past the grid and everything
    the file is, there and at its origin, and leaves nothing beside it; a
    SIGTERM after it has nothing to keep. The maze is 0640, and `listed` it
    has an access list and an attribute too."""
    p, f = [], Folder(fs, d, o)
    maze = f.maze(shut_out=fs.eve if listed else None, attribute=listed)
    shown, real = identity(maze), identity(f.real / maze.name)
    editor = Editor(fs.screen, f.d, maze.name)
    editor.edit()
    check(p, "the save", editor.save(maze, EDITED), None)
    check(p, "the end", editor.terminate(), (128 + signal.SIGTERM, ""))
    check(p, "bytes", _read(maze), EDITED)
    same_identity(p, "the maze", shown, identity(maze))
    same_identity(p, "the real maze", real, identity(f.real / maze.name))
    check(p, "folder", f.left(), ["Morva.bin"])
    if fs.remount:
        fs.remount()
        check(p, "bytes after a remount", _read(maze), EDITED)
    return p


def saves_a_maze_of_two_names(fs, d, o):
    p, f = [], Folder(fs, d, o)
    maze = f.maze()
    os.link(maze, f.d / "level1.bin")
    before = identity(f.real / maze.name)
    editor = Editor(fs.screen, f.d, maze.name)
    editor.edit()
    check(p, "the save", editor.save(maze, EDITED), None)
    editor.terminate()
    check(p, "both names' bytes", (_read(maze), _read(f.d / "level1.bin")), (EDITED, EDITED))
    same_identity(p, "the real maze", before, identity(f.real / maze.name))
    check(p, "folder", f.left(), ["Morva.bin", "level1.bin"])
    return p


def keeps_unsaved_edits_from(shut_out_by):
    """SIGTERM writes the edits beside the maze, where no one the maze shuts
    out may read them: eve, shut out by the maze's mode or by its access
    list, and let in by the folder's default access list."""
    def case(fs, d, o):
        p, f = [], Folder(fs, d, o)
        maze = f.maze(mode=0o644 if shut_out_by == "access list" else 0o640,
                      shut_out=fs.eve if shut_out_by == "access list" else None)
        if shut_out_by == "the folder's default":
            filesystems.run(["setfacl", "-d", "-m", f"u:{fs.eve}:r", str(f.real)])
        editor = Editor(fs.screen, f.d, maze.name)
        editor.edit()
        check(p, "the end", editor.terminate(), (128 + signal.SIGTERM,
                                                 "morvapaint: unsaved changes written to "
                                                 "'Morva.bin.save'"))
        check(p, "the copy's bytes", _read(f.d / "Morva.bin.save"), EDITED)
        check(p, "the maze's bytes", _read(maze), MAZE)
        check(p, "eve reads the maze", readable_by(fs.eve, f.real / maze.name), False)
        check(p, "eve reads the copy", readable_by(fs.eve, f.real / "Morva.bin.save"), False)
        check(p, "folder", f.left(), ["Morva.bin", "Morva.bin.save"])
        return p
    return case


def file_size_limit(fs, d, o):
    """Past `ulimit -f` a save fails with a message, the edits stay and no
    temporary file is left; SIGTERM then leaves no half-written copy."""
    p, f = [], Folder(fs, d, o)
    maze = f.maze()
    editor = Editor(fs.screen, f.d, maze.name, file_size_limit=1000)
    editor.edit()
    message = editor.save(maze, EDITED) or ""
    if "File too large" not in message or "may be damaged" in message:
        p.append(f"message: {message!r}")
    check(p, "the end", editor.terminate(),
          (128 + signal.SIGTERM, "morvapaint: unsaved changes lost: cannot write "
                                 "'Morva.bin.save': File too large"))
    check(p, "bytes", _read(maze), MAZE)
    check(p, "folder", f.left(), ["Morva.bin"])
    return p


def full_disk(fs, d, o):
    """With no room left (or the quota reached) a save either happens or
    says why it did not; it never says the file may be damaged while the
    file reads back whole. A second name makes it write in place."""
    p, f = [], Folder(fs, d, o)
    maze = f.maze()
    if fs.hard_links:
        os.link(maze, f.d / "level1.bin")
    editor = Editor(fs.screen, f.d, maze.name)
    editor.edit()
    filler = f.d.parent / f"filler-{f.d.name}"
    filesystems.fill(filler)
    try:
        message = editor.save(maze, EDITED)
    finally:
        filler.unlink()
    now = _read(maze)
    if message is None:
        check(p, "bytes", now, EDITED)
    else:
        check(p, "bytes", now in (MAZE, EDITED), True)
        if now == MAZE and "may be damaged" in message:
            p.append(f"said {message!r} of a whole file")
        print(f"     told: {message}")
    editor.terminate()
    check(p, "folder", [n for n in f.left() if n != "Morva.bin.save"],
          ["Morva.bin", "level1.bin"] if fs.hard_links else ["Morva.bin"])
    return p


def long_name(fs, d, o):
    """A maze name too long to take ".save" keeps its edits under the name
    cut to fit."""
    p, f = [], Folder(fs, d, o)
    name = "m" * 250 + ".bin"
    maze = f.maze(name)
    editor = Editor(fs.screen, f.d, name)
    editor.edit()
    copy = "m" * 250 + ".save"
    check(p, "the end", editor.terminate(),
          (128 + signal.SIGTERM, f"morvapaint: unsaved changes written to '{copy}'"))
    check(p, "the copy's bytes", _read(f.d / copy), EDITED)
    check(p, "the maze's bytes", _read(maze), MAZE)
    return p


def name_with_a_byte_order_mark(fs, d, o):
    """A name that starts with a byte-order mark is opened and saved as it
    is, not as the name without it."""
    p, f = [], Folder(fs, d, o)
    (f.d / "Morva.bin").write_bytes(bytes([6]) * 1408)
    maze = f.maze("\ufeffMorva.bin")
    editor = Editor(fs.screen, f.d, maze.name)
    editor.edit()
    check(p, "the save", editor.save(maze, EDITED), None)
    editor.terminate()
    check(p, "the other maze", _read(f.d / "Morva.bin"), bytes([6]) * 1408)
    return p


CASES = [
    Case("Ctrl+S saves and keeps the file what it was", saves_and_keeps_the_file),
    Case("Ctrl+S saves and keeps the file's access list and attributes",
         lambda fs, d, o: saves_and_keeps_the_file(fs, d, o, listed=True),
         lambda fs: None if fs.access_lists or fs.attributes else "no access lists or attributes"),
    Case("Ctrl+S saves a maze of two names", saves_a_maze_of_two_names, needs("hard_links")),
    Case("SIGTERM keeps the edits from one the maze's mode shuts out",
         keeps_unsaved_edits_from("mode"), needs("modes")),
    Case("SIGTERM keeps the edits from one the maze's access list shuts out",
         keeps_unsaved_edits_from("access list"), needs("modes", "access_lists")),
    Case("SIGTERM keeps the edits from one the folder's default access list lets in",
         keeps_unsaved_edits_from("the folder's default"), needs("modes", "access_lists")),
    Case("a file size limit", file_size_limit),
    Case("a full disk", full_disk, needs("sized")),
    Case("a name too long to take .save", long_name, needs("long_names")),
    Case("a name that starts with a byte-order mark", name_with_a_byte_order_mark,
         needs("marked_names")),
]


def cases_on(mounted):
    if X is None:
        raise filesystems.Skip("python3-xlib is not installed")
    filesystems.need("Xvfb", "prlimit", "setpriv", "getfacl", "setfacl")
    fs = filesystems.Probed(mounted)
    fs.eve = filesystems.make_user(mounted.undo)
    fs.screen = Screen()
    try:
        return filesystems.run_table(fs, CASES)
    finally:
        fs.screen.close()


if __name__ == "__main__":
    PROGRAM = os.path.realpath(sys.argv[2])
    sys.exit(filesystems.main_for(sys.argv[1], cases_on))
