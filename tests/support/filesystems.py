"""The file systems users keep their files on, each made for one test and
removed after it: a USB stick's FAT and exFAT, ext4, xfs and btrfs images,
tmpfs, bindfs views, an overlay and a remote folder through sshfs. One list;
a new file system is one entry in FILE_SYSTEMS.

Everything a file system needs is made by the test and removed by it, each
thing by what names it: a daemon by its process id, a mount by its mount
point, a loop device by its device name, a user by its name. A file system
that cannot be made here raises Skip with the reason."""

import contextlib
import os
import pwd
import secrets
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
from dataclasses import dataclass, field
from pathlib import Path
from typing import Callable

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xserver import Failure, end, start_owned, wait_until  # noqa: E402

SKIP = 77  # CTest's SKIP_RETURN_CODE


class Skip(Exception):
    pass


@dataclass
class Mounted:
    """A file system made for a test. `root` is where the test works; where
    the file system is a view of a folder (bindfs, an overlay, sshfs),
    `origin` is that folder seen directly."""
    name: str
    root: Path
    origin: Path | None = None
    # Whether the file system keeps one identity per file on every path; not
    # so through FUSE, networks and overlays.
    vouches: bool = True
    # Whether it has a size of its own that a test may fill.
    sized: bool = False
    # The user who owns the files in `origin` behind a view that maps owners.
    origin_owner: str | None = None
    # Unmounts and mounts it again, where what it holds outlives that.
    remount: Callable | None = None
    # Where the test registers what else it makes (users), to be removed
    # with the file system.
    undo: "Undo" = None


class Undo:
    """What a test made, undone in reverse order, each step on its own so
    that one failing step leaves the others to run."""

    def __init__(self):
        self.steps = []
        self.problems = []

    def push(self, what, step):
        self.steps.append((what, step))

    def all(self):
        while self.steps:
            what, step = self.steps.pop()
            try:
                step()
            except Exception as e:  # the rest must still run
                self.problems.append(f"{what}: {e}")


def run(argv, **kw):
    """Runs a tool to its end; its standard output, or Failure with what it said."""
    p = subprocess.run(argv, stdin=subprocess.DEVNULL, capture_output=True, text=True, **kw)
    if p.returncode != 0:
        raise Failure(f"{' '.join(map(str, argv))}: status {p.returncode}: "
                      f"{(p.stderr or p.stdout).strip()}")
    return p.stdout


def need(*tools):
    for tool in tools:
        if shutil.which(tool) is None and not os.path.exists(tool):
            raise Skip(f"{tool} is not installed")


def need_root(what):
    if os.geteuid() != 0:
        raise Skip(f"{what} needs root")


def _mount_point(scratch, name="mnt"):
    p = scratch / name
    p.mkdir(mode=0o755)
    return p


def _unmount(undo, mnt, fuse=False):
    def step():
        # A daemon still busy with the last call answers the next unmount.
        try:
            wait_until(f"unmounting {mnt}",
                       lambda: subprocess.run(
                           ["fusermount3", "-u", "-q", str(mnt)] if fuse and os.geteuid() != 0
                           else ["umount", str(mnt)], capture_output=True).returncode == 0
                       or not os.path.ismount(mnt), timeout=30, step=0.1)
        except Failure:
            # Something of the test's own still holds it open: it goes once
            # that is closed, and the test fails for it.
            subprocess.run(["umount", "-l", str(mnt)], capture_output=True)
            raise
    undo.push(f"unmount {mnt}", step)


def _kernel_mount(undo, argv, mnt, why):
    """Mounts; the function that mounts it again."""
    p = subprocess.run(argv, capture_output=True, text=True)
    if p.returncode != 0:
        raise Skip(f"{why}: {p.stderr.strip()}")
    _unmount(undo, mnt)

    def remount():
        run(["umount", str(mnt)])
        run(argv)
    return remount


