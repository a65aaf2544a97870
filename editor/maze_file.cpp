#include "maze_file.h"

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

}  // namespace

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
  const QFileInfo info(Q(path));
  QByteArray bytes;
  if (info.exists() || info.isSymLink()) {
    QFile file(Q(path));
    if (info.isDir()) {
      *error = "cannot read '" + path + "': it is a directory";
      return false;
    }
    if (!file.open(QIODevice::ReadOnly)) {
      *error = "cannot read '" + path + "': " + Reason(file);
      return false;
    }
    load->file_length = static_cast<std::uint64_t>(file.size());
    const auto wanted = std::min<std::uint64_t>(load->file_length, kCellCount);
    bytes = file.read(static_cast<qint64>(wanted));
    if (static_cast<std::uint64_t>(bytes.size()) != wanted) {
      *error = "cannot read '" + path + "': " + Reason(file);
      return false;
    }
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
  QSaveFile out(Q(path));
  // Unbuffered: a buffered QSaveFile meets a full disk only while committing,
  // where a short write goes unnoticed and a cut file replaces the maze.
  if (!out.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) return fail(Reason(out));
  const auto size = static_cast<qint64>(cells.size());
  std::string reason;
  if (!WriteAll(out, reinterpret_cast<const char*>(cells.data()), size, &reason))
    return fail(reason);

  // The game may keep data past the grid; it is carried over as it is now.
  QFile old(Q(path));
  if (old.exists() && old.size() > size) {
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
