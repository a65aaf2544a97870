// One undoable change of cells: a click, or every cell one drag painted.
#pragma once

#include <QUndoCommand>
#include <functional>
#include <vector>

#include "cell_codes.h"

namespace morvapaint {

class CellChange : public QUndoCommand {
 public:
  // `changed` repaints a cell after its code has changed.
  CellChange(MazeCells* cells, std::function<void(int)> changed, int stroke, int index,
             CellCode code);

  void undo() override;
  void redo() override;
  int id() const override { return 1; }
  // Changes from the same press of the mouse button make one undo step.
  bool mergeWith(const QUndoCommand* other) override;

 private:
  struct Edit {
    int index;
    CellCode before, after;
  };
  MazeCells* cells_;
  std::function<void(int)> changed_;
  int stroke_;
  std::vector<Edit> edits_;
};

}  // namespace morvapaint
