// The file that keeps the maze between sessions, "Morva.bin": the cells'
// bytes and nothing else, read at the start and written by a save.
#pragma once

#include <QString>
#include <cstdint>
#include <string>

#include "cell_codes.h"
#include "platform.h"

namespace morvapaint {

inline constexpr char kMazeFileName[] = "Morva.bin";

// Not `exists` for anything but a regular file, which no save overwrites.
FileStamp StampOf(const QString& path);

// Whether a save would overwrite what another program wrote since `last`: the
// file is there and its size or time differ. A file removed since holds
// nothing a save could lose; a directory in its place only makes it fail.
bool ChangedSince(const QString& path, const FileStamp& last);

struct MazeLoad {
  MazeCells cells;
  std::uint64_t file_length = 0;  // 0 when there was no file or it was empty
  FileStamp stamp;
};

// Reads at most the grid's worth of bytes. A missing or empty file gives a
// blank maze of zeros, and nothing is created on disk. Anything but a regular
// file (a directory, a FIFO, a device) is refused without being opened.
bool ReadMazeFile(const QString& path, MazeLoad* load, std::string* error);

// Writes `cells` from offset 0 and keeps whatever the file holds past them.
// The old file is replaced in one step and keeps its permissions, so a
// failure never leaves a half-written maze. Where the folder cannot take the
// temporary file but the file itself is writable, the cells are written over
// the file in place, and put back as they were if that write fails.
bool WriteMazeFile(const QString& path, const MazeCells& cells, std::string* error);

}  // namespace morvapaint
