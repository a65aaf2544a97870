#!/usr/bin/python3
"""Loads tapes made by tapewright in Fuse (48K, the free OpenSE BASIC ROM).

Each case converts a dump with the real tapewright, puts a BASIC loader in
front of the tape (CLEAR, LOAD "" CODE, RANDOMIZE USR), starts the emulator
under its own Xvfb, types LOAD "" through XTest and reads the emulated screen
back: the text by matching each 8x8 cell against the ROM's own font, and the
border colour. The ROM's loader reads every edge: no traps, no accelerated
loading. Anything missing makes the test fail, saying what it needs.

usage: tapes_in_emulator.py TAPEWRIGHT EXAMPLE_DUMP CHECK_ASM WORK_DIR [CASE...]
"""

import os
import shutil
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "support"))
from xserver import Failure, XServer, wait_until  # noqa: E402

ROM = "/usr/share/spectrum-roms/opense.rom"
FONT_ADDRESS = 0x3D00  # characters 32 to 127, eight bytes each
# The machine's own pace while keys are typed: a key held a little long is
# then still far from the ROM's auto-repeat. The tape plays at full speed.
SPEED_PERCENT = 100
TIMEOUT_SECONDS = 60
# The emulated display with Fuse's normal filter: the border around the
# 256x192 paper, whose 32x24 cells are 8x8 pixels.
SCREEN_W, SCREEN_H = 320, 240
PAPER_X, PAPER_Y = 32, 24
COLUMNS, ROWS = 32, 24
GREEN, RED = 4, 2
CURSOR = "\u2588"
START_MESSAGE = "1981 Nine Tiles Networks Ltd"

NEEDS = [
    ("fuse-sdl", "fuse-emulator-sdl"),
    ("Xvfb", "xvfb"),
    ("zmakebas", "zmakebas"),
    ("pasmo", "pasmo"),
]


class Problem(Exception):
    """What stops the test; main prints it as one line."""


def fail(message):
    raise Problem(message)


def check_requirements():
    missing = [f"{tool} (Debian package {package})" for tool, package in NEEDS
               if shutil.which(tool) is None]
    if not os.path.isfile(ROM):
        missing.append(f"{ROM} (Debian package opense-basic)")
    try:
        import Xlib  # noqa: F401
    except ImportError:
        missing.append("the Python module Xlib for /usr/bin/python3 (Debian package python3-xlib)")
    if missing:
        fail("cannot run the emulator; missing: " + ", ".join(missing))


# --- dumps and tapes -------------------------------------------------------

def read_dump_values(path):
    """The values of a dump written as plain labelled lines (the example)."""
    values = []
    for line in open(path).read().splitlines():
        if ":" in line:
            line = line.split(":", 1)[1]
        values += [int(v) for v in line.split(",") if v.strip()]
    return values


def write_dump(path, address, data, check_byte):
    """A loadable dump: the data, its check byte, then an empty last line."""
    values = list(data) + [check_byte]
    with open(path, "w") as f:
        for i in range(0, len(values), 16):
            row = ", ".join(str(v) for v in values[i:i + 16])
            f.write(f"{address + i}: {row}\n" if i == 0 else row + "\n")
        f.write("\n")


def run_tool(args):
    run = subprocess.run(args, capture_output=True, text=True)
    if run.returncode != 0:
        fail(f"{' '.join(args)} failed ({run.returncode}): {(run.stderr + run.stdout).strip()}")


def check_byte_of(data):
    x = 0xFF
    for b in data:
        x ^= b
    return x


def tapewright(binary, dump, work):
    """The tape the real converter makes (its stderr may carry warnings)."""
    run = subprocess.run([binary, dump], cwd=work, capture_output=True, text=True)
    if run.returncode != 0:
        fail(f"tapewright {dump} failed ({run.returncode}): {run.stderr.strip()}")
    base = os.path.splitext(os.path.basename(dump))[0]
    with open(os.path.join(work, base + ".TAP"), "rb") as f:
        return f.read()


def loader(address, work):
    source = os.path.join(work, "loader.bas")
    with open(source, "w") as f:
        f.write(f'10 CLEAR {address - 1}: LOAD "" CODE: RANDOMIZE USR {address}\n')
    tape = os.path.join(work, "loader.tap")
    run_tool(["zmakebas", "-a", "10", "-n", "loader", "-o", tape, source])
    with open(tape, "rb") as f:
        return f.read()


def galois_bytes(seed, count):
    """The sequence check_bytes.asm expects, computed here independently."""
    out, state = [], seed
    for _ in range(count):
        carry = state & 1
        state >>= 1
        if carry:
            state ^= 0xB400
        out.append(state & 0xFF)
    return out


