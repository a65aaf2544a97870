// The system's request that the editor end: a hang-up, a logout, a
// shutdown, Ctrl+C. Each platform has one file implementing this.
#pragma once

#include <functional>

class QObject;

namespace morvapaint {

// Calls `asked` on the event loop, as long as `context` lives, with the
// signal's number each time the system asks the program to end: on POSIX a
// hang-up, a termination request or an interrupt (SIGHUP, SIGTERM, SIGINT);
// on Windows the end of the session, as SIGTERM. A request the program's
// starter chose to ignore (nohup) stays ignored.
void OnEndRequest(QObject* context, std::function<void(int signal)> asked);

}  // namespace morvapaint
