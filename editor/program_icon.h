// The program's icon for its windows and the task bar.
#pragma once

#include <QIcon>

namespace morvapaint {

// The desktop's installed "morvapaint" icon, so that a theme can draw its
// own; where none is installed, the picture built into the program.
QIcon ProgramIcon();

}  // namespace morvapaint
