"""The desktops the editor is tried on: one line each. An X11 desktop is a
window manager on an Xvfb of the test's own (or none at all); a Wayland one
a compositor, with or without an X display (XWayland) for X programs.

A desktop that is not installed or cannot start here raises Unavailable,
which the test reports as skipped with its reason, never as passed."""

import shutil
from dataclasses import dataclass, field

# The exit status CTest takes for "skipped" (the tests' SKIP_RETURN_CODE).
SKIPPED = 77


class Unavailable(Exception):
    """This desktop cannot be tried here; the text says why."""


@dataclass(frozen=True)
class DesktopKind:
    name: str
    # "x11": the editor on an X server, managed by `argv` (None: no window
    # manager). "wayland": the compositor `compositor` ("weston" or "sway").
    protocol: str
    argv: tuple = None
    compositor: str = None
    xwayland: bool = False
    # Window managers that keep their settings on a session bus (xfconf) get
    # one of their own.
    session_bus: bool = False
    # Services started on that bus before the window manager, as a session
    # has them: kwin, seeing its shortcut service come up only once it has
    # started, registers every shortcut a second time, while the test may
    # already be pressing one.
    bus_services: tuple = ()
    # The signal by which its shortcut service tells it of a chord pressed
    # (a match rule on its session bus): busy, kwin's now and then takes a
    # key by its grab and passes nothing on, and a user presses it again.
    shortcut_signal: str = None
    env: dict = field(default_factory=dict)
    # Settings written into the window manager's home folder before it starts.
    files: dict = field(default_factory=dict)
    # Whether it shows a panel, whose room it takes from the work area only
    # once the panel is up.
    panel: bool = False
    # Whether, busy, it may leave what a window paints off the screen until
    # the window paints again (mutter's compositor, drawing in software: a
    # square the window holds stayed unshown for 35 s, until the next paint).
    late_paints: bool = False

    @property
    def x11(self):
        """Whether the editor runs on X11 here, as it does wherever an X
        display is offered."""
        return self.protocol == "x11" or self.xwayland

    @property
    def managed(self):
        """Whether a window manager frames, stacks and focuses its X windows."""
        return self.argv is not None

    def program(self):
        return self.argv[0] if self.argv else {"weston": "weston", "sway": "sway"}.get(
            self.compositor)

    def check_installed(self):
        needed = [self.program()] if self.program() else []
        if self.compositor == "sway":
            needed.append("swaymsg")
        if self.xwayland:
            needed += ["Xwayland", "xdotool", "xprop"]
        if self.session_bus:
            needed.append("dbus-daemon")
        missing = [p for p in needed if not shutil.which(p)]
        if missing:
            raise Unavailable(f"{self.name}: {', '.join(missing)} not installed")


# Compositing is left off where it is an option: it changes no frame, place
# or focus, and costs every test a software renderer's time.
DESKTOPS = [
    DesktopKind("none", "x11"),
    DesktopKind("openbox", "x11", ("openbox", "--sm-disable")),
    DesktopKind("xfwm4", "x11", ("xfwm4", "--compositor=off", "--sm-client-disable"),
                session_bus=True),
    DesktopKind("metacity", "x11", ("metacity", "--sm-disable", "--no-composite")),
    DesktopKind("mutter", "x11", ("mutter", "--x11", "--sm-disable"), session_bus=True,
                late_paints=True),
    DesktopKind("kwin", "x11", ("kwin_x11",), env={"KWIN_COMPOSE": "N"}, session_bus=True,
                bus_services=("org.kde.kglobalaccel",),
                shortcut_signal="type='signal',sender='org.kde.kglobalaccel',"
                                "interface='org.kde.kglobalaccel.Component',"
                                "member='globalShortcutPressed'"),
    DesktopKind("icewm", "x11", ("icewm",), panel=True),
    # Its default style's wallpaper needs a picture viewer; without one it
    # says so in a window of its own.
    DesktopKind("fluxbox", "x11", ("fluxbox",), files={".fluxbox/overlay": "background: none\n"},
                panel=True),
    DesktopKind("weston", "wayland", compositor="weston"),
    DesktopKind("weston_xwayland", "wayland", compositor="weston", xwayland=True),
    DesktopKind("sway", "wayland", compositor="sway"),
    DesktopKind("sway_xwayland", "wayland", compositor="sway", xwayland=True),
]

BY_NAME = {d.name: d for d in DESKTOPS}
X11_MANAGED = [d.name for d in DESKTOPS if d.protocol == "x11" and d.managed]
WAYLAND = [d.name for d in DESKTOPS if d.protocol == "wayland"]


def desktop(name):
    try:
        return BY_NAME[name]
    except KeyError:
        raise SystemExit(f"no desktop {name!r}; the desktops are {', '.join(BY_NAME)}")
