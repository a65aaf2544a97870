// On Windows a tool window owned by another has no task-bar entry of its own,
// and a window without the system menu hint has no buttons: the legend, a
// Qt::Tool window owned by the grid, needs nothing more. Qt's own frame
// geometry is the system's.
#include "window_manager.h"

namespace morvapaint {

void KeepOffTaskBar(QWidget*) {}

void AskForNoButtons(QWidget*) {}

std::optional<QMargins> FrameExtents(const QWidget*) {
  return std::nullopt;
}

std::optional<QRect> ScreenGeometry(const QWidget*) {
  return std::nullopt;
}

void WatchFrameExtents(QObject*, std::function<void()>) {}

}  // namespace morvapaint