def _daemon(undo, argv, mnt, scratch, name):
    """A FUSE daemon in the foreground, ended by its pid once its mount is
    gone; the function that mounts it again with a daemon of its own."""
    running = [_start_daemon(undo, argv, mnt, scratch, name)]
    _unmount(undo, mnt, fuse=True)

    def remount():
        run(["umount", str(mnt)] if os.geteuid() == 0 else ["fusermount3", "-u", str(mnt)])
        # It writes back what it holds before it ends.
        running[0].wait(30)
        running[0] = _start_daemon(undo, argv, mnt, scratch, name)
        _unmount(undo, mnt, fuse=True)
    return remount


def _start_daemon(undo, argv, mnt, scratch, name):
    log = open(scratch / f"{name}.log", "a")
    process = start_owned(argv, stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT)
    undo.push(f"end {name} ({process.pid})", lambda: (end(process, grace=10), log.close()))
    try:
        wait_until(f"{name} to mount {mnt}",
                   lambda: os.path.ismount(mnt) or process.poll() is not None, timeout=30)
    except Failure:
        pass
    if not os.path.ismount(mnt):
        end(process)
        log.flush()
        said = (scratch / f"{name}.log").read_text(errors="replace").strip().splitlines()
        raise Skip(f"{name} did not mount: {said[-1] if said else 'no word'}")
    return process


def _loop_device(undo, image):
    p = subprocess.run(["losetup", "-f", "--show", str(image)], capture_output=True, text=True)
    if p.returncode != 0:
        raise Skip(f"no loop device: {p.stderr.strip()}")
    device = p.stdout.strip()
    undo.push(f"detach {device}", lambda: run(["losetup", "-d", device]))
    return device


def _image(scratch, size, mkfs):
    image = scratch / "disk.img"
    with open(image, "wb") as f:
        f.truncate(size)
    run(mkfs + [str(image)])
    return image


def _block_file_system(undo, scratch, name, size, mkfs, fuse_fallback=None, kind=None):
    """An image on a loop device; through FUSE where the kernel will not."""
    kind = kind or name
    need_root(f"a loop-mounted {kind}")
    need(mkfs[0])
    image = _image(scratch, size, mkfs)
    mnt = _mount_point(scratch)
    try:
        device = _loop_device(undo, image)
        remount = _kernel_mount(undo, ["mount", "-t", kind, device, str(mnt)], mnt,
                                f"mount -t {kind}")
        return Mounted(name, mnt, sized=True, remount=remount)
    except Skip as refused:
        if fuse_fallback is None:
            raise
        need(fuse_fallback[0])
        remount = _daemon(undo, fuse_fallback + [str(image), str(mnt)], mnt, scratch,
                          fuse_fallback[0])
        print(f"through {fuse_fallback[0]}: {refused}")
        return Mounted(name, mnt, vouches=False, sized=True, remount=remount)


def tmpfs(undo, scratch):
    need_root("mounting tmpfs")
    mnt = _mount_point(scratch)
    _kernel_mount(undo, ["mount", "-t", "tmpfs", "-o", "size=16m,mode=0755", "tmpfs", str(mnt)],
                  mnt, "mount -t tmpfs")
    return Mounted("tmpfs", mnt, sized=True)


def ext4(undo, scratch):
    return _block_file_system(undo, scratch, "ext4", 64 << 20, ["mkfs.ext4", "-q", "-F"],
                              fuse_fallback=["fuse2fs", "-f", "-o", "allow_other"])


def xfs(undo, scratch):
    return _block_file_system(undo, scratch, "xfs", 320 << 20, ["mkfs.xfs", "-q", "-f"])


def btrfs(undo, scratch):
    return _block_file_system(undo, scratch, "btrfs", 256 << 20, ["mkfs.btrfs", "-q", "-f"])


def btrfs_quota(undo, scratch):
    """btrfs with a quota on its one subvolume far below the disk's size."""
    mounted = _block_file_system(undo, scratch, "btrfs_quota", 256 << 20,
                                 ["mkfs.btrfs", "-q", "-f"], kind="btrfs")
    run(["btrfs", "quota", "enable", str(mounted.root)])
    run(["btrfs", "qgroup", "limit", "16M", str(mounted.root)])
    return mounted


