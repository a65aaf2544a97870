"""Where the keyboard goes: to the grid at start, to a notice while it is
open, back to the editor after a message box, and through the keys README
lists, on every X11 desktop."""

import os

from common import (EDIT_CELL, NEXT_CODE, X11, Case, answer, changed_by_another_program,
                    check, inside_screen)
from close_cases import delete_window, wm_close
from xdesk import CELL_COUNT, COLOURS, COLUMNS, ROWS, Failure, wait_until

# The top wall's second square: what Right then Space edits at start.
RIGHT_OF_START = (1, 0)


def keyboard_at_start(t):
    """The grid holds the keyboard once both windows are up: Right then Space
    edits the square right of the first, whichever window the desktop
    mapped last."""
    with t.x_desktop() as desk:
        if not desk.wm:
            # Until a program takes it, X gives the keyboard to no window
            # (PointerRoot), as it does while the focus passes between windows.
            check(desk.focus() is None, f"the keyboard is on {desk.focus()} before the start")
        editor = t.editor(desk)
        wait_until("the grid to take the keyboard", lambda: desk.focus() == editor.grid.id, 10)
        editor.sync()
        check(desk.focus() == editor.grid.id,
              f"the keyboard went from the grid to {desk.focus()} at start")
        desk.press("Right")
        desk.press("space")
        code = t.sample[RIGHT_OF_START[0]]
        wait_until("Right then Space to edit the square right of the first",
                   lambda: editor.cell_colour(*RIGHT_OF_START) == COLOURS[NEXT_CODE[code]], 10)


def keyboard(t):
    """A square edited with the arrows and Space and saved with Ctrl+S; then
    another, saved by Tab to the legend's button and Space there."""
    with t.x_desktop() as desk:
        editor = t.editor(desk)
        wait_until("the grid to take the keyboard", lambda: desk.focus() == editor.grid.id, 10)
        for key in ("Right", "Down", "space"):
            desk.press(key)
        wait_until("the cursor's square to turn blue",
                   lambda: editor.cell_colour(*EDIT_CELL) == COLOURS[1], 15)
        desk.press("Control_L", "s")
        wait_until("Ctrl+S to save the edit", lambda: editor.maze() == t.edited, 15)
        # The row's end, then the column's: column 31, row 43.
        for key in ("End", "Next", "Return"):
            desk.press(key)
        last = CELL_COUNT - 1
        code = t.sample[last]
        wait_until("the last square to take the key",
                   lambda: editor.cell_colour(COLUMNS - 1, ROWS - 1) == COLOURS[NEXT_CODE[code]],
                   5)
        check(editor.maze() == t.edited, "the edit was saved before the button was pressed")
        desk.press("Tab")
        wait_until("Tab to take the keyboard to the legend",
                   lambda: desk.focus() == editor.legend.id, 15)
        desk.press("space")
        expected = t.edited[:last] + bytes([NEXT_CODE[code]])
        wait_until("Space on the button to save", lambda: editor.maze() == expected, 15)
        desk.press("Tab")
        wait_until("Tab to bring the keyboard back to the grid",
                   lambda: desk.focus() == editor.grid.id, 15)


def after_message_box(question):
    """Ctrl+S still works once a message box has been answered with Cancel:
    after the close question it saves, after the changed-on-disk one it asks
    again."""
    def run(t):
        with t.x_desktop() as desk:
            editor = t.editor(desk)
            t.make_edit(editor)
            if question == "close":
                (wm_close if desk.wm else delete_window)(desk, editor)
            else:
                changed_by_another_program(editor)
                desk.press("Control_L", "s")
            answer(desk, editor, "cancel")
            # Away from every window: the keys must go to the focus, not the pointer.
            desk.move(2, 2)
            windows = {editor.grid.id, editor.legend.id}
            try:
                wait_until("the focus", lambda: desk.focus() in windows, 10)
            except Failure:
                raise Failure(f"the keyboard focus did not come back to the editor after the "
                              f"message box (X focus {desk.focus()}, grid {editor.grid.id:#x})")
            desk.press("Control_L", "s")
            try:
                if question == "close":
                    wait_until("Ctrl+S to save", lambda: editor.maze() == t.edited, 15)
                else:
                    editor.dialog(15)
            except Failure:
                raise Failure(f"Ctrl+S after the message box did nothing (X focus "
                              f"{desk.focus()}, grid {editor.grid.id:#x})")
    return run


def notice(kind):
    """A notice at start (`kind` "kept": the maze holds more than the grid;
    "copy": an earlier session's unsaved changes lie beside it): wholly on
    the screen, above both windows, and modeless, so the grid takes clicks
    while it shows; but it holds the keyboard while it is open. Enter closes
    it and edits nothing, the keyboard then goes back to the grid, and
    Ctrl+Q closes at once: nothing was changed."""
    def run(t):
        with t.x_desktop() as desk:
            maze = t.sample + bytes(92) if kind == "kept" else t.sample
            if kind == "copy":
                with open(os.path.join(desk.work, "Morva.bin.save"), "wb") as f:
                    f.write(t.edited)
            editor = t.editor(desk, maze)
            box = editor.dialog()
            editor.sync()
            inside_screen(desk, desk.frame(box), "the notice")
            order = [w.id for w in desk.stacking()]
            for other, name in ((editor.grid, "grid"), (editor.legend, "legend")):
                check(order.index(box.id) > order.index(other.id),
                      f"the notice is below the {name} window")
            check(desk.focus() == box.id,
                  f"the notice does not hold the keyboard (X focus {desk.focus()}, notice "
                  f"{box.id:#x}, grid {editor.grid.id:#x})")
            answer(desk, editor, "ok", box)
            editor.sync()
            first = t.sample[0]
            check(editor.cell_colour(0, 0) == COLOURS[first],
                  "the Enter that closed the notice edited the first square")
            wait_until("the keyboard back on the grid", lambda: desk.focus() == editor.grid.id, 10)
            desk.press("Control_L", "q")
            check(editor.wait_exit(10) == 0, "Ctrl+Q after the notice did not close at once")
            check(editor.maze() == maze, "the maze was written")
    return run


def notice_modeless(t):
    """The grid takes clicks while a notice shows."""
    with t.x_desktop() as desk:
        editor = t.editor(desk, t.sample + bytes(92))
        editor.dialog()
        t.make_edit(editor)


CASES = [Case("focus_at_start", keyboard_at_start, X11),
         Case("focus_keyboard", keyboard, X11),
         Case("focus_after_close_question", after_message_box("close"), X11),
         Case("focus_after_changed_question", after_message_box("changed"), X11),
         Case("focus_notice_kept_bytes", notice("kept"), X11),
         Case("focus_notice_unsaved_copy", notice("copy"), X11),
         Case("focus_notice_modeless", notice_modeless, X11)]
