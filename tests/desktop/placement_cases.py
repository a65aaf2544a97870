"""Where the windows go and how large the squares are: the layout's places
where they fit, the legend beside the grid wherever the pair fits so, both
wholly on the screen at every scale, every square drawn clean, and squares
under the legend still reached where nothing else fits."""

from common import NEXT_CODE, X11, Case, check, inside_screen, overlap, wait_square_shown
from xdesk import COLOURS, COLUMNS, ROWS, Failure, square_side, wait_until

# Where the windows first go, in pixels at 96 dots per inch: the grid's client
# area at 2595, 2940 twips, the legend's at 8430, 2820.
GRID_CLIENT = (173, 196, COLUMNS * 12, ROWS * 12)
LEGEND_CLIENT = (562, 188, 188, 235)


def windows_placed(t):
    """The layout's places; where the window manager's frames are wider than
    the layout allows for, the legend's frame just right of the grid's."""
    with t.x_desktop() as desk:
        editor = t.editor(desk)
        grid = desk.root_geometry(editor.grid)
        check(grid == GRID_CLIENT, f"the grid's client area is at {grid}, not {GRID_CLIENT}")
        x, y, w, h = desk.root_geometry(editor.legend)
        lx, ly, lw, lh = LEGEND_CLIENT
        if not t.wine:
            left_border = x - desk.frame(editor.legend)[0]
            gx, _, gw, _ = desk.frame(editor.grid)
            lx = max(lx, gx + gw + left_border)
        # Wine draws a tool window's frame itself, inside its X window.
        frame_w, frame_h = (10, 30) if t.wine else (0, 0)
        check(x <= lx and y <= ly and x + w >= lx + lw and y + h >= ly + lh and
              w - lw <= frame_w and h - lh <= frame_h,
              f"the legend's window is at {(x, y, w, h)}, its client area not at "
              f"{(lx, ly, lw, lh)}")


# How far a pixel may be from a colour and still show it: the window
# managers that draw shadows (metacity, mutter) darken the squares beside
# another window a little.
SHADOW = 48


def near(a, b):
    return all(abs(x - y) <= SHADOW for x, y in zip(a, b))


def cell_faults(rows, column, row, side, fill):
    """What is wrong with the drawing of one square, or None: a solid fill in
    an even border of one colour."""
    x0, y0 = column * side, row * side
    cell = [r[x0:x0 + side] for r in rows[y0:y0 + side]]
    mid = side // 2

    def run_length(pixels):
        n = 0
        while n < len(pixels) and not near(pixels[n], fill):
            n += 1
        return n

    widths = (run_length(cell[mid]), run_length(cell[mid][::-1]),
              run_length([r[mid] for r in cell]), run_length([r[mid] for r in cell][::-1]))
    if len(set(widths)) != 1 or widths[0] == 0 or widths[0] >= mid:
        return f"border widths left, right, top, bottom {widths}"
    b = widths[0]
    ring = cell[0][0]
    for y in range(side):
        for x in range(side):
            inner = b <= x < side - b and b <= y < side - b
            want = fill if inner else ring
            if not near(cell[y][x], want):
                return f"pixel ({x}, {y}) is {cell[y][x]}, not {want} (border {b})"
    return None


def edit_with_keys(t, desk, editor, keys, cell):
    """Keys that move the cursor to `cell` and press Space there; Ctrl+S then
    saves what the square took."""
    index = cell[0] + COLUMNS * cell[1]
    code = t.sample[index]
    for key in keys + ("space",):
        desk.press(key)
    desk.press("Control_L", "s")
    wait_until(f"the keys to edit square {cell} and save it",
               lambda: editor.maze()[index] == NEXT_CODE[code], 10)


def fits(sizes, room):
    """Whether frames of these sizes fit `room` side by side or stacked."""
    (gw, gh), (lw, lh) = sizes
    rw, rh = room
    return (gw + lw <= rw and max(gh, lh) <= rh) or (max(gw, lw) <= rw and gh + lh <= rh)


