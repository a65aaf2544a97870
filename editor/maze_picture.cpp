#include "maze_picture.h"

#include <QBuffer>
#include <QFileInfo>
#include <QPainter>
#include <QSaveFile>
#include <cerrno>
#include <cstring>

#include "maze_file.h"
#include "platform.h"
#include "twips.h"

namespace morvapaint {
namespace {

constexpr int kCellTwips = 180;
// The editor's squares on the usual light scheme: the window's base colour
// where a cell shows no code, and the text colour's dark outline.
constexpr QRgb kNoColour = qRgb(255, 255, 255);
constexpr QRgb kOutline = qRgb(0, 0, 0);

std::string Failure(const char* verb, const QString& path, const std::string& reason) {
  return std::string("cannot ") + verb + " '" + path.toStdString() + "': " + reason;
}

}  // namespace

QImage MazePicture(const MazeCells& cells, int scale) {
  const int side = Twips(kCellTwips) * scale, line = scale;
  QImage picture(kColumns * side, kRows * side, QImage::Format_RGB32);
  QPainter painter(&picture);
  for (int i = 0; i < kCellCount; ++i) {
    QRgb fill = kNoColour;
    if (i < static_cast<int>(cells.size()))
      if (std::optional<Colour> c = CodeColour(cells[i])) fill = qRgb(c->red, c->green, c->blue);
    const QRect square((i % kColumns) * side, (i / kColumns) * side, side, side);
    painter.fillRect(square, QColor(kOutline));
    painter.fillRect(square.adjusted(line, line, -line, -line), QColor(fill));
  }
  return picture;
}

bool ExportMazePicture(const QString& maze_path, const QString& png_path, int scale,
                       std::string* error) {
  // The editor opens a missing maze as a new one; a picture of it would only
  // hide a mistyped name.
  if (StatusOf(maze_path).kind == FileKind::kMissing) {
    *error = Failure("read", maze_path, "No such file or directory");
    return false;
  }
  MazeLoad load;
  if (!ReadMazeFile(maze_path, &load, error)) return false;

  const FileStatus target = StatusOf(png_path);
  if (target.kind != FileKind::kMissing && target.kind != FileKind::kRegular) {
    *error =
        Failure("write", png_path,
                target.kind == FileKind::kUnknown ? target.reason : "it is not a regular file");
    return false;
  }
  const QFileInfo maze(maze_path), png(png_path);
  if (target.kind == FileKind::kRegular && maze.canonicalFilePath() == png.canonicalFilePath()) {
    *error = Failure("write", png_path, "it is the maze itself");
    return false;
  }
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  MazePicture(load.cells, scale).save(&buffer, "PNG");
  // A thumbnail service makes the empty file it reads the picture back from,
  // and may read it through the file it holds open, which a new file in its
  // place would never reach. An empty file has nothing to lose: it is
  // written in place, and made empty again should that fail.
  if (target.kind == FileKind::kRegular && target.stamp.size == 0) {
    std::string reason;
    if (OverwriteFileStart(png_path, bytes, FileStart(), &reason)) return true;
    *error = Failure("write", png_path, reason);
    return false;
  }
  // Written whole and flushed before the swap: QSaveFile alone would commit
  // a file cut short where a write reached a file size limit.
  QSaveFile file(png_path);
  errno = 0;
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.flush() ||
      !file.commit()) {
    // Qt names no reason for a failed write; the system's is still there.
    *error = Failure("write", png_path,
                     errno != 0 && file.error() != QFileDevice::OpenError
                         ? std::strerror(errno)
                         : file.errorString().toStdString());
    file.cancelWriting();
    return false;
  }
  return true;
}

}  // namespace morvapaint
