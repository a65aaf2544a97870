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
        wait_until(f"unmounting {mnt}",
                   lambda: subprocess.run(
                       ["fusermount3", "-u", "-q", str(mnt)] if fuse and os.geteuid() != 0
                       else ["umount", str(mnt)], capture_output=True).returncode == 0
                   or not os.path.ismount(mnt), timeout=30, step=0.1)
    undo.push(f"unmount {mnt}", step)


def _kernel_mount(undo, argv, mnt, why):
    p = subprocess.run(argv, capture_output=True, text=True)
    if p.returncode != 0:
        raise Skip(f"{why}: {p.stderr.strip()}")
    _unmount(undo, mnt)


def _daemon(undo, argv, mnt, scratch, name):
    """A FUSE daemon in the foreground, ended by its pid once its mount is gone."""
    log = open(scratch / f"{name}.log", "w")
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
    _unmount(undo, mnt, fuse=True)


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


def _block_file_system(undo, scratch, name, size, mkfs, fuse_fallback=None):
    """An image on a loop device; through FUSE where the kernel will not."""
    need_root(f"a loop-mounted {name}")
    need(mkfs[0])
    image = _image(scratch, size, mkfs)
    mnt = _mount_point(scratch)
    try:
        device = _loop_device(undo, image)
        _kernel_mount(undo, ["mount", "-t", name, device, str(mnt)], mnt, f"mount -t {name}")
        return Mounted(name, mnt, sized=True)
    except Skip as refused:
        if fuse_fallback is None:
            raise
        need(fuse_fallback[0])
        _daemon(undo, fuse_fallback + [str(image), str(mnt)], mnt, scratch, fuse_fallback[0])
        print(f"through {fuse_fallback[0]}: {refused}")
        return Mounted(name, mnt, vouches=False, sized=True)


def tmpfs(undo, scratch):
    need_root("mounting tmpfs")
    mnt = _mount_point(scratch)
    _kernel_mount(undo, ["mount", "-t", "tmpfs", "-o", "size=16m,mode=0755", "tmpfs", str(mnt)],
                  mnt, "mount -t tmpfs")
    return Mounted("tmpfs", mnt, sized=True)


def ext4(undo, scratch):
    return _block_file_system(undo, scratch, "ext4", 64 << 20, ["mkfs.ext4", "-q", "-F"],
                              fuse_fallback=["fuse2fs", "-f"])


def xfs(undo, scratch):
    return _block_file_system(undo, scratch, "xfs", 320 << 20, ["mkfs.xfs", "-q", "-f"])


def btrfs(undo, scratch):
    return _block_file_system(undo, scratch, "btrfs", 256 << 20, ["mkfs.btrfs", "-q", "-f"])


def fat(undo, scratch):
    need("fusefat", "mkfs.vfat")
    image = _image(scratch, 16 << 20, ["mkfs.vfat"])
    mnt = _mount_point(scratch)
    _daemon(undo, ["fusefat", "-f", "-o", "rw+", str(image), str(mnt)], mnt, scratch, "fusefat")
    return Mounted("fat", mnt, vouches=False, sized=True)


def exfat(undo, scratch):
    need("mount.exfat-fuse", "mkfs.exfat")
    image = _image(scratch, 16 << 20, ["mkfs.exfat"])
    mnt = _mount_point(scratch)
    # As root the driver wants a block device. -d keeps it in the foreground.
    device = _loop_device(undo, image) if os.geteuid() == 0 else image
    _daemon(undo, ["mount.exfat-fuse", "-d", str(device), str(mnt)], mnt, scratch, "exfat-fuse")
    return Mounted("exfat", mnt, vouches=False, sized=True)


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
    files' lock (their status 1 or 10, "cannot lock")."""
    said = []

    def done():
        p = subprocess.run(argv, capture_output=True, text=True)
        if p.returncode not in (0, 1, 10) or (p.returncode and "lock" not in p.stderr):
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
    _daemon(undo, ["sshfs", "-f", "-p", str(port), "-o", f"ssh_command={ssh}",
                   f"{user}@127.0.0.1:{origin}", str(mnt)], mnt, scratch, "sshfs")
    return Mounted("sshfs", mnt, origin, vouches=False, origin_owner=user)


FILE_SYSTEMS = {f.__name__: f for f in (
    tmpfs, ext4, xfs, btrfs, fat, exfat, bindfs, bindfs_a_rw, bindfs_uid_map, overlay, sshfs)}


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
