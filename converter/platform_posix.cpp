#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <new>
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

std::filesystem::path DirectoryOf(const std::filesystem::path& path) {
  return path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
}

// File systems on which one file may show several identities, or two files
// one: FUSE (where each spelling of a folder may get an inode of its own,
// and a view has a device of its own), network file systems, and overlays.
bool Vouches(const struct statfs& fs) {
  constexpr unsigned long kUnvouched[] = {
      0x65735546,  // FUSE
      0x6969,      // NFS
      0x517B,      // SMB
      0xFF534D42,  // CIFS
      0xFE534D42,  // SMB2
      0x01021997,  // 9P
      0x00C36400,  // Ceph
      0x5346414F,  // AFS
      0x6B414653,  // kAFS
      0x73757245,  // Coda
      0x794C7630,  // overlay
  };
  const auto type = static_cast<unsigned long>(fs.f_type) & 0xFFFFFFFFul;
  return std::find(std::begin(kUnvouched), std::end(kUnvouched), type) == std::end(kUnvouched);
}

FileIdentity IdentityFrom(const struct stat& st) {
  FileIdentity identity;
  identity.exists = true;
  identity.regular = S_ISREG(st.st_mode);
  identity.volume = st.st_dev;
  identity.index = st.st_ino;
  identity.links = st.st_nlink;
  identity.size = static_cast<std::uint64_t>(st.st_size);
  return identity;
}

// Says what the open file `fd` is; a directory is refused as no dump.
int Identified(int fd, FileIdentity* identity) {
  if (fd < 0) return -1;
  struct stat st;
  struct statfs fs;
  int error = 0;
  if (fstat(fd, &st) != 0) {
    error = errno;
  } else if (S_ISDIR(st.st_mode)) {
    error = EISDIR;
  } else {
    *identity = IdentityFrom(st);
    identity->vouched = fstatfs(fd, &fs) != 0 || Vouches(fs);
    return fd;
  }
  close(fd);
  errno = error;
  return -1;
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

}  // namespace

bool SameFileName(const std::filesystem::path& a, const std::filesystem::path& b) {
  return a.native() == b.native();
}

int OpenForReading(const std::filesystem::path& path, FileIdentity* identity) {
  return Identified(open(path.c_str(), O_RDONLY | O_CLOEXEC), identity);
}

int OpenEntryForReading(const std::filesystem::path& path, FileIdentity* identity) {
  return Identified(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK), identity);
}

long ReadFrom(int fd, char* buffer, std::size_t size) {
  for (;;) {
    const ssize_t n = read(fd, buffer, size);
    if (n >= 0 || errno != EINTR) return static_cast<long>(n);
  }
}

bool Rewind(int fd) {
  return lseek(fd, 0, SEEK_SET) == 0;
}

void CloseFile(int fd) {
  close(fd);
}

// The kernel keeps the entry an open file was reached by, and follows it
// through renames; without /proc, the one its path leads to now.
std::filesystem::path EntryOfOpenFile(int fd) {
  char link[64], target[PATH_MAX];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t n = readlink(link, target, sizeof target - 1);
  if (n > 0 && target[0] == '/') return std::filesystem::path(std::string(target, n));
  return {};
}

FileIdentity IdentityOf(const std::filesystem::path& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return {};
  FileIdentity identity = IdentityFrom(st);
  struct statfs fs;
  identity.vouched = statfs(DirectoryOf(path).c_str(), &fs) != 0 || Vouches(fs);
  return identity;
}

// Two spellings of one name on a file system that matches names regardless
// of letter case: such a file system lists one spelling only.
bool OneEntry(const std::filesystem::path& a, const std::filesystem::path& b) {
  struct stat da, db;
  if (stat(DirectoryOf(a).c_str(), &da) != 0 || stat(DirectoryOf(b).c_str(), &db) != 0 ||
      da.st_dev != db.st_dev || da.st_ino != db.st_ino)
    return false;
  const std::string na = a.filename().native(), nb = b.filename().native();
  if (na == nb) return true;
  return EqualIgnoringCase(na, nb) && !(Lists(DirectoryOf(a), na) && Lists(DirectoryOf(a), nb));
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

// What EndOnOutOfMemory prints, kept where no allocation is needed.
char out_of_memory_line[8192];
std::size_t out_of_memory_length = 0;

void WriteLineAndEnd() {
  for (std::size_t done = 0; done < out_of_memory_length;) {
    const ssize_t n = write(STDERR_FILENO, out_of_memory_line + done, out_of_memory_length - done);
    if (n <= 0 && errno != EINTR) break;
    if (n > 0) done += static_cast<std::size_t>(n);
  }
  if (have_pending) unlink(pending_temporary);
  _exit(1);
}

}  // namespace

void EndOnOutOfMemory(std::string_view line) {
  // A line too long to keep leaves the one kept before it.
  if (line.size() + 1 <= sizeof out_of_memory_line) {
    std::memcpy(out_of_memory_line, line.data(), line.size());
    out_of_memory_line[line.size()] = '\n';
    out_of_memory_length = line.size() + 1;
  }
  std::set_new_handler(WriteLineAndEnd);
}

bool KeepsEveryName(const std::filesystem::path& folder) {
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  int flags = 0;
  const bool append_only = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags & FS_APPEND_FL) != 0;
  close(fd);
  return append_only;
}

std::FILE* CreateUnnamedFile(const std::filesystem::path& folder) {
  InstallCleanupOnce();
  const int fd = open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  if (fd < 0) return nullptr;
  std::FILE* f = fdopen(fd, "wb");
  if (f == nullptr) close(fd);
  return f;
}

// Through /proc, which needs no privilege, unlike AT_EMPTY_PATH.
bool NameFile(std::FILE* file, const std::filesystem::path& path, std::string* reason) {
  char link[64];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fileno(file));
  if (linkat(AT_FDCWD, link, AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
  *reason = std::strerror(errno);
  return false;
}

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
