"""Closing the grid window each way the desktop offers, with and without
changes, and each answer to the question about them; the legend's refusal
to close on its own."""

from common import (EDIT_CELL, NO_WM, OPENBOX, X11_MANAGED, Case, answer, check,
                    in_title_bar)
from xdesk import COLOURS, wait_until


def title_bar_close(desk, editor):
    # The close button is the title bar's right end on every desktop here.
    fx, _, fw, _ = desk.frame(editor.grid)
    _, y = in_title_bar(desk, editor.grid)
    desk.click(fx + fw - 12, y)


def alt_f4(desk, editor):
    # The grid made the active window as a task bar makes it: a click on its
    # title bar right after one on a square would be a double click.
    desk.ask_wm(editor.grid, "_NET_ACTIVE_WINDOW", 2)
    wait_until("the grid to be the active window",
               lambda: (desk.prop(desk.root, "_NET_ACTIVE_WINDOW") or [0])[0] == editor.grid.id)
    # A window manager takes its shortcuts a while after it has started.
    desk.press_shortcut(editor.grid, "Alt_L", "F4")


def wm_close(desk, editor):
    desk.ask_wm(editor.grid, "_NET_CLOSE_WINDOW", 0, 2)


def delete_window(desk, editor):
    desk.send_delete(editor.grid)


CLOSE_MEANS = {"titlebar": title_bar_close, "altf4": alt_f4, "wmclose": wm_close,
               "nowm": delete_window}


def close_case(means, choice):
    close = CLOSE_MEANS[means]

    def run(t):
        with t.x_desktop() as desk:
            editor = t.editor(desk)
            if choice != "none":
                t.make_edit(editor)
            close(desk, editor)
            if choice == "none":
                status = editor.wait_exit()
                check(status == 0, f"exit status {status}, not 0")
                check(editor.maze() == t.sample, "closing without changes wrote the maze")
                return
            answer(desk, editor, choice)
            if choice == "cancel":
                editor.sync()
                check(editor.running(), "Cancel ended the editor")
                check(editor.cell_colour(*EDIT_CELL) == COLOURS[1], "Cancel lost the edit")
                check(editor.maze() == t.sample, "Cancel wrote the maze")
                # Again, by the window manager's own request: a second click
                # on the title bar so soon would be a double click.
                (wm_close if desk.wm else delete_window)(desk, editor)
                answer(desk, editor, "save")
            status = editor.wait_exit()
            check(status == 0, f"exit status {status}, not 0")
            expected = t.sample if choice == "discard" else t.edited
            check(editor.maze() == expected,
                  "Morva.bin " + ("was written after Discard" if choice == "discard"
                                  else "does not hold the edit"))
    return run


def legend_refuses_close(t):
    with t.x_desktop() as desk:
        editor = t.editor(desk)
        desk.ask_wm(editor.legend, "_NET_CLOSE_WINDOW", 0, 2)
        desk.send_delete(editor.legend)
        editor.sync()
        check(editor.running() and desk.viewable(editor.legend),
              "a close command to the legend closed it")


def undo_then_close(t):
    """Back at what was loaded: the close asks nothing and writes nothing."""
    with t.x_desktop() as desk:
        editor = t.editor(desk)
        t.make_edit(editor)
        desk.press("Control_L", "z")
        wait_until("Ctrl+Z to take the edit back",
                   lambda: editor.cell_colour(*EDIT_CELL) == COLOURS[0], 15)
        delete_window(desk, editor)
        check(editor.wait_exit() == 0, "exit status is not 0")
        check(editor.maze() == t.sample, "the undone edit was written")


# Every answer on openbox and without a window manager; elsewhere each way
# to close without changes and with Cancel, which then saves.
CASES = [Case(f"close_{means}_{choice}", close_case(means, choice),
              OPENBOX if choice in ("save", "discard") else X11_MANAGED)
         for means in ("titlebar", "altf4", "wmclose")
         for choice in ("none", "save", "discard", "cancel")]
CASES += [Case(f"close_nowm_{choice}", close_case("nowm", choice), NO_WM)
          for choice in ("none", "save", "discard", "cancel")]
CASES += [Case("close_legend_refused", legend_refuses_close, X11_MANAGED),
          Case("close_after_undo", undo_then_close, OPENBOX)]
