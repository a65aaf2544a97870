// Keeping the legend window off the desktop's task bar and pager.
#pragma once

class QWidget;

namespace morvapaint {

// Asks the window manager to list `window` in neither the task bar nor the
// pager. Call it before the window is first shown. Qt's X11 backend does
// not ask for this for tool windows, so it is set here; on other platforms
// a tool window has no task-bar entry anyway and nothing is done.
void KeepOffTaskBar(QWidget* window);

}  // namespace morvapaint