def fat(undo, scratch):
    need("fusefat", "mkfs.vfat")
    image = _image(scratch, 16 << 20, ["mkfs.vfat"])
    mnt = _mount_point(scratch)
    remount = _daemon(undo, ["fusefat", "-f", "-o", "rw+,allow_other", str(image), str(mnt)],
                      mnt, scratch, "fusefat")
    return Mounted("fat", mnt, vouches=False, sized=True, remount=remount)


def exfat(undo, scratch):
    need("mount.exfat-fuse", "mkfs.exfat")
    image = _image(scratch, 16 << 20, ["mkfs.exfat"])
    mnt = _mount_point(scratch)
    # As root the driver wants a block device. -d keeps it in the foreground.
    device = _loop_device(undo, image) if os.geteuid() == 0 else image
    remount = _daemon(undo, ["mount.exfat-fuse", "-d", str(device), str(mnt)], mnt, scratch,
                      "exfat-fuse")
    return Mounted("exfat", mnt, vouches=False, sized=True, remount=remount)


def _origin(scratch):
    origin = scratch / "origin"
    origin.mkdir(mode=0o755)
    return origin


def _bindfs(undo, scratch, name, options, origin_owner=None):
    need("bindfs")
    origin = _origin(scratch)
    if origin_owner:
        os.chown(origin, pwd.getpwnam(origin_owner).pw_uid, -1)
    mnt = _mount_point(scratch)
    _daemon(undo, ["bindfs", "-f"] + options + [str(origin), str(mnt)], mnt, scratch, "bindfs")
    return Mounted(name, mnt, origin, vouches=False, origin_owner=origin_owner)


def bindfs(undo, scratch):
    return _bindfs(undo, scratch, "bindfs", [])


def bindfs_a_rw(undo, scratch):
    return _bindfs(undo, scratch, "bindfs_a_rw", ["--perms=a+rw"])


def bindfs_uid_map(undo, scratch):
    """The origin's files belong to a user of the test's own, shown as root."""
    need_root("a user of the test's own")
    user = make_user(undo)
    return _bindfs(undo, scratch, "bindfs_uid_map", [f"--map={user}/root"], origin_owner=user)


def overlay(undo, scratch):
    """fuse-overlayfs over an empty lower folder: what a test writes lands in
    the upper folder, which is the origin."""
    need("fuse-overlayfs")
    lower, upper, work = (scratch / n for n in ("lower", "upper", "work"))
    for d in (lower, upper, work):
        d.mkdir(mode=0o755)
    mnt = _mount_point(scratch)
    _daemon(undo, ["fuse-overlayfs", "-f", "-o",
                   f"lowerdir={lower},upperdir={upper},workdir={work}", str(mnt)],
            mnt, scratch, "fuse-overlayfs")
    return Mounted("overlay", mnt, upper, vouches=False)


def make_user(undo):
    """A user of the test's own, with no home and no shell, removed by name."""
    need("useradd", "userdel")
    name = "mv" + secrets.token_hex(4)
    _password_files(["useradd", "--system", "--no-create-home", "--user-group", "--shell",
                     "/usr/sbin/nologin", name])
    undo.push(f"remove user {name}", lambda: _password_files(["userdel", name]))
    return name


def _password_files(argv):
    """useradd or userdel, again while another test's holds the password
    files' lock (their status 1 or 10, "cannot lock"), and while a process
    of the user is still on its way out (userdel's 8: sshd's session with
    the user ends a moment after the connection)."""
    said = []

    def done():
        p = subprocess.run(argv, capture_output=True, text=True)
        waits = p.returncode == 8 or (p.returncode in (1, 10) and "lock" in p.stderr)
        if p.returncode and not waits:
            raise Failure(f"{' '.join(argv)}: {p.stderr.strip()}")
        said[:] = [p.stderr.strip()]
        return p.returncode == 0
    wait_until(f"{argv[0]} ({said})", done, timeout=60, step=0.2)


