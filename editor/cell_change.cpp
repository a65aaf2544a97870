#include "cell_change.h"

#include <QCoreApplication>

namespace morvapaint {

CellChange::CellChange(MazeCells* cells, std::function<void(int)> changed, int stroke, int index,
                       CellCode code)
    : cells_(cells), changed_(std::move(changed)), stroke_(stroke) {
  edits_.push_back({index, (*cells)[index], code});
  setText(QCoreApplication::translate("CellChange", "Paint"));
}

void CellChange::undo() {
  for (auto it = edits_.rbegin(); it != edits_.rend(); ++it) {
    (*cells_)[it->index] = it->before;
    changed_(it->index);
  }
}

void CellChange::redo() {
  for (const Edit& e : edits_) {
    (*cells_)[e.index] = e.after;
    changed_(e.index);
  }
}

bool CellChange::mergeWith(const QUndoCommand* other) {
  auto* next = static_cast<const CellChange*>(other);
  if (next->stroke_ != stroke_) return false;
  edits_.insert(edits_.end(), next->edits_.begin(), next->edits_.end());
  return true;
}

}  // namespace morvapaint
