"""The maze file as the user meets it: saved by the button and Ctrl+S, never
written over another program's change without asking, never opened when it
is no regular file, saved with its owner, group, access list and second
names, and the unsaved changes kept beside it when the editor is made to
end."""

import errno
import grp
import os
import pwd
import shutil
import signal
import subprocess

from common import (NO_WM, OPENBOX, Case, answer, changed_by_another_program, check,
                    read_file)
from xdesk import (COMMAND1, GRID_TITLE, Desktop, Editor, Failure, wait_until, win_launch,
                   windows_status, wine_box_text)

# Where the legend's client area is in the legend's X window under Wine,
# which draws a tool window's frame itself: an even border, and its caption
# above the client area.
LEGEND_CLIENT_SIZE = (188, 235)


def legend_control(t, editor, rect):
    """A legend control's place on the screen."""
    x, y, w, h = editor.legend_rect(*rect)
    if t.wine:
        _, _, outer_w, outer_h = editor.desk.root_geometry(editor.legend)
        border = (outer_w - LEGEND_CLIENT_SIZE[0]) // 2
        x, y = x + border, y + outer_h - LEGEND_CLIENT_SIZE[1] - border
    return x, y, w, h


def save_by(how):
    def run(t):
        with t.x_desktop() as desk:
            editor = t.editor(desk)
            t.make_edit(editor)
            if how == "button":
                x, y, w, h = legend_control(t, editor, COMMAND1)
                desk.click(x + w // 2, y + h // 2)
            else:
                desk.press("Control_L", "s")
            wait_until(f"the {how} to save the edit", lambda: editor.maze() == t.edited, 15)
    return run


def changed_on_disk(keep_time):
    """Another program's change since the editor read the maze: the save asks
    first, Cancel keeps both versions, Overwrite writes the edit. With
    `keep_time`, the change keeps the file's length and modification time."""
    def run(t):
        with t.x_desktop() as desk:
            editor = t.editor(desk)
            t.make_edit(editor)
            theirs = changed_by_another_program(editor, keep_time)
            desk.press("Control_L", "s")
            try:
                editor.dialog(15)
            except Failure:
                raise Failure("a save over a maze changed by another program asked nothing"
                              + (" and overwrote it" if editor.maze() != theirs else ""))
            check(editor.maze() == theirs, "the other program's maze was written before the answer")
            answer(desk, editor, "cancel")
            editor.sync()
            check(editor.running() and editor.maze() == theirs, "Cancel did not keep both versions")
            desk.press("Control_L", "s")
            editor.dialog(15)
            answer(desk, editor, "overwrite")
            wait_until("Overwrite to write the edit", lambda: editor.maze() == t.edited, 15)
    return run


def fifo_refused(t):
    with t.x_desktop() as desk:
        path = os.path.join(desk.work, "Morva.bin")
        os.mkfifo(path)
        editor = t.editor(desk, None, wait=False)
        box = wait_until("a message box or an exit",
                         lambda: (desk.clients() or [None])[0] if editor.running() else "exited", 10)
        check(box != "exited", f"exited with {editor.process.returncode} and no message box")
        try:
            os.close(os.open(path, os.O_WRONLY | os.O_NONBLOCK))
            raise Failure("the FIFO was opened for reading")
        except OSError as e:
            check(e.errno == errno.ENXIO, f"unexpected {e}")
        check("Morva.bin" in editor.error_text(), "standard error does not name Morva.bin")
        desk.press("Return")
        check(editor.wait_exit() == 1, "exit status is not 1")


def ended_by(number, edited, taken=(), ignore_hup=False):
    """Signal `number` sent by pid: with `edited` unsaved changes they go
    beside the maze, to the first free name past `taken`, and the exit status
    is 128 + the signal."""
    def run(t):
        with t.x_desktop() as desk:
            for name in taken:
                with open(os.path.join(desk.work, name), "wb") as f:
                    f.write(b"theirs")
            if ignore_hup:
                # As nohup starts it: an ignored hang-up stays ignored.
                editor = Editor(desk, "sh", t.sample,
                                args=("-c", "trap '' HUP; exec \"$0\"", t.program))
            else:
                editor = t.editor(desk)
            if edited:
                t.make_edit(editor)
            if ignore_hup:
                editor.process.send_signal(signal.SIGHUP)
            editor.process.send_signal(number)
            status = editor.wait_exit()
            check(status == 128 + number, f"exit status {status}, not {128 + number}")
            check(editor.maze() == t.sample, "the maze itself was written")
            copy = "Morva.bin.save" + (f".{len(taken)}" if taken else "")
            for name in taken:
                check(read_file(os.path.join(desk.work, name)) == b"theirs", f"{name} was written")
            said = editor.error_text()
            if edited:
                check(said == f"morvapaint: unsaved changes written to '{copy}'\n",
                      f"standard error was {said!r}")
                check(read_file(os.path.join(desk.work, copy)) == t.edited,
                      f"{copy} does not hold the edit")
            else:
                check(said == "", f"standard error was {said!r}")
                left = sorted(n for n in os.listdir(desk.work) if ".save" in n)
                check(left == sorted(taken), f"files written without unsaved changes: {left}")
    return run


def as_user(t, desk, user, groups):
    """A command prefix that runs the editor as `user`, from a copy of it
    the user may run, with a runtime folder of its own."""
    home = os.path.join(desk.work, "home-" + user)
    os.mkdir(home, 0o700)
    entry = pwd.getpwnam(user)
    os.chown(home, entry.pw_uid, entry.pw_gid)
    program = os.path.join(home, "morvapaint")
    shutil.copy(t.program, program)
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
    def run(t):
        if os.geteuid() != 0:
            raise Failure("needs root to make other users' files (skipped)")
        with t.x_desktop() as desk:
            os.chmod(desk.work, 0o711)
            folder = os.path.join(desk.work, "mazes")
            os.mkdir(folder)
            maze = os.path.join(folder, "Morva.bin")
            with open(maze, "wb") as f:
                f.write(t.sample)
            nobody, games = pwd.getpwnam("nobody"), grp.getgrnam("games").gr_gid
            command, env = [t.program], {}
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
                command, env = as_user(t, desk, "daemon", ["games"])
            else:
                os.chmod(folder, 0o1777)
                os.chown(maze, nobody.pw_uid, nobody.pw_gid)
                os.chmod(maze, 0o666)
                command, env = as_user(t, desk, "daemon", [])
            before = identity(maze)
            editor = Editor(desk, command[0], None, env=env, args=(*command[1:], "mazes/Morva.bin"))
            t.make_edit(editor)
            desk.press("Control_L", "s")
            wait_until("the save", lambda: read_file(maze) == t.edited, 15)
            check(identity(maze) == before, f"the maze was {before}, is {identity(maze)}")
            if how == "group":
                check(read_file(os.path.join(folder, "level1.bin")) == t.edited,
                      "the maze's second name keeps the old bytes")
            left = sorted(os.listdir(folder))
            check(left in (["Morva.bin"], ["Morva.bin", "level1.bin"]), f"files left: {left}")
    return run


def session_end(t):
    """Windows ends a session (a logoff, a shutdown) by asking each program's
    windows: unsaved edits go beside the maze, never over it."""
    with t.x_desktop() as desk:
        editor = t.editor(desk)
        t.make_edit(editor)
        subprocess.run(["wine", "wineboot", "--end-session"], env=desk.env,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=120)
        status = editor.wait_exit(30)
        check(status == 128 + signal.SIGTERM, f"exit status {status}")
        check(editor.maze() == t.sample, "the maze itself was written")
        check(read_file(os.path.join(desk.work, "Morva.bin.save")) == t.edited,
              "Morva.bin.save does not hold the edit")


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


def windows_launch(desk, how, line, folder):
    """The command that starts the editor as `how` says, and the file its
    exit status is written to (xdesk.win_launch)."""
    program = r"C:\TOOLS\morvapaint.exe"
    command = f'"{program}" {line}' if how == "dropped" else \
        rf"C:\windows\system32\cmd.exe /c {program} {line}"
    return win_launch(desk, "--in", folder, command)


def named_on_command_line(t):
    """Each form opens the maze it names; an edit saved goes to that file."""
    drive = os.path.join(os.environ["WINEPREFIX"], "drive_c")
    os.makedirs(os.path.join(drive, "TOOLS"), exist_ok=True)
    os.makedirs(os.path.join(drive, "WORK"), exist_ok=True)
    tool = os.path.join(drive, "TOOLS", "morvapaint.exe")
    if not os.path.lexists(tool):
        os.symlink(t.program, tool)
    mapped = os.path.join(os.environ["WINEPREFIX"], "dosdevices", "s:")
    os.symlink("../drive_c/GAME", mapped)
    desk = Desktop(wm=t.kind)
    failures = []
    try:
        for case, how, line, folder, place in ARGUMENT_CASES:
            maze = os.path.join(drive, *place.split("\\"))
            os.makedirs(os.path.dirname(maze), exist_ok=True)
            with open(maze, "wb") as f:
                f.write(t.sample)
            if line == "SHORT":
                line = subprocess.run(
                    ["wine", os.environ["MORVA_WIN_LAUNCH"], "--short", "C:\\" + place],
                    env=desk.env, capture_output=True, text=True, timeout=60).stdout.strip()
            try:
                (wine, *args), status = windows_launch(desk, how, line, folder)
                editor = Editor(desk, wine, None, args=args, status=status)
                editor.path = maze
                t.make_edit(editor)
                desk.press("Control_L", "s")
                wait_until("Ctrl+S to save the named maze", lambda: editor.maze() == t.edited, 15)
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
            command, told = windows_launch(desk, "dropped", line, r"C:\WORK")
            process = desk.start(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            try:
                box = desk.window("morvapaint", timeout=30)
                text = wine_box_text(desk.env, "morvapaint")
                check(text.startswith(first) and also in text, f"the box says {text!r}")
                wait_until("the box to take the keyboard", lambda: desk.focus() == box.id, 10)
                desk.press("Return")
                got = windows_status(told, process.wait(30))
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
                command, told = windows_launch(desk, "prompt", line, r"C:\WORK")
                got = windows_status(told, subprocess.run(
                    command, env=desk.env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                    stderr=subprocess.DEVNULL, timeout=60).returncode)
            except Failure as e:
                got = f"none: {e}"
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


CASES = [Case("file_save_button", save_by("button"), OPENBOX),
         Case("file_save_ctrl_s", save_by("Ctrl+S"), OPENBOX),
         Case("file_changed_on_disk", changed_on_disk(False), OPENBOX),
         Case("file_changed_keeping_size_and_time", changed_on_disk(True), OPENBOX),
         Case("file_fifo_refused", fifo_refused, OPENBOX),
         Case("file_signal_hup", ended_by(signal.SIGHUP, True), NO_WM),
         Case("file_signal_term", ended_by(signal.SIGTERM, True), NO_WM),
         Case("file_signal_int", ended_by(signal.SIGINT, True), NO_WM),
         Case("file_signal_term_names_taken", ended_by(signal.SIGTERM, True,
              taken=("Morva.bin.save", "Morva.bin.save.1")), NO_WM),
         Case("file_signal_term_unchanged", ended_by(signal.SIGTERM, False), NO_WM),
         Case("file_signal_hup_ignored", ended_by(signal.SIGTERM, True, ignore_hup=True), NO_WM),
         Case("file_identity_root", keeps_identity("root"), NO_WM),
         Case("file_identity_group", keeps_identity("group"), NO_WM),
         Case("file_identity_sticky", keeps_identity("sticky"), NO_WM),
         Case("file_session_end", session_end, OPENBOX, windows_only=True),
         Case("file_named_on_command_line", named_on_command_line, OPENBOX, windows_only=True)]
