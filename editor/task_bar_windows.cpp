// On Windows a tool window owned by another has no task-bar entry of its own:
// the legend, a Qt::Tool window owned by the grid, needs nothing more.
#include "task_bar.h"

namespace morvapaint {

void KeepOffTaskBar(QWidget*) {}

}  // namespace morvapaint
