// The editor's files on POSIX systems: names as bytes, and the replacement
// through a temporary file renamed over the old one.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QRandomGenerator>
#include <cerrno>
#include <climits>
#include <cstring>

#include "platform.h"

namespace morvapaint {
namespace {

QByteArray Native(const QString& path) {
  return QFile::encodeName(path);
}

std::string SystemError(int error) {
  return std::strerror(error);
}

FileKind KindOf(mode_t mode) {
  if (S_ISREG(mode)) return FileKind::kRegular;
  if (S_ISDIR(mode)) return FileKind::kDirectory;
  if (S_ISFIFO(mode)) return FileKind::kFifo;
  if (S_ISCHR(mode) || S_ISBLK(mode)) return FileKind::kDevice;
  if (S_ISSOCK(mode)) return FileKind::kSocket;
  return FileKind::kOther;
}

FileStamp StampOf(const struct stat& st) {
  if (!S_ISREG(st.st_mode)) return FileStamp();
  return FileStamp{true, static_cast<std::uint64_t>(st.st_size),
                   std::int64_t{st.st_mtim.tv_sec} * 1'000'000'000 + st.st_mtim.tv_nsec};
}

// Closes the descriptor when it goes.
class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  // Closes now, for the error a close may report.
  bool Close() {
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0;
  }

 private:
  int fd_;
};

// Through write(2), short counts and all: a full disk shows as a short write
// followed by ENOSPC.
bool WriteAll(int fd, const char* data, std::size_t size, std::string* reason) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      *reason = SystemError(n < 0 ? errno : EIO);
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// Reads up to `limit` bytes from the descriptor's position; fewer only at the
// end of the file.
bool ReadUpTo(int fd, std::uint64_t limit, QByteArray* bytes, std::string* reason) {
  bytes->clear();
  char buffer[1 << 16];
  while (static_cast<std::uint64_t>(bytes->size()) < limit) {
    const std::uint64_t left = limit - static_cast<std::uint64_t>(bytes->size());
    const ssize_t n = ::read(fd, buffer, std::min<std::uint64_t>(left, sizeof buffer));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      *reason = SystemError(errno);
      return false;
    }
    if (n == 0) break;
    bytes->append(buffer, n);
  }
  return true;
}

bool SeekToStart(int fd, std::string* reason) {
  if (::lseek(fd, 0, SEEK_SET) == 0) return true;
  *reason = SystemError(errno);
  return false;
}

bool Sync(int fd, std::string* reason) {
  if (::fsync(fd) == 0) return true;
  *reason = SystemError(errno);
  return false;
}

// The file a link names, so that the link stays and its target is replaced.
QByteArray Target(const QByteArray& path) {
  struct stat st;
  if (::lstat(path.constData(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
  char resolved[PATH_MAX];
  return ::realpath(path.constData(), resolved) ? QByteArray(resolved) : path;
}

// A new file beside `target`, named after it and hidden; -1 with errno when
// the folder takes none. The name is cut to leave room for the suffix.
int CreateBeside(const QByteArray& target, mode_t mode, QByteArray* name) {
  const qsizetype slash = target.lastIndexOf('/');
  const QByteArray folder = slash < 0 ? QByteArray() : target.left(slash + 1);
  const QByteArray base = target.mid(slash + 1).left(NAME_MAX - 8);
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  for (int attempt = 0; attempt < 100; ++attempt) {
    QByteArray suffix(6, 'x');
    for (char& c : suffix) c = kLetters[QRandomGenerator::global()->bounded(62)];
    *name = folder + '.' + base + '.' + suffix;
    const int fd = ::open(name->constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

// Makes a rename into `target`'s folder durable; a folder that cannot be
// synced loses nothing the rename did not already risk.
void SyncFolderOf(const QByteArray& target) {
  const qsizetype slash = target.lastIndexOf('/');
  const QByteArray folder =
      slash < 0 ? QByteArray(".") : target.left(std::max<qsizetype>(slash, 1));
  Descriptor dir(::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() >= 0) ::fsync(dir.get());
}

}  // namespace

bool PathFromArgument(char** argv, int index, QString* path, std::string* reason) {
  const QByteArray bytes(argv[index]);
  *path = QFile::decodeName(bytes);
  if (QFile::encodeName(*path) == bytes) return true;
  *reason = "it is not valid UTF-8";
  return false;
}

FileStatus StatusOf(const QString& path) {
  const QByteArray native = Native(path);
  FileStatus status;
  struct stat st;
  if (::stat(native.constData(), &st) == 0) {
    status.kind = KindOf(st.st_mode);
    status.stamp = StampOf(st);
  } else if (errno != ENOENT) {
    status.kind = FileKind::kUnknown;
    status.reason = SystemError(errno);
  } else if (::lstat(native.constData(), &st) == 0) {
    status.kind = FileKind::kDanglingLink;
  }
  return status;
}

bool MayWrite(const QString& path, std::string* reason) {
  if (::faccessat(AT_FDCWD, Native(path).constData(), W_OK, AT_EACCESS) == 0) return true;
  *reason = SystemError(errno);
  return false;
}

bool ReadFileStart(const QString& path, std::uint64_t limit, FileStart* start,
                   std::string* reason) {
  *start = FileStart();
  // Non-blocking: a FIFO opened by mistake would wait for a writer.
  Descriptor fd(::open(Native(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  struct stat st;
  if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0) {
    *reason = SystemError(errno);
    return false;
  }
  start->kind = KindOf(st.st_mode);
  if (start->kind != FileKind::kRegular) return true;
  start->stamp = StampOf(st);
  start->length = static_cast<std::uint64_t>(st.st_size);
  const std::uint64_t wanted = std::min(start->length, limit);
  if (!ReadUpTo(fd.get(), wanted, &start->bytes, reason)) return false;
  if (static_cast<std::uint64_t>(start->bytes.size()) == wanted) return true;
  *reason = "it was cut short while it was read";
  return false;
}

Replacement ReplaceFileStart(const QString& path, const QByteArray& head, std::string* reason) {
  const QByteArray target = Target(Native(path));
  struct stat old_st;
  const bool exists = ::stat(target.constData(), &old_st) == 0;
  if (!exists && errno != ENOENT) {
    *reason = SystemError(errno);
    return Replacement::kFailed;
  }

  QByteArray temporary;
  // A new maze gets what the umask leaves of rw-rw-rw-, as any new file;
  // the replacement of an old one is private until it has the old mode.
  Descriptor out(CreateBeside(target, exists ? 0600 : 0666, &temporary));
  if (out.get() < 0) {
    *reason = SystemError(errno);
    return Replacement::kRefused;
  }
  // `reason` is set before each return through here.
  auto discard = [&] {
    ::unlink(temporary.constData());
    return Replacement::kFailed;
  };
  auto discard_for = [&](int error) {
    *reason = SystemError(error);
    return discard();
  };
  if (!WriteAll(out.get(), head.constData(), head.size(), reason)) return discard();

  // Whatever the old file holds past the new head is carried over as it is.
  if (exists && old_st.st_size > head.size()) {
    Descriptor old(::open(target.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (old.get() < 0 || ::lseek(old.get(), head.size(), SEEK_SET) < 0) return discard_for(errno);
    char buffer[1 << 16];
    for (;;) {
      const ssize_t n = ::read(old.get(), buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return discard_for(errno);
      if (n == 0) break;
      if (!WriteAll(out.get(), buffer, static_cast<std::size_t>(n), reason)) return discard();
    }
  }
  if (exists && ::fchmod(out.get(), old_st.st_mode & 07777) != 0) return discard_for(errno);
  if (!Sync(out.get(), reason)) return discard();
  if (!out.Close()) return discard_for(errno);
  if (::rename(temporary.constData(), target.constData()) != 0) return discard_for(errno);
  SyncFolderOf(target);
  return Replacement::kDone;
}

bool OverwriteFileStart(const QString& path, const QByteArray& head, std::string* reason,
                        bool* damaged) {
  *damaged = false;
  // No O_CREAT: the file is there, and must stay the same file.
  Descriptor fd(::open(Native(path).constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC));
  struct stat st;
  if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0) {
    *reason = SystemError(errno);
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    *reason = "it is no longer a regular file";
    return false;
  }
  // The old bytes are kept in memory and written back when the write fails,
  // so the maze is not left half new.
  QByteArray before;
  const std::uint64_t old_size = static_cast<std::uint64_t>(st.st_size);
  if (!ReadUpTo(fd.get(), std::min<std::uint64_t>(head.size(), old_size), &before, reason) ||
      !SeekToStart(fd.get(), reason))
    return false;
  if (WriteAll(fd.get(), head.constData(), head.size(), reason) && Sync(fd.get(), reason))
    return true;
  std::string ignored;
  struct stat now;
  const bool restored = SeekToStart(fd.get(), &ignored) &&
                        WriteAll(fd.get(), before.constData(), before.size(), &ignored) &&
                        ::fstat(fd.get(), &now) == 0 &&
                        (static_cast<std::uint64_t>(now.st_size) <= old_size ||
                         ::ftruncate(fd.get(), static_cast<off_t>(old_size)) == 0) &&
                        Sync(fd.get(), &ignored);
  *damaged = !restored;
  return false;
}

}  // namespace morvapaint
