#include "maze_file.h"

#include <QFileInfo>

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

std::string Failure(const char* verb, const QString& path, const std::string& reason) {
  return std::string("cannot ") + verb + " '" + path.toStdString() + "': " + reason;
}

}  // namespace

FileStamp StampOf(const QString& path) {
  return StatusOf(path).stamp;
}

bool ChangedSince(const QString& path, const FileStamp& last) {
  const FileStamp now = StampOf(path);
  return now.exists && now != last;
}

bool ReadMazeFile(const QString& path, MazeLoad* load, std::string* error) {
  *load = MazeLoad();
  auto fail = [&](const std::string& reason) {
    *error = Failure("read", path, reason);
    return false;
  };
  const FileStatus status = StatusOf(path);
  if (status.kind == FileKind::kUnknown) return fail(status.reason);
  // A FIFO would block the start until some writer came; nothing but a
  // regular file is opened.
  if (status.kind != FileKind::kMissing && status.kind != FileKind::kRegular)
    return fail(NotAFile(status.kind));
  FileStart start;
  if (status.kind == FileKind::kRegular) {
    std::string reason;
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
  if (status.kind == FileKind::kUnknown) return fail(status.reason);
  if (status.kind != FileKind::kMissing && status.kind != FileKind::kRegular)
    return fail(NotAFile(status.kind));
  const bool exists = status.kind == FileKind::kRegular;
  std::string reason;
  if (exists && !MayWrite(path, &reason)) return fail("the file cannot be written: " + reason);

  // The game may keep data past the grid; it is carried over as it is now.
  const QByteArray head(reinterpret_cast<const char*>(cells.data()),
                        static_cast<qsizetype>(cells.size()));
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

}  // namespace morvapaint
