"""What the windows look like: the loaded maze's colours, the click cycle,
a dark colour scheme, large fonts, the icon; and a drag the editor could not
keep up with."""

import os
import signal

from common import OPENBOX, WHITE, EDIT_CELL, Case, check
from xdesk import (CAPTIONS, CELL_COUNT, COLOURS, COLUMNS, COMMAND1, Failure, contrast,
                   luminance, serpentine, square_side, wait_until)


def loaded_colours(t):
    with t.x_desktop() as desk:
        maze = bytes(i % 7 for i in range(CELL_COUNT))
        editor = t.editor(desk, maze)
        gx, gy, gw, gh = desk.root_geometry(editor.grid)
        rows = desk.pixels(gx, gy, gw, gh)
        wrong = [i for i in range(CELL_COUNT)
                 if rows[(i // COLUMNS) * 12 + 6][(i % COLUMNS) * 12 + 6] != COLOURS[maze[i]]]
        check(not wrong, f"{len(wrong)} squares do not show their code's colour, e.g. {wrong[:5]}")


def click_cycle(t):
    with t.x_desktop() as desk:
        editor = t.editor(desk)
        for code in (1, 2, 3, 4, 6, 0):
            editor.click_cell(*EDIT_CELL)
            wait_until(f"the square to show code {code}",
                       lambda: editor.cell_colour(*EDIT_CELL) == COLOURS[code], 15)
        check(editor.maze() == t.sample, "clicks wrote the maze")


def ink(pixels, background, threshold=60):
    """(x, y, rgb) of pixels that differ from the background."""
    return [(x, y, p) for y, row in enumerate(pixels) for x, p in enumerate(row)
            if sum(abs(a - b) for a, b in zip(p, background)) > threshold]


def dark_scheme(t):
    with t.x_desktop() as desk:
        # GTK's dark variant, as a GNOME user picks it, reaches Qt through
        # its GTK platform theme.
        editor = t.editor(desk, env={"QT_QPA_PLATFORMTHEME": "gtk3", "GTK_THEME": "Adwaita:dark"})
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
        rows, side = desk.pixels(x, y, w, h), square_side(w)
        light = [(i, rows[r * side + side // 2][c * side]) for i in range(CELL_COUNT)
                 for c, r in [(i % COLUMNS, i // COLUMNS)]
                 if luminance(rows[r * side + side // 2][c * side]) > 0.05]
        check(not light, f"{len(light)} squares have a light outline, first {light[:3]}")


def gtk_font(desk, size):
    config = os.path.join(desk.work, "config", "gtk-3.0")
    os.makedirs(config)
    with open(os.path.join(config, "settings.ini"), "w") as f:
        f.write(f"[Settings]\ngtk-font-name=DejaVu Sans {size}\n")
    return {"QT_QPA_PLATFORMTHEME": "gtk3", "XDG_CONFIG_HOME": os.path.dirname(config)}


def large_fonts(how):
    def run(t):
        # Qt derives its scale from the font DPI too: a 1.5 scale.
        size, scale = ((1024, 768), 1.0) if how == "gtk16" else ((1920, 1080), 1.5)
        with t.x_desktop(*size) as desk:
            env = gtk_font(desk, 16) if how == "gtk16" else {"QT_FONT_DPI": "144"}
            editor = t.editor(desk, scale=scale, env=env)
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
    return run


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
    def run(t):
        with t.x_desktop() as desk:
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
            editor = t.editor(desk, env=env)
            for window, name in ((editor.grid, "grid"), (editor.legend, "legend")):
                rows = icon_of(desk, window)
                check(rows, f"the {name} window has no _NET_WM_ICON")
                unit = len(rows) / 8
                for (c, r), want in ({(c, r): COLOURS[2] for c, r in ICON_SQUARES}
                                     if theme else ICON_SQUARES).items():
                    got = rows[int((r + 0.5) * unit)][int((c + 0.5) * unit)]
                    check(got == want, f"the {name}'s {len(rows)}-pixel icon shows {got}, not "
                          f"{want}, at square ({c}, {r})")
    return run


def drag_while_busy(t):
    """A stroke the editor could not keep up with: its motion events wait in
    the queue (the editor is stopped meanwhile), and every cell the pointer
    passed must still take the paint, not only those on a line from the
    first to the last."""
    with t.x_desktop() as desk:
        editor = t.editor(desk, bytes(CELL_COUNT))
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


CASES = [Case("look_colours", loaded_colours, OPENBOX),
         Case("look_click_cycle", click_cycle, OPENBOX),
         Case("look_dark_scheme", dark_scheme, OPENBOX),
         Case("look_fonts_gtk16", large_fonts("gtk16"), OPENBOX),
         Case("look_fonts_dpi144", large_fonts("dpi144"), OPENBOX),
         Case("look_icon_built_in", window_icon(False), OPENBOX),
         Case("look_icon_from_theme", window_icon(True), OPENBOX),
         Case("look_drag_while_busy", drag_while_busy, OPENBOX)]
