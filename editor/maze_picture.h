// A maze as a picture: the grid as the editor shows it, for level documents,
// bug reports and file managers' thumbnails. Needs no display.
#pragma once

#include <QImage>
#include <QString>
#include <string>

#include "cell_codes.h"

namespace morvapaint {

// Scale 1 draws each square 12 pixels wide, as the editor does at 96 dots
// per inch; the largest scale keeps a picture near 50 megabytes in memory.
inline constexpr int kMaxPictureScale = 8;

// Each cell a square of its code's colour inside a dark outline; a cell with
// no data or a code without a colour in the plain look of a light desktop.
QImage MazePicture(const MazeCells& cells, int scale);

// Writes the picture of the maze file `maze_path` to `png_path` as a PNG. An
// old picture is replaced in one step, so nothing half-written is ever left
// there; an empty file (a thumbnail service's) is written in place. The maze
// itself is never written over.
bool ExportMazePicture(const QString& maze_path, const QString& png_path, int scale,
                       std::string* error);

}  // namespace morvapaint
