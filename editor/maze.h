// The maze being edited: its cells, changed in this one place, which tells
// of every change, so that undo steps change the cells and whatever shows
// them repaints on the signal.
#pragma once

#include <QObject>

#include "cell_codes.h"

namespace morvapaint {

class Maze : public QObject {
  Q_OBJECT

 public:
  const MazeCells& cells() const { return cells_; }
  // Cells past the end of a short maze file have no data: they show the
  // window background and ignore clicks.
  bool hasData(int index) const { return index >= 0 && index < static_cast<int>(cells_.size()); }

  void setCode(int index, CellCode code);
  void assign(MazeCells cells);

 signals:
  void cellChanged(int index);
  // Every cell may have changed, and their number with them.
  void reset();

 private:
  MazeCells cells_;
};

}  // namespace morvapaint
