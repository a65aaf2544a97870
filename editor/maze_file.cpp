#include "maze_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <cerrno>
#include <cstring>

namespace morvapaint {
namespace {

struct CodeInfo {
  std::optional<Colour> colour;
  const char* caption;  // UTF-8; null for codes without a legend row
  std::optional<CellCode> next;
};

// Codes 0 to 6; every other code has neither colour nor successor.
constexpr CodeInfo kCodes[] = {
    {Colour{0, 0, 0}, nullptr, 1},
    {Colour{0, 0, 255}, "Murs interieurs.", 2},
    {Colour{255, 0, 0}, "Epées.", 3},
    {Colour{255, 0, 255}, "Cartes.", 4},
    {Colour{0, 255, 0}, "Araignées.", 6},
    {Colour{255, 255, 255}, nullptr, {}},  // shown, but no click makes or changes it
    {Colour{255, 255, 0}, "Murs exterieurs.", 0},
};

QString Q(const std::string& s) {
  return QString::fromStdString(s);
}

std::string Reason(const QFileDevice& f) {
  return f.errorString().toStdString();
}

// Qt reports a write that stops short (a full disk) as a short count with no
// error set; errno still holds the cause.
bool WriteAll(QFileDevice& out, const char* data, qint64 size, std::string* reason) {
  errno = 0;
  if (out.write(data, size) == size) return true;
  *reason = out.error() != QFileDevice::NoError ? Reason(out) : std::strerror(errno ? errno : EIO);
  return false;
}

// Why `mode` is no file the editor can keep a maze in.
std::string NotAFile(mode_t mode) {
  if (S_ISDIR(mode)) return "it is a directory";
  if (S_ISFIFO(mode)) return "it is a FIFO, not a regular file";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "it is a device, not a regular file";
  if (S_ISSOCK(mode)) return "it is a socket, not a regular file";
  return "it is not a regular file";
}

bool Sync(QFileDevice& file, std::string* reason) {
  if (::fsync(file.handle()) == 0) return true;
  *reason = std::strerror(errno);
  return false;
}

// The fallback for a folder that takes no new file: the cells go over the
// file's own first bytes, the rest stays. The old bytes are kept in memory and
// written back when the write fails, so the maze is not left half new.
bool WriteInPlace(const std::string& path, const MazeCells& cells, std::string* error) {
  auto fail = [&](const std::string& reason) {
    *error = "cannot write '" + path + "': " + reason;
    return false;
  };
  QFile file(Q(path));
  // ReadWrite, unlike WriteOnly, does not cut the file.
  if (!file.open(QIODevice::ReadWrite | QIODevice::Unbuffered))
    return fail("its folder cannot take a new file, and the file cannot be opened: " +
                Reason(file));
  const qint64 old_size = file.size();
  const auto size = static_cast<qint64>(cells.size());
  const QByteArray before = file.read(std::min(size, old_size));
  if (before.size() != std::min(size, old_size) || !file.seek(0)) return fail(Reason(file));
  std::string reason;
  if (WriteAll(file, reinterpret_cast<const char*>(cells.data()), size, &reason) &&
      Sync(file, &reason))
    return true;
  std::string ignored;
  const bool restored = file.seek(0) &&
                        WriteAll(file, before.constData(), before.size(), &ignored) &&
                        (file.size() <= old_size || file.resize(old_size)) && Sync(file, &ignored);
  return fail(reason + (restored ? "" : "; the file may be damaged"));
}

FileStamp Stamp(const struct stat& st) {
  if (!S_ISREG(st.st_mode)) return FileStamp();
  return FileStamp{true, static_cast<std::uint64_t>(st.st_size),
                   std::int64_t{st.st_mtim.tv_sec} * 1'000'000'000 + st.st_mtim.tv_nsec};
}

}  // namespace

FileStamp StampOf(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? Stamp(st) : FileStamp();
}

bool ChangedSince(const std::string& path, const FileStamp& last) {
  const FileStamp now = StampOf(path);
  return now.exists && now != last;
}

std::optional<Colour> CodeColour(CellCode code) {
  return code < std::size(kCodes) ? kCodes[code].colour : std::nullopt;
}

std::optional<std::string> CodeCaption(CellCode code) {
  if (code >= std::size(kCodes) || kCodes[code].caption == nullptr) return std::nullopt;
  return kCodes[code].caption;
}

std::optional<CellCode> NextCode(CellCode code) {
  return code < std::size(kCodes) ? kCodes[code].next : std::nullopt;
}

bool ReadMazeFile(const std::string& path, MazeLoad* load, std::string* error) {
  *load = MazeLoad();
  auto fail = [&](const std::string& reason) {
    *error = "cannot read '" + path + "': " + reason;
    return false;
  };
  QByteArray bytes;
  struct stat st;
  const bool exists = ::stat(path.c_str(), &st) == 0;
  if (!exists && errno != ENOENT) return fail(std::strerror(errno));
  // A FIFO would block the start until some writer came; nothing but a
  // regular file is opened.
  if (exists && !S_ISREG(st.st_mode)) return fail(NotAFile(st.st_mode));
  if (!exists && ::lstat(path.c_str(), &st) == 0) return fail("it is a link to a missing file");
  if (exists) {
    // Non-blocking, should a FIFO take the file's place after the check.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return fail(std::strerror(errno));
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
      ::close(fd);
      return fail(Reason(file));
    }
    if (::fstat(fd, &st) != 0) return fail(std::strerror(errno));
    if (!S_ISREG(st.st_mode)) return fail(NotAFile(st.st_mode));
    // Taken before the read: a change that slips in between is asked about.
    load->stamp = Stamp(st);
    load->file_length = static_cast<std::uint64_t>(file.size());
    const auto wanted = std::min<std::uint64_t>(load->file_length, kCellCount);
    bytes = file.read(static_cast<qint64>(wanted));
    if (static_cast<std::uint64_t>(bytes.size()) != wanted) return fail(Reason(file));
  }
  // No file, or an empty one, is a blank maze; nothing is created on disk.
  if (bytes.isEmpty())
    load->cells.assign(kCellCount, 0);
  else
    load->cells.assign(bytes.begin(), bytes.end());
  return true;
}

bool WriteMazeFile(const std::string& path, const MazeCells& cells, std::string* error) {
  auto fail = [&](const std::string& reason) {
    *error = "cannot write '" + path + "': " + reason;
    return false;
  };
  struct stat st;
  const bool exists = ::stat(path.c_str(), &st) == 0;
  if (exists && !S_ISREG(st.st_mode)) return fail(NotAFile(st.st_mode));
  if (exists && ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0)
    return fail(std::string("the file cannot be written: ") + std::strerror(errno));
  QSaveFile out(Q(path));
  // Unbuffered: a buffered QSaveFile meets a full disk only while committing,
  // where a short write goes unnoticed and a cut file replaces the maze.
  if (!out.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
    // What failed is the temporary file beside the maze.
    if (exists) return WriteInPlace(path, cells, error);
    return fail("the folder '" + QFileInfo(Q(path)).absolutePath().toStdString() +
                "' cannot take a new file: " + Reason(out));
  }
  const auto size = static_cast<qint64>(cells.size());
  std::string reason;
  if (!WriteAll(out, reinterpret_cast<const char*>(cells.data()), size, &reason))
    return fail(reason);

  // The game may keep data past the grid; it is carried over as it is now.
  if (exists && st.st_size > size) {
    QFile old(Q(path));
    if (!old.open(QIODevice::ReadOnly) || !old.seek(size)) return fail(Reason(old));
    while (!old.atEnd()) {
      QByteArray chunk = old.read(1 << 16);
      if (chunk.isEmpty() && old.error() != QFileDevice::NoError) return fail(Reason(old));
      if (!WriteAll(out, chunk.constData(), chunk.size(), &reason)) return fail(reason);
    }
  }
  if (!out.commit()) return fail(Reason(out));
  return true;
}

}  // namespace morvapaint