def _free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def sshfs(undo, scratch):
    """A remote folder: an sshd of the test's own on 127.0.0.1, run as a user
    of the test's own (so that it needs none of the system's sshd set-up),
    whose folder root sees through sshfs."""
    need_root("a user of the test's own")
    need("/usr/sbin/sshd", "ssh-keygen", "sshfs")
    user = make_user(undo)
    account = pwd.getpwnam(user)
    keys = scratch / "keys"
    keys.mkdir(mode=0o755)
    for key in ("host", "client"):
        run(["ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", str(keys / key)])
    (keys / "authorized_keys").write_text((keys / "client.pub").read_text())
    for f in ("host", "host.pub", "authorized_keys"):
        os.chown(keys / f, account.pw_uid, account.pw_gid)
    origin = _origin(scratch)
    os.chown(origin, account.pw_uid, account.pw_gid)
    port = _free_port()
    config = scratch / "sshd_config"
    config.write_text(
        f"ListenAddress 127.0.0.1:{port}\nHostKey {keys / 'host'}\n"
        f"AuthorizedKeysFile {keys / 'authorized_keys'}\nStrictModes no\nUsePAM no\n"
        "PidFile none\nPasswordAuthentication no\nKbdInteractiveAuthentication no\n"
        "Subsystem sftp internal-sftp\n")
    log = open(scratch / "sshd.log", "w")
    sshd = start_owned(["setpriv", f"--reuid={user}", f"--regid={user}", "--clear-groups",
                        "/usr/sbin/sshd", "-D", "-e", "-f", str(config)],
                       stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT)
    undo.push(f"end sshd ({sshd.pid})", lambda: (end(sshd), log.close()))
    wait_until("sshd to listen", lambda: "Server listening" in (scratch / "sshd.log").read_text()
               or sshd.poll() is not None, timeout=30)
    if sshd.poll() is not None:
        raise Skip(f"sshd did not start: {(scratch / 'sshd.log').read_text().strip()}")
    mnt = _mount_point(scratch)
    ssh = f"ssh -F /dev/null -i {keys / 'client'} -o BatchMode=yes " \
          "-o StrictHostKeyChecking=no -o UserKnownHostsFile=/dev/null"
    _daemon(undo, ["sshfs", "-f", "-p", str(port), "-o", f"ssh_command={ssh},allow_other",
                   f"{user}@127.0.0.1:{origin}", str(mnt)], mnt, scratch, "sshfs")
    return Mounted("sshfs", mnt, origin, vouches=False, origin_owner=user)


FILE_SYSTEMS = {f.__name__: f for f in (
    tmpfs, ext4, xfs, btrfs, btrfs_quota, fat, exfat, bindfs, bindfs_a_rw, bindfs_uid_map, overlay,
    sshfs)}


class Probed:
    """A file system with what it does, found by trying it in a folder of its
    own: on the view, and for what a file keeps (modes, access lists,
    attributes), where its files really are (the origin, for a view)."""

    def __init__(self, mounted):
        self.__dict__.update(vars(mounted))
        probe = mounted.root / "probe"
        probe.mkdir()
        real = mounted.origin / "probe" if mounted.origin else probe
        (probe / "a").write_bytes(b"")
        self.case_insensitive = (probe / "A").exists() and "A" not in os.listdir(probe)
        self.folds_non_ascii = self._tries(lambda: (probe / "\u00c9").write_bytes(b"")) and \
            (probe / "\u00e9").exists() and "\u00e9" not in os.listdir(probe)
        self.symbolic_links = self._tries(lambda: (probe / "link").symlink_to("a"))
        self.hard_links = self._tries(lambda: os.link(probe / "a", probe / "hard"))
        # Whether two names of one file show as one file with two names.
        self.links_shown = self.hard_links and (probe / "hard").stat().st_nlink == 2 and \
            os.path.samefile(probe / "a", probe / "hard")
        self.append_only = subprocess.run(["chattr", "+a", str(probe)],
                                          capture_output=True).returncode == 0
        if self.append_only:
            run(["chattr", "-a", str(probe)])
        self.modes = self._tries(lambda: os.chmod(real / "a", 0o640)) and \
            (real / "a").stat().st_mode & 0o777 == 0o640
        self.access_lists = subprocess.run(["setfacl", "-m", "u:0:r", str(real / "a")],
                                           capture_output=True).returncode == 0
        self.attributes = self._tries(lambda: os.setxattr(real / "a", "user.morva", b"1"))
        self.long_names = self._tries(lambda: (probe / ("n" * 254)).write_bytes(b""))
        self.marked_names = self._tries(lambda: (probe / "\ufeffa").write_bytes(b"")) and \
            "\ufeffa" in os.listdir(probe)
        for entry in os.listdir(probe):
            (probe / entry).unlink()
        probe.rmdir()
        print("does: " + ", ".join(f"{k} {'yes' if getattr(self, k) else 'no'}" for k in (
            "case_insensitive", "folds_non_ascii", "symbolic_links", "hard_links", "links_shown",
            "append_only", "modes", "access_lists", "attributes", "long_names", "marked_names",
            "vouches")))

    @staticmethod
    def _tries(action):
        try:
            action()
            return True
        except OSError:
            return False


