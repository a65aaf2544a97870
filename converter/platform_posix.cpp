#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform.h"
#include "spaces.h"

namespace tapewright {

std::optional<std::string> CommandLineText(int argc, char** argv) {
  if (argc < 2) return std::nullopt;
  std::string text = argv[1];
  for (int i = 2; i < argc; ++i) (text += ' ') += argv[i];
  const std::string_view path = TrimmedOfSpaces(text);
  if (path.empty()) return std::nullopt;  // spaces name no dump
  return std::string(path);
}

std::vector<std::string> DumpPathsOf(const std::string& command_line) {
  return {command_line};
}

bool AsksForUsage(const std::string&) {
  return false;
}

bool WriteText(std::FILE* stream, const std::string& text) {
  return std::fwrite(text.data(), 1, text.size(), stream) == text.size() &&
         std::fflush(stream) != EOF;
}

std::string HowToStart() {
  return {};
}

// A terminal keeps what was written to it.
void ShowWithoutConsole(const std::string&, bool) {}

// There are no short names here: the long form is the absolute path as given,
// links left as they are so the outputs take the name the user typed. When
// the current directory has been removed no absolute form can be made, but
// the path as given still names the file.
std::string LongPathOf(const std::string& path) {
  std::error_code ec;
  std::filesystem::path p(path);
  if (path.empty() || !std::filesystem::exists(std::filesystem::symlink_status(p, ec))) return {};
  std::filesystem::path absolute = std::filesystem::absolute(p, ec);
  return ec ? path : absolute.string();
}

bool IsDirectorySeparator(char c) {
  return c == '/';
}

// The tape's character set is taken as Latin-1.
char EightBitCharacter(char32_t c) {
  return c < 256 ? static_cast<char>(c) : '?';
}

namespace {

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

std::filesystem::path DirectoryOf(const std::filesystem::path& path) {
  return path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
}

// An output's name differs from the dump's in its extension alone, and
// extensions here are ASCII.
bool EqualIgnoringCase(const std::string& a, const std::string& b) {
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [&](char x, char y) { return lower(x) == lower(y); });
}

// Whether `directory` lists an entry spelled exactly `name`; when it cannot
// be read, the answer that keeps the dump safe.
bool Lists(const std::filesystem::path& directory, const std::string& name) {
  DIR* d = opendir(directory.c_str());
  if (d == nullptr) return false;
  bool found = false;
  while (const dirent* e = readdir(d))
    if (name == e->d_name) {
      found = true;
      break;
    }
  closedir(d);
  return found;
}

// Whether two existing paths end in one directory entry: one name in one
// directory, or two spellings of it on a file system that matches names
// regardless of letter case. Such a file system lists one spelling only;
// through FUSE it may even give each spelling an inode number of its own.
bool OneEntry(const std::filesystem::path& a, const std::filesystem::path& b) {
  struct stat da, db;
  if (stat(DirectoryOf(a).c_str(), &da) != 0 || stat(DirectoryOf(b).c_str(), &db) != 0 ||
      !SameFile(da, db))
    return false;
  const std::string na = a.filename().native(), nb = b.filename().native();
  if (na == nb) return true;
  return EqualIgnoringCase(na, nb) && !(Lists(DirectoryOf(a), na) && Lists(DirectoryOf(a), nb));
}

}  // namespace

bool SameFileName(const std::filesystem::path& a, const std::filesystem::path& b) {
  return a.native() == b.native();
}

bool IsTheDump(const std::filesystem::path& output, const std::filesystem::path& dump) {
  struct stat out;
  if (lstat(output.c_str(), &out) != 0) return false;
  // The entry the dump was named by, and the one of the file it leads to.
  std::vector<std::filesystem::path> entries = {dump};
  if (char* real = realpath(dump.c_str(), nullptr)) {
    entries.emplace_back(real);
    std::free(real);
  }
  for (const std::filesystem::path& entry : entries) {
    struct stat st;
    if (lstat(entry.c_str(), &st) != 0) continue;
    if (SameFile(out, st) && st.st_nlink == 1) return true;  // the file's only name
    if (OneEntry(output, entry)) return true;
  }
  return false;
}

std::filesystem::path PathOf(const std::string& text) {
  return std::filesystem::path(text);
}

namespace {

// The temporary file a signal must remove, as a plain array: a signal
// handler may not allocate.
char pending_temporary[4096];
volatile std::sig_atomic_t have_pending = 0;
constexpr int kCleanupSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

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
  // Past `ulimit -f` a write then fails with EFBIG and is reported like any
  // other, instead of the signal ending the run with the temporary file left.
  signal(SIGXFSZ, SIG_IGN);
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