# --- the cases ---------------------------------------------------------------
# Each builds the tape under test and says how long to wait for what.

def hello_case(ctx):
    tape = tapewright(ctx.tapewright, ctx.example, ctx.work)
    return 32768, tape


def several_kilobytes_case(ctx):
    origin, count, seed = 49152, 8192, 0xACE1
    routine_bin = os.path.join(ctx.work, "check_bytes.bin")
    run_tool(["pasmo", "--bin", "--equ", f"ORIGIN={origin}", "--equ", f"COUNT={count}",
              "--equ", f"SEED={seed}", ctx.check_asm, routine_bin])
    data = list(open(routine_bin, "rb").read()) + galois_bytes(seed, count)
    dump = os.path.join(ctx.work, "bigcheck.txt")
    write_dump(dump, origin, data, check_byte_of(data))
    return origin, tapewright(ctx.tapewright, dump, ctx.work)


def wrong_check_byte_case(ctx):
    values = read_dump_values(ctx.example)
    values[-1] ^= 1  # the dump's last value stands as the check byte
    dump = os.path.join(ctx.work, "badcheck.txt")
    write_dump(dump, 32768, values[:-1], values[-1])
    return 32768, tapewright(ctx.tapewright, dump, ctx.work)


def damaged_header_case(ctx):
    # A tape printing another text, its header's announced length altered
    # after its check byte was made, in front of the example's tape.
    values = read_dump_values(ctx.example)[:-1]
    text = b"DAMAGED HEADER LOADED"
    start = bytes(values).index(b"HELLO FROM TAPEWRIGHT")
    values[start:start + len(text)] = list(text)
    dump = os.path.join(ctx.work, "damaged.txt")
    write_dump(dump, 32768, values, check_byte_of(values))
    damaged = bytearray(tapewright(ctx.tapewright, dump, ctx.work))
    damaged[2 + 12] ^= 0x01  # low byte of the announced length
    return 32768, bytes(damaged) + tapewright(ctx.tapewright, ctx.example, ctx.work)


def text_on_screen(text):
    return lambda screen: any(text in line for line in screen.lines)


def border_is(colour):
    return lambda screen: screen.border == colour


CASES = [
    # name, tape maker, what shows that it loaded as it should, what must not show
    ("example_runs", hello_case, text_on_screen("HELLO FROM TAPEWRIGHT"), None),
    ("eight_kilobytes_at_49152_arrive", several_kilobytes_case, border_is(GREEN), border_is(RED)),
    ("wrong_check_byte_is_a_loading_error", wrong_check_byte_case,
     text_on_screen("Loading error, 10:2"), text_on_screen("HELLO FROM TAPEWRIGHT")),
    ("damaged_header_is_skipped", damaged_header_case, text_on_screen("HELLO FROM TAPEWRIGHT"),
     text_on_screen("DAMAGED HEADER LOADED")),
]


# --- the emulated screen -----------------------------------------------------

class Screen:
    def __init__(self, lines, border, pixels):
        self.lines, self.border, self.pixels = lines, border, pixels


def load_font():
    rom = open(ROM, "rb").read()
    font = {}
    for code in range(32, 128):
        glyph = rom[FONT_ADDRESS + (code - 32) * 8:FONT_ADDRESS + (code - 32) * 8 + 8]
        font.setdefault(glyph, chr(code))
    return font


def spectrum_colour(b, g, r):
    return (b > 0x60) * 1 + (r > 0x60) * 2 + (g > 0x60) * 4


def text_rows(pixels, width, top, rows, font):
    """The text of `rows` character rows of an image `width` pixels wide whose
    row 0 is the paper's pixel row `top`."""
    def dark(x, y):
        i = (y * width + x) * 4
        return pixels[i] + pixels[i + 1] + pixels[i + 2] < 0x120

    lines = []
    for row in range(rows):
        line = ""
        for column in range(COLUMNS):
            glyph = bytes(
                sum(0x80 >> i for i in range(8)
                    if dark(PAPER_X + column * 8 + i, top + row * 8 + j))
                for j in range(8))
            line += font.get(glyph, CURSOR)  # the cursor, or a cell no character draws
        lines.append(line.rstrip())
    return lines