@dataclass
class Case:
    """A row of a table of cases: `run(fs, d, o)` gets an empty folder `d`
    of its own on the file system (and `o`, the same folder seen from the
    origin, where there is one) and returns the problems it found."""
    name: str
    run: Callable
    # Why the case does not apply to a file system, or None when it does.
    not_on: Callable = lambda fs: None


def needs(*attributes, why=None):
    """A Case's not_on: the file system must do all these (of Probed)."""
    return lambda fs: next((why or f"no {a.replace('_', ' ')}" for a in attributes
                            if not getattr(fs, a)), None)


def run_table(fs, cases):
    """Each case that applies, in a folder of its own; 1 when any failed."""
    failures = 0
    for number, case in enumerate(cases):
        why = case.not_on(fs)
        if why:
            print(f"n/a  {case.name}: {why}")
            continue
        d = fs.root / f"{number:02}"
        d.mkdir()
        try:
            problems = case.run(fs, d, fs.origin / d.name if fs.origin else None)
        except Failure as e:
            problems = [str(e)]
        if problems:
            failures += 1
            print(f"FAIL {case.name}: " + "; ".join(problems))
        else:
            print(f"ok   {case.name}")
    return 1 if failures else 0


def fill(path):
    """Takes all the room left on path's file system (or its quota)."""
    fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o644)
    try:
        for block in (1 << 20, 4096, 512, 1):
            chunk = b"\0" * block
            try:
                while os.write(fd, chunk) > 0:
                    pass
            except OSError:
                pass
        try:
            os.fsync(fd)
        except OSError:
            pass
    finally:
        os.close(fd)


@contextlib.contextmanager
def made(name):
    """The file system `name` for the length of a `with` block."""
    scratch = Path(tempfile.mkdtemp(prefix=f"morva-{name}-"))
    scratch.chmod(0o755)
    undo = Undo()

    def clean_up():
        undo.all()
        signal.signal(signal.SIGTERM, previous)
        left = [m for m in run(["findmnt", "-n", "-l", "-o", "TARGET"]).split()
                if m.startswith(str(scratch))]
        if left:
            # Never delete into a file system that is still there.
            undo.problems.append(f"still mounted, {scratch} kept: {left}")
        else:
            shutil.rmtree(scratch, ignore_errors=True)
        for problem in undo.problems:
            print(f"clean-up: {problem}")

    # Ended by CTest's time limit or by hand, the test still removes what it made.
    previous = signal.signal(signal.SIGTERM, lambda *_: sys.exit(128 + signal.SIGTERM))
    try:
        mounted = FILE_SYSTEMS[name](undo, scratch)
        mounted.undo = undo
        print(f"on {name}: "
              f"{run(['findmnt', '-n', '-o', 'FSTYPE,OPTIONS', str(mounted.root)]).strip()}")
        yield mounted
    except BaseException:
        clean_up()
        raise
    clean_up()
    if undo.problems:
        raise Failure("what the test made was not all removed")


def main_for(name, cases_on):
    """Runs `cases_on(mounted)` on the file system `name`: its status, or
    the skip code with the reason when the file system cannot be made."""
    try:
        with made(name) as mounted:
            return cases_on(mounted)
    except Skip as why:
        print(f"skip: {name}: {why}")
        return SKIP
    except Failure as why:
        print(f"FAIL {name}: {why}")
        return 1


if __name__ == "__main__":
    print(";".join(FILE_SYSTEMS))  # the list, as CMake reads it
