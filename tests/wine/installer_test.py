#!/usr/bin/python3
"""The Windows installer under Wine, as a user meets it, in a Wine prefix of
its own (wine_scratch.py): a silent install over an older version that the test makes, the
files, registry entries and Start-menu entries it made, the editor and the
converter started through their "Open with" commands on files whose paths
have spaces, an install for everyone through the installer's pages, and
silent uninstalls that leave nothing of ours and everything of the user's.

usage: installer_test.py INSTALLER VERSION WIN_LAUNCH_EXE STAGE MAKENSIS SCRIPT LISTS_SCRIPT
                         DEFINE...
STAGE is the folder of the files the installer holds; MAKENSIS, SCRIPT,
LISTS_SCRIPT and the makensis DEFINEs make the older installer."""

import fnmatch
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

here = os.path.dirname(os.path.abspath(__file__))
sys.path[:0] = [os.path.join(here, "..", "desktop"), os.path.join(here, "..", "support")]
import wine_scratch  # noqa: E402
from xdesk import COLOURS, Desktop, Editor, Failure, wait_until, win_launch, wine_sync  # noqa: E402

wine_scratch.enter()
INSTALLER, VERSION, WIN_LAUNCH, STAGE, MAKENSIS, SCRIPT, LISTS_SCRIPT = sys.argv[1:8]
DEFINES = sys.argv[8:]
OLD_VERSION = "0.1.0"
# A file only the older version had: the upgrade must not leave it behind.
OLD_ONLY = "CHANGES.txt"
# A maze a user keeps in the program's folder, theirs to keep.
USERS_FILE = "my level.bin"

UNINSTALL_KEY = r"Software\Microsoft\Windows\CurrentVersion\Uninstall\MorvaTools"
# Another program's "Open with" entry for mazes, which stays through it all.
OTHER_PROGID = "Other.Editor"

SCRATCH = tempfile.mkdtemp(prefix="morva-installer-")
DRIVE = os.path.join(os.environ["WINEPREFIX"], "drive_c")
os.environ["MORVA_WIN_LAUNCH"] = WIN_LAUNCH


START = time.monotonic()


def passed(what):
    print(f"ok   {what} ({time.monotonic() - START:.0f} s)", flush=True)


def run_wine(*argv, timeout=120, env=None):
    """A Windows program's run to its end: (status, its output, its errors), without CR."""
    result = subprocess.run(["wine", *argv], env=env, stdin=subprocess.DEVNULL,
                            capture_output=True, timeout=timeout)
    return (result.returncode, *(text.decode("utf-8", "replace").replace("\r", "")
                                 for text in (result.stdout, result.stderr)))


def wine(*argv, timeout=120, env=None):
    """A Windows program's run to its end: (status, its output without CR)."""
    return run_wine(*argv, timeout=timeout, env=env)[:2]


def settle():
    """Once every process of the prefix has ended, and its server has saved
    the registry: an uninstaller goes on in a copy of itself after the one
    started ends."""
    check(wine_scratch.wait_for_server(os.environ), "the prefix's wineserver did not end")


def close_desktop(desk):
    """Waits for the prefix's Wine session to end, then ends the X server it
    was shown on. The first program of a session starts its services and its
    desktop with its own DISPLAY; a session that outlived its X server would
    run the later steps with a display that is gone, or that another test
    has taken since, and a Wine process whose X server goes away ends with
    status 1. Only what a failed step left running is killed: a killed
    server does not save what was written to the registry."""
    try:
        if not wine_scratch.wait_for_server(os.environ, 60):
            subprocess.run(["wineserver", "-k"], stderr=subprocess.DEVNULL)
            wine_scratch.wait_for_server(os.environ)
    finally:
        desk.close()


def unix(windows_path):
    """The file a C:\\ path names in the prefix."""
    assert windows_path[:3].upper() == "C:\\", windows_path
    return os.path.join(DRIVE, *windows_path[3:].split("\\"))


def check(condition, message):
    if not condition:
        raise Failure(message)


def values(key):
    """A registry key's values as {name: data}, or None when it is missing."""
    status, out = wine("reg", "query", key)
    if status != 0:
        return None
    found = {}
    for line in out.splitlines():
        m = re.match(r"^    (.*?)    (REG_[A-Z_]+)(?:    (.*))?$", line)
        if m:
            found[m.group(1)] = m.group(3) or ""
    return found


