#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include "platform.h"
#include "spaces.h"

namespace tapewright {

std::optional<std::string> CommandLineText(int argc, char** argv) {
  if (argc < 2) return std::nullopt;
  std::string text = argv[1];
  for (int i = 2; i < argc; ++i) (text += ' ') += argv[i];
  return std::string(TrimmedOfSpaces(text));
}

std::vector<std::string> DumpPathsOf(const std::string& command_line) {
  return {command_line};
}

bool AsksForUsage(const std::string&) {
  return false;
}

// A terminal keeps what was written to it.
void ShowWithoutConsole(const std::string&, bool) {}

// There are no short names here: the long form is the absolute path as given,
// links left as they are so the outputs take the name the user typed.
std::string LongPathOf(const std::string& path) {
  std::error_code ec;
  std::filesystem::path p(path);
  if (path.empty() || !std::filesystem::exists(std::filesystem::symlink_status(p, ec))) return {};
  std::filesystem::path absolute = std::filesystem::absolute(p, ec);
  return ec ? std::string() : absolute.string();
}

bool IsDirectorySeparator(char c) {
  return c == '/';
}

// The tape's character set is taken as Latin-1.
char EightBitCharacter(char32_t c) {
  return c < 256 ? static_cast<char>(c) : '?';
}

bool SameFileName(const std::filesystem::path& a, const std::filesystem::path& b) {
  return a.native() == b.native();
}

std::filesystem::path PathOf(const std::string& text) {
  return std::filesystem::path(text);
}

namespace {

// The temporary file a signal must remove, as a plain array: a signal
// handler may not allocate.
char pending_temporary[4096];
volatile std::sig_atomic_t have_pending = 0;
constexpr int kCleanupSignals[] = {SIGINT, SIGTERM, SIGHUP};

extern "C" void RemovePendingAndExit(int signal_number) {
  if (have_pending) unlink(pending_temporary);
  _exit(128 + signal_number);
}

// Holds the signals off while the pending name and the file disagree.
class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t set;
    sigemptyset(&set);
    for (int s : kCleanupSignals) sigaddset(&set, s);
    sigprocmask(SIG_BLOCK, &set, &old_);
  }
  ~SignalsHeld() { sigprocmask(SIG_SETMASK, &old_, nullptr); }

 private:
  sigset_t old_;
};

void InstallCleanupOnce() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  struct sigaction action = {};
  action.sa_handler = RemovePendingAndExit;
  sigfillset(&action.sa_mask);
  for (int s : kCleanupSignals) {
    struct sigaction old;
    // A signal ignored by whoever started us stays ignored.
    if (sigaction(s, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    sigaction(s, &action, nullptr);
  }
}

}  // namespace

std::FILE* CreateTemporaryFile(const std::filesystem::path& path) {
  if (path.native().size() >= sizeof pending_temporary) {
    errno = ENAMETOOLONG;
    return nullptr;
  }
  InstallCleanupOnce();
  SignalsHeld held;
  std::FILE* f = std::fopen(path.c_str(), "wbx");
  if (f != nullptr) {
    std::memcpy(pending_temporary, path.c_str(), path.native().size() + 1);
    have_pending = 1;
  }
  return f;
}

void DiscardTemporaryFile(const std::filesystem::path& path) {
  SignalsHeld held;
  unlink(path.c_str());
  have_pending = 0;
}

bool SyncFile(std::FILE* file) {
  return fsync(fileno(file)) == 0;
}

bool ReplaceFileWith(const std::filesystem::path& from, const std::filesystem::path& to,
                     std::string* reason) {
  SignalsHeld held;
  if (std::rename(from.c_str(), to.c_str()) == 0) {
    have_pending = 0;
    return true;
  }
  *reason = std::strerror(errno);
  return false;
}

}  // namespace tapewright
