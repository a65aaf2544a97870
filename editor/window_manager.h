// What the legend window asks of an X11 window manager beyond what Qt asks:
// no task-bar or pager entry, and no buttons it has no use for; and what the
// window manager says of the frames it draws.
#pragma once

#include <QMargins>
#include <QRect>
#include <functional>
#include <optional>

class QObject;
class QWidget;

namespace morvapaint {

// Asks the window manager to list `window` in neither the task bar nor the
// pager. Call it before the window is first shown. Qt's X11 backend does
// not ask for this for tool windows, so it is set here; on other platforms
// a tool window has no task-bar entry anyway and nothing is done.
void KeepOffTaskBar(QWidget* window);

// Asks the window manager for a title bar without close, minimise or
// maximise buttons, and for no such commands. Each window manager honours
// as much of it as it likes; call it before the window is first shown.
void AskForNoButtons(QWidget* window);

// The frame the window manager draws around `window`, in device pixels, as
// it says on X11; none elsewhere, or before it has said.
std::optional<QMargins> FrameExtents(const QWidget* window);

// Where `window`'s client area really is on the screen, in device pixels, as
// the X server says (a window manager that moves a window without telling
// it leaves Qt's idea stale); none elsewhere.
std::optional<QRect> ScreenGeometry(const QWidget* window);

// Calls `changed` whenever the window manager tells anew the frame it draws
// around one of the program's windows, for as long as `owner` lives. Some
// tell it only after a window is on the screen, some change it later.
void WatchFrameExtents(QObject* owner, std::function<void()> changed);

}  // namespace morvapaint
