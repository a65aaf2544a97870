"""The legend on the desktop: no task-bar or pager entry, above the grid,
minimised and restored only with it, opened quietly, and the buttons and
sizes it asks the window manager for."""

from common import OPENBOX, X11_MANAGED, Case, check, in_title_bar
from xdesk import Failure, wait_until


def kept_off_task_bar(t):
    with t.x_desktop() as desk:
        editor = t.editor(desk)
        state = desk.atom_names(editor.legend, "_NET_WM_STATE")
        for flag in ("_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"):
            check(flag in state, f"the legend's _NET_WM_STATE {sorted(state)} lacks {flag}")
        # It opens quietly: nothing asks for the user's attention.
        check("_NET_WM_STATE_DEMANDS_ATTENTION" not in state,
              "the legend demands attention at start")
        # Raising the grid, as a click on its title bar does, keeps the legend above it.
        desk.click(*in_title_bar(desk, editor.grid))
        editor.sync()
        order = [w.id for w in desk.stacking()]
        check(order.index(editor.legend.id) > order.index(editor.grid.id),
              "the legend went below the grid when the grid was raised")


def shown(desk, editor):
    return desk.viewable(editor.grid), desk.viewable(editor.legend)


def minimised_together(which):
    """A window manager's request to minimise one window, as a task bar or
    `xdotool windowminimize` sends it: the two are never apart (both go, or
    both stay where the window manager refuses a window that offers no
    minimising), so the legend is never lost without the grid; the grid
    restored, as a task bar restores it, brings both back."""
    def run(t):
        with t.x_desktop() as desk:
            editor = t.editor(desk)
            window = editor.legend if which == "legend" else editor.grid
            desk.iconify(window)
            editor.sync()
            now = shown(desk, editor)
            check(now in ((False, False), (True, True)),
                  f"after minimising the {which}: grid, legend shown {now}")
            desk.ask_wm(editor.grid, "_NET_ACTIVE_WINDOW", 2)
            try:
                wait_until("both windows back", lambda: shown(desk, editor) == (True, True), 10)
            except Failure:
                raise Failure(f"restoring the grid: grid, legend shown "
                                     f"{shown(desk, editor)}")
    return run


def legend_buttons(t):
    """The legend asks for a title bar without close, minimise or maximise,
    through the Motif hints; openbox grants it no maximising or resizing
    (it keeps close and minimise, which the editor answers itself)."""
    with t.x_desktop() as desk:
        editor = t.editor(desk)
        hints = list(desk.prop(editor.legend, "_MOTIF_WM_HINTS") or [])
        # flags: functions and decorations; functions: move only;
        # decorations: border and title only.
        check(hints[:3] == [3, 4, 10], f"the legend's _MOTIF_WM_HINTS are {hints}")
        allowed = desk.atom_names(editor.legend, "_NET_WM_ALLOWED_ACTIONS")
        granted = allowed & {"_NET_WM_ACTION_MAXIMIZE_HORZ", "_NET_WM_ACTION_MAXIMIZE_VERT",
                             "_NET_WM_ACTION_RESIZE", "_NET_WM_ACTION_FULLSCREEN"}
        check(not granted, f"the window manager allows the legend {sorted(granted)}")


def fixed_size(t):
    """Neither window can be resized or maximised: the window manager offers
    neither action."""
    with t.x_desktop() as desk:
        editor = t.editor(desk)
        for window, name in ((editor.grid, "grid"), (editor.legend, "legend")):
            offered = desk.atom_names(window, "_NET_WM_ALLOWED_ACTIONS") & {
                "_NET_WM_ACTION_RESIZE", "_NET_WM_ACTION_MAXIMIZE_HORZ",
                "_NET_WM_ACTION_MAXIMIZE_VERT"}
            check(not offered, f"the {name} window can be {sorted(offered)}")


CASES = [Case("legend_task_bar", kept_off_task_bar, X11_MANAGED),
         Case("legend_minimised_alone", minimised_together("legend"), X11_MANAGED),
         Case("legend_minimised_with_grid", minimised_together("grid"), X11_MANAGED),
         Case("legend_buttons", legend_buttons, OPENBOX),
         Case("legend_fixed_size", fixed_size, OPENBOX)]
