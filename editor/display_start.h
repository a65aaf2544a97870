// Starting without a display. Qt ends a program whose display cannot be
// opened with an abort and a page of text; the editor says it in one line,
// "morvapaint: cannot open a display (REASON)", and exits with status 1.
#pragma once

namespace morvapaint {

// Called before the QApplication is made: until DisplayOpened, Qt's messages
// are held back, and a display that cannot be opened ends the program as
// above, with Qt's own reason.
void WatchDisplayOpening();

// Called once the QApplication is made: what was held back is let through.
void DisplayOpened();

}  // namespace morvapaint
