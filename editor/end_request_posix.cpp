// The end requests (SIGHUP, SIGTERM, SIGINT), passed from the signal
// handler to the event loop through a pipe.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <cerrno>

#include "end_request.h"

namespace morvapaint {
namespace {

// Written by the signal handler, read by the event loop: a signal handler may
// do little more than write(2).
int end_requests[2] = {-1, -1};

extern "C" void NoteEndRequest(int signal_number) {
  const int saved = errno;
  const auto byte = static_cast<unsigned char>(signal_number);
  [[maybe_unused]] const ssize_t ignored = ::write(end_requests[1], &byte, 1);
  errno = saved;
}

}  // namespace

void OnEndRequest(QObject* context, std::function<void(int)> asked) {
  if (::pipe2(end_requests, O_NONBLOCK | O_CLOEXEC) != 0) return;  // the signals end it as before
  auto* notifier = new QSocketNotifier(end_requests[0], QSocketNotifier::Read, context);
  QObject::connect(notifier, &QSocketNotifier::activated, context, [asked = std::move(asked)] {
    unsigned char byte;
    while (::read(end_requests[0], &byte, 1) == 1) asked(byte);
  });
  struct sigaction action = {};
  action.sa_handler = NoteEndRequest;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (const int s : {SIGHUP, SIGTERM, SIGINT}) {
    struct sigaction old;
    // A signal ignored by whoever started the editor (nohup) stays ignored.
    if (::sigaction(s, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    ::sigaction(s, &action, nullptr);
  }
}

}  // namespace morvapaint