def placed_at_scale(factor, width, height, font_dpi=False):
    """The pair on a screen at a scale factor (`font_dpi`: the one Qt derives
    from a font DPI of 96 times it): both windows wholly on it and every
    square drawn clean. The squares keep their size where the grid fits the
    room the desktop leaves (its work area), and are made smaller, by whole
    pixels, where it does not; its last row is then still reached and
    edited. The legend covers no square where the two fit side by side or
    stacked; only where they fit no way does it cover some, never the grid's
    title bar, and the keys still reach the square under it."""
    def run(t):
        env = ({"QT_FONT_DPI": str(round(96 * factor))} if font_dpi
               else {"QT_SCALE_FACTOR": str(factor)})
        with t.x_desktop(width, height) as desk:
            editor = t.editor(desk, scale=factor, env=env)
            room = desk.work_area()[2:]
            faults = []  # the fit and the drawing are separate faults: tell both
            frames = {}
            for window, name in ((editor.grid, "grid"), (editor.legend, "legend")):
                frames[name] = desk.frame(window)
                try:
                    inside_screen(desk, frames[name], f"the {name} window")
                except Failure as e:
                    faults.append(str(e))
            x, y, w, h = desk.root_geometry(editor.grid)
            grid_extra = (frames["grid"][2] - w, frames["grid"][3] - h)
            nominal = round(12 * factor)
            side = square_side(w)
            shrinks = (COLUMNS * nominal + grid_extra[0] > room[0] or
                       ROWS * nominal + grid_extra[1] > room[1])
            if shrinks:
                check(side < nominal, f"the squares keep their {nominal} pixels, the grid "
                      f"{w}x{h} in a {room[0]}x{room[1]} work area")
            else:
                check(side == nominal, f"the squares are {side} pixels, not {nominal}")
            # Whole squares fill the client area, but for what rounding to a
            # whole logical pixel adds.
            check(0 <= w - COLUMNS * side < factor and 0 <= h - ROWS * side < factor,
                  f"the grid's client area is {w}x{h} for squares of {side} pixels")
            legend = frames["legend"]
            covers = not fits([frames["grid"][2:], legend[2:]], room)
            if not covers and overlap(frames["grid"], legend):
                faults.append(f"the legend at {legend} covers part of the grid at "
                              f"{frames['grid']}, though the two fit side by side or stacked "
                              f"in a {room[0]}x{room[1]} work area")
            if covers and legend[1] < y:
                faults.append(f"the legend at {legend} covers the grid's title bar")
            # Frames of odd sizes on a scaled screen round by a pixel.
            grid = frames["grid"]
            if covers and abs(legend[0] + legend[2] - grid[0] - grid[2]) >= factor:
                faults.append(f"the legend at {legend} is not against the right edge of the "
                              f"grid at {grid}, over its corner")
            # Only the part on the screen, and not under the legend, can be
            # read back.
            shown_rows = max(0, min(ROWS, (desk.height - y) // side))
            rows = desk.pixels(x, y, min(w, desk.width - x), shown_rows * side) if (
                shown_rows and 0 <= x < desk.width and y >= 0) else []
            bad, under = [], []
            for index, code in enumerate(t.sample[:shown_rows * COLUMNS]):
                column, row = index % COLUMNS, index // COLUMNS
                if overlap((x + column * side, y + row * side, side, side), legend):
                    under.append((column, row))
                    continue
                # Black on its black border shows nothing to measure; the
                # keyboard's cursor frames cell 0.
                if code == 0 or index == 0 or (column + 1) * side > len(rows[0]):
                    continue
                fault = cell_faults(rows, column, row, side, COLOURS[code])
                if fault:
                    bad.append(f"cell {index}: {fault}")
            if bad:
                faults.append(f"{len(bad)} squares drawn unclean, first: {bad[:2]}")
            check(not faults, "; ".join(faults))
            if (COLUMNS - 1, ROWS - 1) in under:
                # The last square, under the legend, from the keyboard.
                edit_with_keys(t, desk, editor, ("End", "Next"), (COLUMNS - 1, ROWS - 1))
            elif shrinks:
                last = (3, ROWS - 1)
                index = last[0] + COLUMNS * last[1]
                code = t.sample[index]
                editor.click_cell(*last)
                wait_square_shown(editor, last, COLOURS[NEXT_CODE[code]],
                                  "the last row's square to take the click", 15)
                desk.press("Control_L", "s")
                wait_until("Ctrl+S to save the last row's edit",
                           lambda: editor.maze()[index] == NEXT_CODE[code], 15)
    return run


def side_by_side(width, height):
    """Where the pair fits side by side, the legend is beside the grid, to its
    right, whatever frames the window manager draws."""
    def run(t):
        with t.x_desktop(width, height) as desk:
            editor = t.editor(desk)
            gx, gy, gw, gh = grid = desk.frame(editor.grid)
            lx, ly, lw, lh = legend = desk.frame(editor.legend)
            check(not overlap(grid, legend) and lx >= gx + gw and ly < gy + gh,
                  f"the legend at {legend} is not beside the grid at {grid} on a "
                  f"{width}x{height} screen")
            check(lx - (gx + gw) <= 8, f"the legend at {legend} is {lx - (gx + gw)} pixels "
                  f"away from the grid at {grid}")
    return run


SCALES = [
    ("scale_1", placed_at_scale(1, 1024, 768)),
    ("scale_1.25", placed_at_scale(1.25, 1920, 1080)),
    ("scale_1.5", placed_at_scale(1.5, 1920, 1080)),
    ("scale_2", placed_at_scale(2, 1920, 1080)),
    ("scale_1_small_screen", placed_at_scale(1, 800, 600)),
    ("scale_2_portrait", placed_at_scale(2, 1080, 1920)),
    ("scale_3", placed_at_scale(3, 1920, 1080)),
    ("scale_1_640x480", placed_at_scale(1, 640, 480)),
    ("scale_2_1024x768", placed_at_scale(2, 1024, 768)),
    ("scale_2_1024x600", placed_at_scale(2, 1024, 600)),
    ("scale_2_font_dpi_192", placed_at_scale(2, 1024, 768, font_dpi=True)),
    # Too narrow for the pair side by side, too low for it stacked.
    ("scale_2_720x600", placed_at_scale(2, 720, 600)),
    # The same, with room right of the grid the legend does not fit in.
    ("scale_1_560x700", placed_at_scale(1, 560, 700)),
]

CASES = [Case("places_layout", windows_placed, X11),
         Case("places_beside_1366x768", side_by_side(1366, 768), X11),
         Case("places_beside_1920x1080", side_by_side(1920, 1080), X11)]
CASES += [Case(f"places_{name}", run, X11) for name, run in SCALES]
