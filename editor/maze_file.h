// The maze model: 32 x 44 cells of one byte each, what each code looks like,
// how a click moves it on, and the file "Morva.bin" that keeps them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace morvapaint {

inline constexpr int kColumns = 32;
inline constexpr int kRows = 44;
inline constexpr int kCellCount = kColumns * kRows;  // 1408
inline constexpr char kMazeFileName[] = "Morva.bin";

using CellCode = std::uint8_t;

// Element i is the code of cell i = column + 32 * row. A maze file shorter
// than the grid gives fewer elements; the cells past them have no data.
using MazeCells = std::vector<CellCode>;

constexpr int CellIndex(int column, int row) {
  return column + kColumns * row;
}

struct Colour {
  std::uint8_t red, green, blue;
  bool operator==(const Colour&) const = default;
};

// None for codes the game has no colour for (7 to 255): such a cell keeps
// its look.
std::optional<Colour> CodeColour(CellCode code);

// What the legend says of a code ("Murs exterieurs."); none for 0, 5 and 7
// to 255, which have no legend row.
std::optional<std::string> CodeCaption(CellCode code);

// The click cycle 0, 1, 2, 3, 4, 6, 0. None for 5 and for 7 to 255, which
// a click leaves alone.
std::optional<CellCode> NextCode(CellCode code);

// What a save compares to tell whether another program has changed the file
// since the editor last read or wrote it.
struct FileStamp {
  bool exists = false;
  std::uint64_t size = 0;
  std::int64_t modified_ns = 0;
  bool operator==(const FileStamp&) const = default;
};

// Not `exists` for anything but a regular file, which no save overwrites.
FileStamp StampOf(const std::string& path);

// Whether a save would overwrite what another program wrote since `last`: the
// file is there and its size or time differ. A file removed since holds
// nothing a save could lose; a directory in its place only makes it fail.
bool ChangedSince(const std::string& path, const FileStamp& last);

struct MazeLoad {
  MazeCells cells;
  std::uint64_t file_length = 0;  // 0 when there was no file or it was empty
  FileStamp stamp;
};

// Reads at most the grid's worth of bytes. A missing or empty file gives a
// blank maze of zeros, and nothing is created on disk. Anything but a regular
// file (a directory, a FIFO, a device) is refused without being opened.
bool ReadMazeFile(const std::string& path, MazeLoad* load, std::string* error);

// Writes `cells` from offset 0 and keeps whatever the file holds past them.
// The old file is replaced in one step and keeps its permissions, so a
// failure never leaves a half-written maze. Where the folder cannot take the
// temporary file but the file itself is writable, the cells are written over
// the file in place, and put back as they were if that write fails.
bool WriteMazeFile(const std::string& path, const MazeCells& cells, std::string* error);

}  // namespace morvapaint