def read_screen(window, font):
    from Xlib import X
    image = window.get_image(0, 0, SCREEN_W, SCREEN_H, X.ZPixmap, 0xFFFFFFFF)
    pixels = image.data  # 32 bits a pixel: blue, green, red, unused
    lines = text_rows(pixels, SCREEN_W, PAPER_Y, ROWS, font)
    # The border's left strip, where the emulator's status icons never are.
    strip = {spectrum_colour(*pixels[(y * SCREEN_W + 4) * 4:(y * SCREEN_W + 4) * 4 + 3])
             for y in range(0, SCREEN_H, 4)}
    border = strip.pop() if len(strip) == 1 else None
    return Screen(lines, border, pixels)


def read_edit_line(window, font):
    """The bottom line alone: quick enough to watch each keystroke land."""
    from Xlib import X
    top = PAPER_Y + (ROWS - 1) * 8
    image = window.get_image(0, top, SCREEN_W, 8, X.ZPixmap, 0xFFFFFFFF)
    return text_rows(image.data, SCREEN_W, 0, 1, font)[0]


def save_ppm(screen, path):
    with open(path, "wb") as f:
        f.write(b"P6 %d %d 255\n" % (SCREEN_W, SCREEN_H))
        p = screen.pixels
        f.write(bytes(p[i + c] for i in range(0, SCREEN_W * SCREEN_H * 4, 4) for c in (2, 1, 0)))


def describe(screen):
    text = "\n".join("    |" + line for line in screen.lines if line.strip())
    return f"  border colour {screen.border}; screen text:\n{text}"


# --- the emulator --------------------------------------------------------------

class Emulator:
    def __init__(self, server, tape_path, work):
        self.server = server
        home = os.path.join(work, "home")  # no user settings are read
        os.makedirs(home, exist_ok=True)
        env = dict(server.env, HOME=home, SDL_VIDEODRIVER="x11", SDL_AUDIODRIVER="dummy")
        self.log_path = os.path.join(work, "fuse.log")
        self.log = open(self.log_path, "w")
        self.process = server.start(
            ["fuse-sdl", "--machine", "48", "--rom-48", ROM, "--no-traps",
             "--no-accelerate-loader", "--no-auto-load",
             # Full speed while the tape plays: the loader still reads every edge.
             "--fastload", "--detect-loader", "--no-sound", "--no-confirm-actions",
             "--no-autosave-settings", "--graphics-filter", "normal",
             "--speed", str(SPEED_PERCENT), "--tape", tape_path],
            env=env, stdout=self.log, stderr=subprocess.STDOUT)
        self.display = server.display
        self.window = None
        try:
            self.window = self.wait_for_window()
        except BaseException:
            self.stop()
            raise

    def stop(self):
        # Fuse does not end on SIGTERM while its window is up.
        self.server.end(self.process, signal.SIGKILL)
        if self.window is not None:
            # Its window goes with its connection; the next case must not take it.
            wait_until("the ended emulator's window to go", lambda: not self.exists(self.window))
        self.log.close()

    def exists(self, window):
        from Xlib.error import BadDrawable, BadWindow
        try:
            return window.get_attributes().map_state is not None
        except (BadWindow, BadDrawable):
            return False

    def log_text(self):
        if not self.log.closed:
            self.log.flush()
        return open(self.log_path).read().strip()

    def wait_for_window(self):
        from Xlib import X
        from Xlib.error import BadDrawable, BadWindow

        def shown():
            if self.process.poll() is not None:
                fail(f"fuse-sdl ended at start ({self.process.returncode}): {self.log_text()}")
            for child in self.server.root.query_tree().children:
                try:
                    geometry = child.get_geometry()
                    if (child.get_attributes().map_state == X.IsViewable
                            and (geometry.width, geometry.height) == (SCREEN_W, SCREEN_H)):
                        return child
                except (BadWindow, BadDrawable):
                    continue  # gone while the tree was read
            return None
        try:
            window = wait_until("a 320x240 window", shown, 30, 0.05)
        except Failure:
            fail("fuse-sdl showed no 320x240 window within 30 s: " + self.log_text())
        window.set_input_focus(X.RevertToParent, X.CurrentTime)
        self.display.sync()
        return window

    def edit_line(self, font):
        return read_edit_line(self.window, font)

    def key(self, font, name, modifier=None, timeout=10.0):
        """One keystroke, held until the edit line changes: a key let go
        before the ROM's keyboard scan saw it would be lost, and one held
        for long repeats. The edit line it made is returned."""
        from Xlib import X, XK
        from Xlib.ext import xtest
        codes = [self.display.keysym_to_keycode(XK.string_to_keysym(k))
                 for k in ([modifier] if modifier else []) + [name]]
        before = self.edit_line(font)
        for code in codes:
            xtest.fake_input(self.display, X.KeyPress, code)
        self.display.sync()
        try:
            wait_until(f"the emulator to take the key {name}",
                       lambda: self.edit_line(font) != before, timeout, 0.005)
        finally:
            for code in reversed(codes):
                xtest.fake_input(self.display, X.KeyRelease, code)
            self.display.sync()
        return self.edit_line(font)

    def type_load(self, font):
        """LOAD "" letter by letter once the ROM is ready for it; the quotes
        are Symbol Shift + P, which is Ctrl for Fuse. A key the ROM took
        twice (the host stalled while it was held) is deleted again. A key's
        repeat can show only until the next key does, hence the space last:
        once it shows, the line is what Enter will run (a repeated space is
        harmless)."""
        try:
            wait_until("the start-up message", lambda: START_MESSAGE in self.edit_line(font), 30)
        except Failure:
            fail("the emulator did not show its start-up message within 30 s; edit line: "
                 + self.edit_line(font))
        command = 'load"" '
        typed = ""  # the first key clears the message as it types
        deadline = time.monotonic() + 60
        while typed != command:
            if time.monotonic() > deadline:
                fail('could not type LOAD "" into the emulator; last read back: ' + typed)
            if not command.startswith(typed):
                line = self.key(font, "BackSpace")
            elif command[len(typed)] == '"':
                line = self.key(font, "p", "Control_L")
            else:
                line = self.key(font, command[len(typed)].replace(" ", "space"))
            typed = line.rstrip(CURSOR)
        self.press_enter(font)

    def press_enter(self, font):
        """Enter: the command leaves the edit line when the ROM runs it."""
        self.key(font, "Return", timeout=20)

    def speed_title(self):
        name = self.window.get_wm_name()
        return name if isinstance(name, str) else ""