# Where Wine keeps its own state, which changes when an X display or a
# program first starts; nothing of ours goes there.
WINE_OWN = (r"[HKEY_LOCAL_MACHINE\System\CurrentControlSet", r"[HKEY_LOCAL_MACHINE\Hardware",
            r"[HKEY_CURRENT_USER\Software\Wine")


def registry():
    """Every key and value of the user's and the computer's registry, a line
    each, as regedit exports them, but Wine's own."""
    lines = set()
    for root in ("HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE"):
        status, _ = wine("regedit", "/E", r"C:\registry.reg", root)
        check(status == 0, f"regedit could not export {root}")
        with open(os.path.join(DRIVE, "registry.reg"), encoding="utf-16") as f:
            key = ""
            for line in f.read().splitlines():
                if line.startswith("["):
                    key = line
                    if not key.startswith(WINE_OWN):
                        lines.add(key)
                elif line and not line.startswith("#") and not key.startswith(WINE_OWN):
                    lines.add(key + " " + line)
        os.remove(os.path.join(DRIVE, "registry.reg"))
    return lines


def files():
    """Every file and folder of the prefix's drive but Windows' own."""
    found = set()
    for top, dirs, names in os.walk(DRIVE):
        dirs[:] = [d for d in dirs if os.path.join(top, d) != os.path.join(DRIVE, "windows")]
        for name in dirs + names:
            found.add(os.path.relpath(os.path.join(top, name), DRIVE))
    return found


def tree(folder):
    """{relative path: bytes} of every file under `folder`."""
    found = {}
    for top, _, names in os.walk(folder):
        for name in names:
            path = os.path.join(top, name)
            with open(path, "rb") as f:
                found[os.path.relpath(path, folder)] = f.read()
    return found


def folders():
    """The user's Local AppData, Documents and Start menu, as Windows names them."""
    _, out = wine("cmd", "/c", "echo %LOCALAPPDATA%&echo %USERPROFILE%&echo %APPDATA%"
                  "&echo %ProgramData%")
    local, profile, roaming, common = out.split()
    menu = r"\Microsoft\Windows\Start Menu\Programs\Morva tools"
    return local + r"\Programs\Morva tools", profile + r"\Documents", roaming + menu, common + menu


def older_installer():
    """An installer of an older version, with a file this one no longer has."""
    stage = os.path.join(SCRATCH, "old-stage")
    shutil.copytree(STAGE, stage)
    with open(os.path.join(stage, OLD_ONLY), "w") as f:
        f.write("0.1.0: the first version\n")
    lists = os.path.join(SCRATCH, "old-lists")
    subprocess.run(["cmake", f"-DSTAGE={stage}", f"-DOUT={lists}", "-P", LISTS_SCRIPT], check=True)
    installer = os.path.join(SCRATCH, "old-installer.exe")
    defines = [d for d in DEFINES if not d.startswith(("-DFILES=", "-DUNFILES="))]
    # Left uncompressed, which takes makensis a second instead of many.
    subprocess.run([MAKENSIS, "-V1", "-XSetCompress off", f"-DVERSION={OLD_VERSION}", f"-DOUTFILE={installer}",
                    f"-DFILES={lists}/install.nsh", f"-DUNFILES={lists}/uninstall.nsh", *defines,
                    SCRIPT], check=True, timeout=300)
    return installer


def install(installer, *options):
    status, _ = wine(installer, "/S", *options, timeout=300)
    check(status == 0, f"the silent install of {os.path.basename(installer)} ended {status}")


def uninstall(root):
    """The silent uninstall that the system's list of programs runs. NSIS
    runs its uninstaller from a copy in a folder of TEMP, which Windows
    deletes at the next restart; the folder stays, empty."""
    command = values(rf"{root}\{UNINSTALL_KEY}")["QuietUninstallString"]
    status, _, errors = run_wine(WIN_LAUNCH, command)
    settle()
    check(status == 0, f"[{command}] ended {status}: {errors.strip()[-300:]!r}")
    wine("wineboot", "--restart")
    settle()


def shortcut(path):
    status, out = wine(WIN_LAUNCH, "--shortcut", path)
    check(status == 0, f"cannot read the shortcut {path}")
    return out.split("\n")[:3]


def opened_by(root):
    """The file class that opens .bin and .txt files on a double-click."""
    return {extension: (values(rf"{root}\Software\Classes\{extension}") or {}).get("(Default)")
            for extension in (".bin", ".txt")}


