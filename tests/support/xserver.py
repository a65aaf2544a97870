"""A private X server for one test: an Xvfb of its own on the display number
it picks itself (-displayfd), never reset while the test runs, and ended with
the test even when the test is killed. Whatever is started on it is ended by
its process id, never by name: other tests run beside it.

Run as a program it gives a command a server of its own:
    xserver.py [--size WIDTHxHEIGHT] -- COMMAND [ARG...]
runs COMMAND with DISPLAY set, ends the server and exits with COMMAND's
status."""

import ctypes
import os
import select
import signal
import subprocess
import sys
import tempfile
import time

PR_SET_PDEATHSIG = 1


class Failure(Exception):
    pass


def wait_until(what, predicate, timeout=10.0, step=0.02):
    """The predicate's first true value; a Failure naming `what` when it has
    none within `timeout` seconds."""
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise Failure("timed out waiting for " + what)
        time.sleep(step)


def focused_window(display):
    """The id of the window with the keyboard focus, or None: while the focus
    passes between windows, or before any program takes it, X answers
    PointerRoot or None, numbers that are no window."""
    focus = display.get_input_focus().focus
    return None if isinstance(focus, int) else focus.id


def press_keys(display, *keys):
    """A chord such as press_keys(d, "Control_L", "s") through XTest,
    released in reverse."""
    from Xlib import X, XK
    from Xlib.ext import xtest
    codes = [display.keysym_to_keycode(XK.string_to_keysym(k)) for k in keys]
    for c in codes:
        xtest.fake_input(display, X.KeyPress, c)
    for c in reversed(codes):
        xtest.fake_input(display, X.KeyRelease, c)
    display.sync()


def _ended_with(parent):
    def preexec():
        # A test killed at its time limit cannot clean up; what it started goes too.
        ctypes.CDLL(None).prctl(PR_SET_PDEATHSIG, signal.SIGTERM)
        if os.getppid() != parent:  # it went before the signal was asked for
            os._exit(1)
    return preexec


def start_owned(argv, **kw):
    """A process that ends when the test does."""
    return subprocess.Popen(argv, preexec_fn=_ended_with(os.getpid()), **kw)


def end(process, sig=signal.SIGTERM, grace=5.0):
    """Ends one process this test started: `sig`, then SIGKILL after `grace` s."""
    if process.poll() is None:
        process.send_signal(sig)
        try:
            process.wait(grace)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


class XServer:
    """Xvfb with one screen of `width` x `height`, 24 bits deep. It never
    resets: a server whose last client goes away starts over, and drops
    whoever connects meanwhile (the next program a test starts). A connection
    of the test's own, `display`, stays open for the server's whole life."""

    ATTEMPTS = 3
    START_SECONDS = 20

    def __init__(self, width=1024, height=768):
        self.width, self.height = width, height
        self.processes = []
        self.xvfb = None
        self.display = None
        log = ""
        # Xvfb now and then stalls before it names its display when others
        # start beside it; such a one is ended and another started.
        for _ in range(self.ATTEMPTS):
            number, log = self._start_xvfb()
            if number is not None:
                break
        else:
            raise Failure("Xvfb did not start" + (": " + log if log else ""))
        self.name = ":" + number
        self.env = dict(os.environ, DISPLAY=self.name)
        self.env.pop("WAYLAND_DISPLAY", None)
        try:
            from Xlib import display
            self.display = display.Display(self.name)
        except BaseException:
            self.close()
            raise
        self.root = self.display.screen().root

    def _start_xvfb(self):
        read_end, write_end = os.pipe()
        log = tempfile.TemporaryFile()
        try:
            xvfb = start_owned(
                ["Xvfb", "-displayfd", str(write_end), "-noreset", "-nolisten", "tcp",
                 "-screen", "0", f"{self.width}x{self.height}x24"],
                pass_fds=[write_end], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                stderr=log)
        finally:
            os.close(write_end)
        number = b""
        deadline = time.monotonic() + self.START_SECONDS
        with os.fdopen(read_end, "rb", buffering=0) as pipe:
            while not number.endswith(b"\n") and time.monotonic() < deadline:
                if not select.select([pipe], [], [], 0.5)[0]:
                    if xvfb.poll() is not None:
                        break
                    continue
                chunk = pipe.read(16)
                if not chunk:
                    break
                number += chunk
        if number.endswith(b"\n"):
            self.xvfb = xvfb
            log.close()
            return number.decode().strip(), ""
        end(xvfb, signal.SIGKILL)
        log.seek(0)
        text = log.read().decode(errors="replace").strip().splitlines()
        log.close()
        return None, text[-1] if text else ""

    def start(self, argv, env=None, **kw):
        """A program on this server (`env` replaces the server's environment)."""
        kw.setdefault("stdin", subprocess.DEVNULL)
        p = start_owned(argv, env=env or self.env, **kw)
        self.processes.append(p)
        return p

    def end(self, process, sig=signal.SIGTERM, grace=5.0):
        """Ends one of the processes started here, and forgets it."""
        end(process, sig, grace)
        if process in self.processes:
            self.processes.remove(process)

    def close(self):
        """Ends what was started here, newest first, then the server."""
        for p in reversed(self.processes):
            end(p)
        self.processes = []
        if self.display is not None:
            try:
                self.display.close()
            except Exception:
                pass  # the server may have gone already; it is ended below all the same
            self.display = None
        if self.xvfb is not None:
            end(self.xvfb)
            self.xvfb = None

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


def main(argv):
    size = (1024, 768)
    if argv[:1] == ["--size"]:
        size = tuple(int(v) for v in argv[1].split("x"))
        argv = argv[2:]
    if argv[:1] != ["--"] or len(argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    with XServer(*size) as server:
        command = server.start(argv[1:], stdin=None)
        # The command's own end is awaited; a signal to this one ends both.
        signal.signal(signal.SIGTERM, lambda *_: sys.exit(128 + signal.SIGTERM))
        return command.wait()


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
