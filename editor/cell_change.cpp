/*
 * Keeps cell edits as before and after codes, gathering those of one stroke into a single command.
 */
#include "cell_change.h"

#include <QCoreApplication>

namespace morvapaint {

CellChange::CellChange(Maze* maze, int stroke, int index, CellCode code)
    : maze_(maze), stroke_(stroke) {
  // Reads the old code now, before redo() overwrites it.
  edits_.push_back({index, maze->cells()[index], code});
  setText(QCoreApplication::translate("CellChange", "Paint"));
}

void CellChange::undo() {
  // Newest first: a cell painted 0 to 1 to 2 must end at 0, not 1.
  for (auto it = edits_.rbegin(); it != edits_.rend(); ++it) maze_->setCode(it->index, it->before);
}

void CellChange::redo() {
  for (const Edit& e : edits_) maze_->setCode(e.index, e.after);
}

bool CellChange::mergeWith(const QUndoCommand* other) {
  auto* next = static_cast<const CellChange*>(other);
  if (next->stroke_ != stroke_) return false;
  edits_.insert(edits_.end(), next->edits_.begin(), next->edits_.end());
  return true;
}

}  // namespace morvapaint
