// The editor's files on POSIX systems: names as bytes, and the replacement
// through a temporary file that takes the old one's owner, group, mode and
// extended attributes before it is renamed over it.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <QFile>
#include <QRandomGenerator>
#include <QStringDecoder>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <iterator>

#include "platform.h"

namespace morvapaint {
namespace {

QByteArray Native(const QString& path) {
  return QFile::encodeName(path);
}

// A name as Qt's text, a byte-order mark at its start kept as a character:
// QFile::decodeName drops it, and the text would then name another file.
QString Decoded(const QByteArray& name) {
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
  return decoder(name);
}

// Past the process's file size limit (ulimit -f) a write then fails as on a
// full disk, with a message and nothing left half-written, instead of the
// signal ending the editor.
void WritesFailPastTheSizeLimit() {
  static const bool ignored = ::signal(SIGXFSZ, SIG_IGN) != SIG_ERR;
  (void)ignored;
}

// File systems that cannot show a file's whole identity: through FUSE a
// view shows what it likes of owners and modes (bindfs --perms), sshfs
// keeps the server's access lists and attributes to itself, and network
// file systems answer for a server that may hold more.
bool ShowsWholeIdentity(const QByteArray& path) {
  constexpr unsigned long kPartial[] = {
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
  };
  struct statfs fs;
  if (::statfs(path.constData(), &fs) != 0) return false;
  const auto type = static_cast<unsigned long>(fs.f_type) & 0xFFFFFFFFul;
  return std::find(std::begin(kPartial), std::end(kPartial), type) == std::end(kPartial);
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

FileStamp StampFromStat(const struct stat& st) {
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

// Creates the file `name`, never opening one that is there already; -1 with
// errno when it cannot.
int CreateOnly(const QByteArray& name, mode_t mode) {
  return ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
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
    const int fd = CreateOnly(*name, mode);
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

// Writes `head` to `out`, and after it what the file `tail_source` holds past
// head's length (nothing when `tail_source` is empty).
bool WriteHeadAndTail(int out, const QByteArray& head, const QByteArray& tail_source,
                      std::string* reason) {
  if (!WriteAll(out, head.constData(), head.size(), reason)) return false;
  if (tail_source.isEmpty()) return true;
  Descriptor old(::open(tail_source.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  struct stat st;
  if (old.get() < 0 || ::fstat(old.get(), &st) != 0) {
    *reason = SystemError(errno);
    return false;
  }
  if (st.st_size <= head.size()) return true;
  if (::lseek(old.get(), head.size(), SEEK_SET) < 0) {
    *reason = SystemError(errno);
    return false;
  }
  QByteArray chunk;
  do {
    if (!ReadUpTo(old.get(), 1 << 16, &chunk, reason) ||
        !WriteAll(out, chunk.constData(), static_cast<std::size_t>(chunk.size()), reason))
      return false;
  } while (!chunk.isEmpty());
  return true;
}

// Fills `out` by `call(buffer, size)`, which works as listxattr(2) and
// getxattr(2) do.
template <typename Call>
bool Fetch(Call call, QByteArray* out) {
  for (;;) {
    const ssize_t size = call(nullptr, 0);
    if (size < 0) return false;
    out->resize(size);
    if (size == 0) return true;
    const ssize_t got = call(out->data(), static_cast<std::size_t>(size));
    if (got >= 0) {
      out->resize(got);
      return true;
    }
    if (errno != ERANGE) return false;  // else it grew meanwhile
  }
}

// The names of extended attributes `list` gives, as listxattr(2) does.
// "Not supported" is an answer of its own: none where `none_if_unsupported`,
// a failure otherwise, since a file system may say it of a file that has
// some (sshfs, of the server's access list).
template <typename Call>
bool AttributeNames(Call list, QList<QByteArray>* names, bool none_if_unsupported) {
  names->clear();
  QByteArray all;
  if (!Fetch(list, &all)) return none_if_unsupported && errno == ENOTSUP;
  for (const QByteArray& name : all.split('\0'))
    if (!name.isEmpty()) names->append(name);
  return true;
}

// Gives the new file `out` the extended attributes of `from`, the access
// list among them, and no others.
bool CopyAttributes(int out, const QByteArray& from) {
  const char* path = from.constData();
  QList<QByteArray> wanted, present;
  if (!AttributeNames([&](char* b, std::size_t n) { return ::listxattr(path, b, n); }, &wanted,
                      false))
    return false;
  for (const QByteArray& name : wanted) {
    QByteArray value;
    const char* key = name.constData();
    if (!Fetch([&](char* b, std::size_t n) { return ::getxattr(path, key, b, n); }, &value) ||
        ::fsetxattr(out, key, value.constData(), value.size(), 0) != 0)
      return false;
  }
  // What the folder gave the new file (a default access list) goes.
  if (!AttributeNames([&](char* b, std::size_t n) { return ::flistxattr(out, b, n); }, &present,
                      true))
    return false;
  for (const QByteArray& name : present)
    if (!wanted.contains(name) && ::fremovexattr(out, name.constData()) != 0) return false;
  return true;
}

// Makes the new file `out` the old one's in all but its bytes: owner, group,
// mode and extended attributes. False when the system will not let this
// program give it one of them: another owner, a group it is no member of.
bool TakeIdentity(int out, const QByteArray& old_path, const struct stat& old,
                  std::string* reason) {
  struct stat now;
  if (::fstat(out, &now) != 0 ||
      ((now.st_uid != old.st_uid || now.st_gid != old.st_gid) &&
       ::fchown(out, old.st_uid, old.st_gid) != 0) ||
      ::fchmod(out, old.st_mode & 07777) != 0) {
    *reason = "its owner, group or mode cannot be given to a new file: " + SystemError(errno);
    return false;
  }
  if (!CopyAttributes(out, old_path)) {
    *reason = "its extended attributes cannot be given to a new file: " + SystemError(errno);
    return false;
  }
  // The system may drop a set-group-ID bit quietly; only the same file will do.
  if (::fstat(out, &now) != 0 || now.st_uid != old.st_uid || now.st_gid != old.st_gid ||
      (now.st_mode & 07777) != (old.st_mode & 07777)) {
    *reason = "the new file would not be the same as the old one";
    return false;
  }
  return true;
}

constexpr char kAccessList[] = "system.posix_acl_access";

// Gives the new copy `out` of the maze `maze` (whose status is `st`) the
// maze's access: its group, and its access list or its mode. Where the file
// system cannot show them whole, or the copy cannot take them, the copy is
// its owner's alone. Never what the folder would give a new file: its
// default access list may let in someone the maze shuts out.
void GiveAccessOf(int out, const QByteArray& maze, const struct stat& st) {
  auto owner_only = [out] {
    ::fremovexattr(out, kAccessList);
    ::fchmod(out, 0600);
  };
  struct stat now;
  if (!ShowsWholeIdentity(maze) || ::fstat(out, &now) != 0 ||
      (now.st_gid != st.st_gid && ::fchown(out, static_cast<uid_t>(-1), st.st_gid) != 0))
    return owner_only();
  QByteArray access_list;
  const char* path = maze.constData();
  if (Fetch([&](char* b, std::size_t n) { return ::getxattr(path, kAccessList, b, n); },
            &access_list)) {
    if (::fsetxattr(out, kAccessList, access_list.constData(), access_list.size(), 0) != 0)
      owner_only();
    return;
  }
  if ((errno != ENODATA && errno != ENOTSUP) ||
      (::fremovexattr(out, kAccessList) != 0 && errno != ENODATA && errno != ENOTSUP) ||
      ::fchmod(out, st.st_mode & 0666) != 0)
    owner_only();
}

}  // namespace

bool AsksForUsage(std::string_view) {
  return false;
}

bool PathFromArgument(int, char** argv, int index, QString* path, std::string* reason) {
  const QByteArray bytes(argv[index]);
  *path = Decoded(bytes);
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
    status.stamp = StampFromStat(st);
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
  start->stamp = StampFromStat(st);
  start->length = static_cast<std::uint64_t>(st.st_size);
  const std::uint64_t wanted = std::min(start->length, limit);
  if (!ReadUpTo(fd.get(), wanted, &start->bytes, reason)) return false;
  if (static_cast<std::uint64_t>(start->bytes.size()) == wanted) return true;
  *reason = "it was cut short while it was read";
  return false;
}

Replacement ReplaceFileStart(const QString& path, const QByteArray& head, std::string* reason) {
  WritesFailPastTheSizeLimit();
  const QByteArray target = Target(Native(path));
  struct stat old;
  const bool exists = ::stat(target.constData(), &old) == 0;
  if (!exists && errno != ENOENT) {
    *reason = SystemError(errno);
    return Replacement::kFailed;
  }
  // A new file would part the names of a file that has several.
  if (exists && old.st_nlink > 1) {
    *reason = "it has more than one name";
    return Replacement::kRefused;
  }
  // A new file would take what the view shows, not what the file has.
  if (exists && !ShowsWholeIdentity(target)) {
    *reason = "the file system does not show all that the file has";
    return Replacement::kRefused;
  }

  QByteArray temporary;
  // A new maze gets what the umask leaves of rw-rw-rw-, as any new file;
  // the replacement of an old one is private until it has the old mode.
  Descriptor out(CreateBeside(target, exists ? 0600 : 0666, &temporary));
  if (out.get() < 0) {
    *reason = SystemError(errno);
    return Replacement::kRefused;
  }
  auto discard = [&](Replacement outcome) {
    ::unlink(temporary.constData());
    return outcome;
  };
  if (!WriteHeadAndTail(out.get(), head, exists ? target : QByteArray(), reason))
    return discard(Replacement::kFailed);
  if (exists && !TakeIdentity(out.get(), target, old, reason))
    return discard(Replacement::kRefused);
  if (!Sync(out.get(), reason)) return discard(Replacement::kFailed);
  if (!out.Close()) {
    *reason = SystemError(errno);
    return discard(Replacement::kFailed);
  }
  // A file system may take a write and keep none of it: the old file is
  // replaced only by one that reads back as written.
  FileStart written;
  if (!ReadFileStart(Decoded(temporary), head.size(), &written, reason))
    return discard(Replacement::kFailed);
  if (written.bytes != head) {
    *reason = "the file system did not keep what was written";
    return discard(Replacement::kFailed);
  }
  if (::rename(temporary.constData(), target.constData()) != 0) {
    const int error = errno;
    *reason = SystemError(error);
    // A sticky folder keeps others from renaming over a file they may still
    // write; a file mounted in place cannot be renamed over at all.
    const bool refused = error == EPERM || error == EACCES || error == EBUSY;
    return discard(refused ? Replacement::kRefused : Replacement::kFailed);
  }
  SyncFolderOf(target);
  return Replacement::kDone;
}

bool CreateNewFile(const QString& path, const QByteArray& head, const QString& tail_of,
                   std::string* reason, bool* exists) {
  WritesFailPastTheSizeLimit();
  QByteArray source = Native(tail_of);
  struct stat st;
  if (::stat(source.constData(), &st) != 0 || !S_ISREG(st.st_mode)) source.clear();
  const QByteArray native = Native(path);
  // Those who may not read the maze may not read its copy either: it is
  // private until it has the maze's access.
  Descriptor out(CreateOnly(native, source.isEmpty() ? 0666 : 0600));
  *exists = out.get() < 0 && errno == EEXIST;
  if (out.get() < 0) {
    *reason = SystemError(errno);
    return false;
  }
  if (!source.isEmpty()) GiveAccessOf(out.get(), source, st);
  if (WriteHeadAndTail(out.get(), head, source, reason) && Sync(out.get(), reason)) {
    if (out.Close()) {
      SyncFolderOf(native);
      return true;
    }
    *reason = SystemError(errno);
  }
  ::unlink(native.constData());
  return false;
}

bool OverwriteFileStart(const QString& path, const QByteArray& head, const FileStart& before,
                        std::string* reason) {
  WritesFailPastTheSizeLimit();
  // No O_CREAT: the file is there, and must stay the same file. Each write
  // has a descriptor of its own, on which nothing else was read or written:
  // fusefat drops a write after a read on one, or over bytes written on it.
  const QByteArray native = Native(path);
  {
    Descriptor fd(::open(native.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
    struct stat st;
    if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0) {
      *reason = SystemError(errno);
      return false;
    }
    if (!S_ISREG(st.st_mode)) {
      *reason = "it is no longer a regular file";
      return false;
    }
    if (WriteAll(fd.get(), head.constData(), head.size(), reason) && Sync(fd.get(), reason))
      return true;
  }
  // The old bytes go back, so the maze is not left half new.
  Descriptor fd(::open(native.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
  std::string ignored;
  struct stat now;
  [[maybe_unused]] const bool restored =
      fd.get() >= 0 &&
      WriteAll(fd.get(), before.bytes.constData(), before.bytes.size(), &ignored) &&
      ::fstat(fd.get(), &now) == 0 &&
      (static_cast<std::uint64_t>(now.st_size) <= before.length ||
       ::ftruncate(fd.get(), static_cast<off_t>(before.length)) == 0) &&
      Sync(fd.get(), &ignored);
  return false;
}

bool FitsOneName(const QString& name) {
  return Native(name).size() <= NAME_MAX;
}

QStringList NamesIn(const QString& folder) {
  QStringList names;
  DIR* d = ::opendir(Native(folder.isEmpty() ? QStringLiteral(".") : folder).constData());
  if (d == nullptr) return names;
  while (const dirent* e = ::readdir(d)) {
    const QByteArray name(e->d_name);
    if (name != "." && name != "..") names.append(Decoded(name));
  }
  ::closedir(d);
  return names;
}

}  // namespace morvapaint