def check_install(root, place, documents, menu, opened_before):
    """What an install for the user (HKCU) or for everyone (HKLM) made."""
    classes = rf"{root}\Software\Classes"
    entries = [
        (rf"{root}\{UNINSTALL_KEY}", "DisplayName", "Morva tools"),
        (rf"{root}\{UNINSTALL_KEY}", "DisplayVersion", VERSION),
        (rf"{root}\{UNINSTALL_KEY}", "InstallLocation", place),
        (rf"{root}\{UNINSTALL_KEY}", "QuietUninstallString", rf'"{place}\uninstall.exe" /S'),
        (rf"{classes}\Morva.Maze\shell\open\command", "(Default)", rf'"{place}\morvapaint.exe" "%1"'),
        (rf"{classes}\Morva.Dump\shell\open\command", "(Default)", rf'"{place}\tapewright.exe" "%1"'),
        (rf"{classes}\.bin\OpenWithProgids", "Morva.Maze", ""),
        (rf"{classes}\.txt\OpenWithProgids", "Morva.Dump", ""),
    ]
    for key, name, want in entries:
        got = (values(key) or {}).get(name)
        check(got == want, f"{key} {name} is {got!r}, not {want!r}")
    # In the list of "Open with" programs, never the one a double-click runs.
    for extension, before in opened_before.items():
        now = opened_by(root)[extension]
        check(now == before, f"{extension} is now opened by {now!r}, not {before!r}")
    installed = tree(unix(place))
    installed.pop(USERS_FILE, None)
    check(installed.pop("uninstall.exe", None), "no uninstall.exe")
    check(installed == tree(STAGE), "the installed files differ from the zip's: "
          f"{sorted(set(installed) ^ set(tree(STAGE)))[:5]}")
    editor = shortcut(menu + r"\morvapaint.lnk")
    check(editor == [place + r"\morvapaint.exe", "", documents],
          f"the editor's Start-menu entry is {editor}")
    readme = shortcut(menu + r"\Morva tools README.lnk")
    check(readme[0] == place + r"\README.txt", f"the README's Start-menu entry is {readme}")


def interactive_install(everyone):
    """The installer as a user goes through its pages with the keyboard: for
    whom (Alt+E for everyone), the folder, then the end."""
    title = f"Morva tools {VERSION} Setup"
    desk = Desktop()
    try:
        process = desk.start(["wine", INSTALLER], stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL)
        window = desk.window(title, timeout=60)  # a page's name is added to it later
        for page, keys in (("For &everyone", [("Alt_L", "e")] if everyone else []),
                           ("Destination Folder", []), ("Completing", [])):
            wait_until(f"the page with {page!r}",
                       lambda: page in wine(WIN_LAUNCH, "--window-text", title)[1], 60)
            wait_until("the installer to take the keyboard",
                       lambda: desk.focus() == window.id, 10)
            for chord in keys + [("Return",)]:
                desk.press(*chord)
        check(process.wait(60) == 0, "the installer ended with another status than 0")
    finally:
        close_desktop(desk)


def open_with(place):
    """Each program as Explorer's "Open with" starts it, on a file in a
    folder with a space: the editor edits and saves that maze, the converter
    writes its tape beside that dump (where Explorer starts it)."""
    folder = r"C:\GAME\my mazes"
    os.makedirs(unix(folder), exist_ok=True)
    maze = folder + r"\level 2.bin"
    with open(unix(maze), "wb") as f:
        f.write(bytes(1408))
    with open(unix(folder + r"\hello world.txt"), "w", newline="") as f:
        f.write("1, 2, 252\r\n\r\n")  # 252 is the check byte of 1, 2: nothing is shown
    status, _ = wine(WIN_LAUNCH, "--open-with", "Morva.Dump", folder + r"\hello world.txt")
    check(status == 0 and os.path.exists(unix(folder + r"\hello world.TAP")),
          f"tapewright through Open with: status {status}, {os.listdir(unix(folder))}")
    desk = Desktop()
    try:
        (program, *args), status = win_launch(desk, "--open-with", "Morva.Maze", maze)
        editor = Editor(desk, program, None, args=args, status=status)
        editor.path = unix(maze)
        editor.click_cell(1, 1)
        wait_until("the clicked square to turn blue",
                   lambda: editor.cell_colour(1, 1) == COLOURS[1], 10)
        desk.press("Control_L", "s")
        edited = bytes(33) + bytes([1]) + bytes(1408 - 34)  # cell (1, 1) is index 33
        wait_until("Ctrl+S to save the maze the editor was opened with",
                   lambda: editor.maze() == edited, 10)
        desk.press("Control_L", "q")
        check(editor.wait_exit(30) == 0, "the editor did not end with status 0")
    finally:
        close_desktop(desk)