# --- running -----------------------------------------------------------------

class Context:
    pass


def run_case(server, ctx, font, name, make_tape, loaded, forbidden):
    work = os.path.join(ctx.root, name)
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    ctx.work = work
    address, tape = make_tape(ctx)
    tape_path = os.path.join(work, "under_test.tap")
    with open(tape_path, "wb") as f:
        f.write(loader(address, work) + tape)

    started = time.time()
    emulator = Emulator(server, tape_path, work)
    try:
        emulator.type_load(font)
        deadline = time.time() + TIMEOUT_SECONDS
        screen = read_screen(emulator.window, font)
        # Twice in a row, so a passing glimpse (a loading stripe) is not taken.
        seen = 0
        while seen < 2 and time.time() < deadline:
            if emulator.process.poll() is not None:
                return f"fuse-sdl ended ({emulator.process.returncode}): {emulator.log_text()}"
            time.sleep(0.5)
            screen = read_screen(emulator.window, font)
            seen = seen + 1 if loaded(screen) else 0
            if forbidden and forbidden(screen):
                break
        title = emulator.speed_title()
    finally:
        emulator.stop()
    save_ppm(screen, os.path.join(work, "screen.ppm"))
    if forbidden and forbidden(screen):
        return "the screen shows what must not happen\n" + describe(screen)
    if seen < 2:
        return f"not seen within {TIMEOUT_SECONDS} s\n" + describe(screen)
    print(f"{name}: passed in {time.time() - started:.1f} s ({title})")
    return None


def main(argv):
    if len(argv) < 5:
        print(__doc__, file=sys.stderr)
        return 2
    try:
        return run_all(argv)
    except (Problem, Failure) as problem:
        print(f"emulator test: {problem}", file=sys.stderr)
        return 1


def run_all(argv):
    check_requirements()
    ctx = Context()
    ctx.tapewright, ctx.example, ctx.check_asm, ctx.root = (os.path.abspath(a) for a in argv[1:5])
    chosen = argv[5:]
    unknown = set(chosen) - {case[0] for case in CASES}
    if unknown:
        fail("no such case: " + ", ".join(sorted(unknown)))
    os.makedirs(ctx.root, exist_ok=True)
    font = load_font()
    failures = []
    # One server for every case; a case that fails lets the others run.
    with XServer(640, 480) as server:
        for name, make_tape, loaded, forbidden in CASES:
            if chosen and name not in chosen:
                continue
            try:
                problem = run_case(server, ctx, font, name, make_tape, loaded, forbidden)
            except (Problem, Failure) as e:
                problem = str(e)
            if problem:
                failures.append(name)
                print(f"{name}: FAILED: {problem}\n  (screen saved in "
                      f"{os.path.join(ctx.root, name, 'screen.ppm')})", file=sys.stderr)
    if failures:
        fail("failed: " + ", ".join(failures))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
