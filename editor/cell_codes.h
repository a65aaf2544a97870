// The maze's cells: 32 x 44 of one byte each, what each code looks like, what
// the legend calls it, and how a click moves it on.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace morvapaint {

inline constexpr int kColumns = 32;
inline constexpr int kRows = 44;
inline constexpr int kCellCount = kColumns * kRows;  // 1408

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

}  // namespace morvapaint
