/*
 * Stores each change before signalling it, so slots read the new cells.
 */
#include "maze.h"

namespace morvapaint {

void Maze::setCode(int index, CellCode code) {
  // hasData(index) must hold here.
  cells_[index] = code;
  emit cellChanged(index);
}

void Maze::assign(MazeCells cells) {
  cells_ = std::move(cells);
  emit reset();
}

}  // namespace morvapaint
