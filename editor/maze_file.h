// The file that keeps the maze between sessions, "Morva.bin": the cells'
// bytes and nothing else, read at the start and written by a save.
#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <string>

#include "cell_codes.h"
#include "platform.h"

namespace morvapaint {

inline constexpr char kMazeFileName[] = "Morva.bin";

// Not `exists` for anything but a regular file, which no save overwrites.
FileStamp StampOf(const QString& path);

// Whether a save would overwrite what another program wrote since the file
// was last read or written here, with `last` its stamp and `cells` its first
// bytes then: the file is there and its size, its time or those bytes differ
// (a program can put the length and the time back). A file removed since
// holds nothing a save could lose; a directory in its place only makes it
// fail.
bool ChangedSince(const QString& path, const FileStamp& last, const MazeCells& cells);

// The grid's worth of bytes the file starts with now; none where it cannot
// be read.
MazeCells HeadOf(const QString& path);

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
// The old file is replaced in one step by a new one that keeps its owner,
// group, permissions, access list and extended attributes, so a failure never
// leaves a half-written maze. Where no new file can be all that (another
// owner, a group the saver is no member of, more names than one, a folder
// that takes no new file or refuses the swap) but the file itself is
// writable, the cells are written over the file in place, and put back as
// they were if that write fails. A link is followed: its target is written.
bool WriteMazeFile(const QString& path, const MazeCells& cells, std::string* error);

// For an editor made to end with unsaved changes: writes `cells`, and what
// the maze file holds past them, to a new file beside the maze named after it
// with ".save" added ("Morva.bin.save"), or ".save.1", ".save.2", ... when
// that is taken. Never writes over any file; `written_to` names the new one.
bool WriteUnsavedCopy(const QString& maze_path, const MazeCells& cells, QString* written_to,
                      std::string* error);

// The files WriteUnsavedCopy has left beside the maze, ".save" first.
QStringList UnsavedCopies(const QString& maze_path);

}  // namespace morvapaint