def main():
    Editor.sync = wine_sync
    _, resources = wine(WIN_LAUNCH, "--resources", INSTALLER)
    check(resources.startswith(f"version {VERSION}\n"),
          f"the installer's version resource: {resources.splitlines()[:1]}")
    place, documents, menu, common_menu = folders()
    # The user's own: a maze in Documents, another program's "Open with" entry.
    user_maze = os.path.join(unix(documents), "Morva.bin")
    with open(user_maze, "wb") as f:
        f.write(bytes(range(256)) * 5 + bytes(128))
    wine("reg", "add", r"HKCU\Software\Classes\.bin\OpenWithProgids", "/v", OTHER_PROGID, "/d", "")
    old = older_installer()
    passed("a prefix of its own and an older installer made")
    files_before, registry_before = files(), registry()
    opened_before = {root: opened_by(root) for root in ("HKCU", "HKLM")}

    install(old)
    check(values(rf"HKCU\{UNINSTALL_KEY}")["DisplayVersion"] == OLD_VERSION,
          "the older installer did not install its version")
    check(os.path.exists(os.path.join(unix(place), OLD_ONLY)), f"the older install has no {OLD_ONLY}")
    passed(f"the older version {OLD_VERSION} installed")
    install(INSTALLER)
    check_install("HKCU", place, documents, menu, opened_before["HKCU"])
    passed(f"{VERSION} installed over it for the user: files, registry, Start menu")
    open_with(place)
    passed("a maze and a dump opened through Open with")

    uninstall("HKCU")
    shutil.rmtree(unix(r"C:\GAME"))
    left = {f for f in files() - files_before
            if not (fnmatch.fnmatch(os.path.basename(f), "~nsu*.tmp") and
                    not os.listdir(os.path.join(DRIVE, f)))}
    check(not left, f"the uninstall left {sorted(left)[:5]}")
    left = registry() - registry_before
    check(not left, f"the uninstall left in the registry {sorted(left)[:5]}")
    with open(user_maze, "rb") as f:
        check(f.read() == bytes(range(256)) * 5 + bytes(128), "the user's maze changed")
    passed("uninstalled: nothing of ours left, the user's maze and entries kept")

    # For everyone, chosen on the installer's first page, then again with
    # /AllUsers over it: Program Files, the computer's registry and Start
    # menu; the editor starts in the Documents of whoever starts it.
    _, out = wine("cmd", "/c", "echo %ProgramW6432%")
    place = out.strip() + r"\Morva tools"
    interactive_install(everyone=True)
    check_install("HKLM", place, r"%USERPROFILE%\Documents", common_menu, opened_before["HKLM"])
    passed("installed for everyone through the installer's pages")
    install(INSTALLER, "/AllUsers")
    check_install("HKLM", place, r"%USERPROFILE%\Documents", common_menu, opened_before["HKLM"])
    check(values(rf"HKCU\{UNINSTALL_KEY}") is None, "installed for the user too")
    passed("installed for everyone again, silently, in place")
    kept = os.path.join(unix(place), USERS_FILE)
    with open(kept, "wb") as f:
        f.write(bytes(1408))
    uninstall("HKLM")
    check(os.listdir(unix(place)) == [USERS_FILE],
          f"the program's folder holds {sorted(os.listdir(unix(place)))}, not only the user's maze")
    os.remove(kept)
    os.rmdir(unix(place))
    left = {f for f in files() - files_before
            if not fnmatch.fnmatch(os.path.basename(f), "~nsu*.tmp")}
    check(not left, f"the uninstall for everyone left {sorted(left)[:5]}")
    left = registry() - registry_before
    check(not left, f"the uninstall for everyone left in the registry {sorted(left)[:5]}")
    passed("uninstalled for everyone: nothing of ours left, the user's file kept")
    print(f"installer {os.path.getsize(INSTALLER)} bytes: every case passed")


if __name__ == "__main__":
    try:
        main()
    except Failure as e:
        print(f"FAIL {e}")
        sys.exit(1)
    finally:
        subprocess.run(["wineserver", "-k"], stderr=subprocess.DEVNULL)
        shutil.rmtree(SCRATCH, ignore_errors=True)
