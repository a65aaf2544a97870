// One undoable change of cells: a click, or every cell one drag painted.
#pragma once

#include <QUndoCommand>
#include <vector>

#include "maze.h"

namespace morvapaint {

class CellChange : public QUndoCommand {
 public:
  CellChange(Maze* maze, int stroke, int index, CellCode code);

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
  Maze* maze_;
  int stroke_;
  std::vector<Edit> edits_;
};

}  // namespace morvapaint
