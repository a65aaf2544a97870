#include "maze_file.h"

#include <QFileInfo>
#include <algorithm>

namespace morvapaint {
namespace {

// Why a file of `kind` is no file the editor can keep a maze in.
std::string NotAFile(FileKind kind) {
  switch (kind) {
    case FileKind::kDirectory:
      return "it is a directory";
    case FileKind::kFifo:
      return "it is a FIFO, not a regular file";
    case FileKind::kDevice:
      return "it is a device, not a regular file";
    case FileKind::kSocket:
      return "it is a socket, not a regular file";
    case FileKind::kDanglingLink:
      return "it is a link to a missing file";
    default:
      return "it is not a regular file";
  }
}

// Whether `status` is of a file the editor may read or write: a regular one,
// or none yet. `reason` says why not.
bool IsMazeFileOrNone(const FileStatus& status, std::string* reason) {
  if (status.kind == FileKind::kUnknown) {
    *reason = status.reason;
    return false;
  }
  if (status.kind != FileKind::kMissing && status.kind != FileKind::kRegular) {
    *reason = NotAFile(status.kind);
    return false;
  }
  return true;
}

std::string Failure(const char* verb, const QString& path, const std::string& reason) {
  return std::string("cannot ") + verb + " '" + path.toStdString() + "': " + reason;
}

QByteArray Bytes(const MazeCells& cells) {
  return QByteArray(reinterpret_cast<const char*>(cells.data()),
                    static_cast<qsizetype>(cells.size()));
}

// The file's first bytes as a new open reads them; empty when it cannot.
QByteArray ReadAnew(const QString& path, qsizetype size) {
  FileStart start;
  std::string reason;
  return ReadFileStart(path, static_cast<std::uint64_t>(size), &start, &reason) ? start.bytes
                                                                                : QByteArray();
}

// Whether a failed write left the file neither as it was nor as it was
// meant to be.
bool Damaged(const QString& path, const QByteArray& head, const QByteArray& before) {
  const QByteArray now = ReadAnew(path, head.size());
  return now != head && now != before.left(head.size());
}

// A save is done only when the file reads back as written: a file system may
// take a write and keep none of it (fusefat written in place).
bool ReadsBack(const QString& path, const QByteArray& head, const QByteArray& before,
               std::string* error) {
  const QByteArray now = ReadAnew(path, head.size());
  if (now == head) return true;
  *error = Failure("write", path,
                   now == before.left(head.size())
                       ? std::string("the file system did not keep what was written")
                       : std::string("the file reads back other bytes than were written; the "
                                     "file may be damaged"));
  return false;
}

constexpr char kUnsavedSuffix[] = ".save";

// The name of the `number`th copy of unsaved changes beside the maze named
// `maze_name`: Morva.bin.save, Morva.bin.save.1, ... A maze name too long to
// take the suffix is cut to fit first, a character at a time.
QString UnsavedName(QString maze_name, int number) {
  const QString suffix = kUnsavedSuffix + (number == 0 ? QString() : '.' + QString::number(number));
  while (!maze_name.isEmpty() && !FitsOneName(maze_name + suffix)) {
    maze_name.chop(1);
    if (!maze_name.isEmpty() && maze_name.back().isHighSurrogate()) maze_name.chop(1);
  }
  return maze_name + suffix;
}

}  // namespace

FileStamp StampOf(const QString& path) {
  return StatusOf(path).stamp;
}

MazeCells HeadOf(const QString& path) {
  FileStart start;
  std::string reason;
  if (!ReadFileStart(path, kCellCount, &start, &reason)) return MazeCells();
  return MazeCells(start.bytes.begin(), start.bytes.end());
}

bool ChangedSince(const QString& path, const FileStamp& last, const MazeCells& cells) {
  const FileStamp now = StampOf(path);
  if (!now.exists) return false;
  if (now != last) return true;
  // Unreadable now: the save fails on its own and overwrites nothing.
  const MazeCells head = HeadOf(path);
  return !head.empty() && head != cells;
}

bool ReadMazeFile(const QString& path, MazeLoad* load, std::string* error) {
  *load = MazeLoad();
  auto fail = [&](const std::string& reason) {
    *error = Failure("read", path, reason);
    return false;
  };
  const FileStatus status = StatusOf(path);
  std::string reason;
  // A FIFO would block the start until some writer came; nothing but a
  // regular file is opened.
  if (!IsMazeFileOrNone(status, &reason)) return fail(reason);
  FileStart start;
  if (status.kind == FileKind::kRegular) {
    if (!ReadFileStart(path, kCellCount, &start, &reason)) return fail(reason);
    if (start.kind != FileKind::kRegular) return fail(NotAFile(start.kind));
    // Taken before the read: a change that slips in between is asked about.
    load->stamp = start.stamp;
    load->file_length = start.length;
  }
  // No file, or an empty one, is a blank maze; nothing is created on disk.
  if (start.bytes.isEmpty())
    load->cells.assign(kCellCount, 0);
  else
    load->cells.assign(start.bytes.begin(), start.bytes.end());
  return true;
}

bool WriteMazeFile(const QString& path, const MazeCells& cells, std::string* error) {
  auto fail = [&](const std::string& reason) {
    *error = Failure("write", path, reason);
    return false;
  };
  const FileStatus status = StatusOf(path);
  std::string reason;
  if (!IsMazeFileOrNone(status, &reason)) return fail(reason);
  const bool exists = status.kind == FileKind::kRegular;
  if (exists && !MayWrite(path, &reason)) return fail("the file cannot be written: " + reason);

  // The game may keep data past the grid; it is carried over as it is now.
  const QByteArray head = Bytes(cells);
  // What the file held, to tell afterwards whether a failure left it so.
  FileStart before;
  if (exists && !ReadFileStart(path, head.size(), &before, &reason)) return fail(reason);
  switch (ReplaceFileStart(path, head, &reason)) {
    case Replacement::kDone:
      return ReadsBack(path, head, before.bytes, error);
    case Replacement::kFailed:
      return fail(reason);
    case Replacement::kRefused:
      if (!exists)
        return fail("the folder '" + QFileInfo(path).absolutePath().toStdString() +
                    "' cannot take a new file: " + reason);
      break;
  }
  // The file itself is writable: it is written over in place, and put back
  // as it was if that fails.
  if (OverwriteFileStart(path, head, before, &reason))
    return ReadsBack(path, head, before.bytes, error);
  return fail(reason + (Damaged(path, head, before.bytes) ? "; the file may be damaged" : ""));
}

bool WriteUnsavedCopy(const QString& maze_path, const MazeCells& cells, QString* written_to,
                      std::string* error) {
  const QFileInfo maze(maze_path);
  // The folder as the maze's path names it, "" for the current one.
  const QString folder = maze_path.left(maze_path.size() - maze.fileName().size());
  const QByteArray bytes = Bytes(cells);
  std::string reason;
  bool exists = true;
  // As terminal editors do: the first free name of Morva.bin.save,
  // Morva.bin.save.1, ...
  for (int number = 0; exists; ++number) {
    *written_to = folder + UnsavedName(maze.fileName(), number);
    if (CreateNewFile(*written_to, bytes, maze_path, &reason, &exists)) return true;
  }
  *error = Failure("write", *written_to, reason);
  return false;
}

QStringList UnsavedCopies(const QString& maze_path) {
  const QFileInfo maze(maze_path);
  const QString folder = maze_path.left(maze_path.size() - maze.fileName().size());
  const QString first = UnsavedName(maze.fileName(), 0);
  // Named as WriteUnsavedCopy names them, whatever gaps the user left:
  // "Morva.bin.save.old" and "Morva.bin.save.01" are someone else's.
  QList<std::pair<int, QString>> found;
  for (const QString& name : NamesIn(folder)) {
    int number = 0;
    if (name != first) {
      bool digits = false;
      number = name.mid(name.lastIndexOf('.') + 1).toInt(&digits);
      if (!digits || number <= 0 || name != UnsavedName(maze.fileName(), number)) continue;
    }
    if (StatusOf(folder + name).kind == FileKind::kRegular) found.append({number, folder + name});
  }
  std::sort(found.begin(), found.end());
  QStringList paths;
  for (const auto& entry : found) paths.append(entry.second);
  return paths;
}

}  // namespace morvapaint
