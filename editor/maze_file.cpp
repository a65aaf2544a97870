#include "maze_file.h"

#include <QDir>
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

constexpr char kUnsavedSuffix[] = ".save";

}  // namespace

FileStamp StampOf(const QString& path) {
  return StatusOf(path).stamp;
}

bool ChangedSince(const QString& path, const FileStamp& last, const MazeCells& cells) {
  const FileStamp now = StampOf(path);
  if (!now.exists) return false;
  if (now != last) return true;
  FileStart start;
  std::string reason;
  // Unreadable now: the save fails on its own and overwrites nothing.
  if (!ReadFileStart(path, kCellCount, &start, &reason)) return false;
  return start.bytes != Bytes(cells);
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
  switch (ReplaceFileStart(path, head, &reason)) {
    case Replacement::kDone:
      return true;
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
  bool damaged = false;
  if (OverwriteFileStart(path, head, &reason, &damaged)) return true;
  return fail(reason + (damaged ? "; the file may be damaged" : ""));
}

bool WriteUnsavedCopy(const QString& maze_path, const MazeCells& cells, QString* written_to,
                      std::string* error) {
  const QString first = maze_path + kUnsavedSuffix;
  const QByteArray bytes = Bytes(cells);
  std::string reason;
  bool exists = true;
  // As terminal editors do: the first free name of Morva.bin.save,
  // Morva.bin.save.1, ...
  for (int number = 0; exists; ++number) {
    *written_to = number == 0 ? first : first + '.' + QString::number(number);
    if (CreateNewFile(*written_to, bytes, maze_path, &reason, &exists)) return true;
  }
  *error = Failure("write", *written_to, reason);
  return false;
}

QStringList UnsavedCopies(const QString& maze_path) {
  const QFileInfo maze(maze_path);
  const QString first = maze.fileName() + kUnsavedSuffix;
  QList<std::pair<qulonglong, QString>> found;
  for (const QString& name : maze.dir().entryList(QDir::Files | QDir::Hidden | QDir::System)) {
    bool numbered = name == first;
    qulonglong number = 0;
    if (!numbered && name.startsWith(first + '.')) {
      // Digits only: "Morva.bin.save.old" is someone else's.
      const QString digits = name.mid(first.size() + 1);
      number = digits.toULongLong(&numbered);
      numbered = numbered && number > 0 && digits == QString::number(number);
    }
    if (numbered) found.append({number, maze_path + name.mid(maze.fileName().size())});
  }
  std::sort(found.begin(), found.end());
  QStringList paths;
  for (const auto& entry : found) paths.append(entry.second);
  return paths;
}

}  // namespace morvapaint
