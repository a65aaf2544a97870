/*
 * Draws the maze as a grid of squares and turns mouse and keyboard input into signals about cells;
 * the maze is only read here, and its own signals bring the repaints. The side of a square is kept
 * in device pixels, while Qt's events and update rectangles are in logical ones, so cellRect and
 * cellAt convert between the two. The cursor cell is shared by mouse, keyboard, painting and
 * screen readers, and input changes it through moveCursor alone. A press also stores the point
 * from which the following drag is traced.
 */
#include "grid_view.h"

#include <QAccessible>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <algorithm>

#include "box_painting.h"
#include "grid_accessible.h"
#include "twips.h"
#include "window_placement.h"

namespace morvapaint {
namespace {

constexpr int kCellTwips = 180;
const QSize kCells(kColumns, kRows);

}  // namespace

// Rounded to whole device pixels, so that all squares come out equally wide at fractional ratios
// too.
int NominalSquareSide(qreal device_pixel_ratio) {
  return qRound(Twips(kCellTwips) * device_pixel_ratio);
}

GridView::GridView(const Maze* maze, QWidget* parent)
    : QWidget(parent), maze_(maze), side_(NominalSquareSide(devicePixelRatioF())) {
  setFixedSize(GridSize(side_, devicePixelRatioF(), kCells));
  // Qt no longer clears the background, so paintEvent has to fill every pixel it is asked for.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setFocusPolicy(Qt::StrongFocus);
  InstallGridAccessibility();
  connect(maze_, &Maze::cellChanged, this, &GridView::cellChanged);
  connect(maze_, &Maze::reset, this, qOverload<>(&QWidget::update));
}

void GridView::setSquareSide(int side) {
  if (side == side_) return;
  side_ = side;
  setFixedSize(GridSize(side_, devicePixelRatioF(), kCells));
  update();
}

// In logical pixels, rounded outwards so that an update covers the whole square: with side 15 at
// ratio 2, cell 1 spans 7.5 to 15 and gives x = 7, width 8.
QRect GridView::cellRect(int index) const {
  const qreal side = side_ / devicePixelRatioF();
  return QRectF((index % kColumns) * side, (index / kColumns) * side, side, side).toAlignedRect();
}

int GridView::cellAt(QPointF pos) const {
  const QPointF device = pos * devicePixelRatioF();
  // Tested before the casts, which cut towards zero and would put -0.5 into column 0. With side 12
  // at ratio 1, the point (30, 13) is column 2, row 1, cell 34.
  if (device.x() < 0 || device.y() < 0) return -1;
  const int column = static_cast<int>(device.x()) / side_,
            row = static_cast<int>(device.y()) / side_;
  return column < kColumns && row < kRows ? CellIndex(column, row) : -1;
}

QColor GridView::cellColour(int index) const {
  if (maze_->hasData(index))
    if (std::optional<Colour> c = CodeColour(maze_->cells()[index]))
      return QColor(c->red, c->green, c->blue);
  // A code without a colour keeps the look the cell had at the start.
  return palette().color(QPalette::Base);
}

void GridView::cellChanged(int index) {
  update(cellRect(index));
  // The description contains the cell's code, so a change under the cursor also changes the name a
  // reader has just spoken.
  if (index == cursor_) {
    QAccessibleEvent changed(this, QAccessible::NameChanged);
    changed.setChild(index);
    QAccessible::updateAccessibility(&changed);
  }
}

void GridView::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  // Squares are drawn in device pixels, each a whole number of them wide.
  const qreal ratio = devicePixelRatioF();
  painter.setWorldTransform(QTransform::fromScale(1 / ratio, 1 / ratio));
  const QRect dirty =
      QTransform::fromScale(ratio, ratio).mapRect(QRectF(event->rect())).toAlignedRect();
  const QSize grid = kCells * side_;
  // The widget can be larger than its squares; this remainder must be painted as well, since
  // nothing else clears it.
  const QRegion beyond = QRegion(dirty) - QRegion(QRect(QPoint(), grid));
  for (const QRect& r : beyond) painter.fillRect(r, Qt::black);  // what whole squares leave over
  const QColor border = SquareBorder(palette());                 // the cells' single-line border
  const int line = OutlineWidth(ratio);
  for (int i = 0; i < kCellCount; ++i) {
    const QRect r((i % kColumns) * side_, (i / kColumns) * side_, side_, side_);
    if (dirty.intersects(r)) PaintOutlinedDeviceBox(painter, r, cellColour(i), border, line);
  }
  if (hasFocus()) {
    // Two rings, light around dark, inside the outline: one of them stands
    // out on any colour.
    const QRect r((cursor_ % kColumns) * side_, (cursor_ / kColumns) * side_, side_, side_);
    const QRect inside = r.adjusted(line, line, -line, -line);
    painter.fillRect(inside, Qt::white);
    painter.fillRect(inside.adjusted(line, line, -line, -line), Qt::black);
    painter.fillRect(inside.adjusted(2 * line, 2 * line, -2 * line, -2 * line),
                     cellColour(cursor_));
  }
}

// Serves both the tooltip and the screen reader. Places count from 0: cell 34 holding code 0 reads
// "Column 2, row 1, cell 34: empty".
QString GridView::cellDescription(int index) const {
  QString place =
      tr("Column %1, row %2, cell %3").arg(index % kColumns).arg(index / kColumns).arg(index);
  if (!maze_->hasData(index)) return tr("%1: no data").arg(place);
  const CellCode code = maze_->cells()[index];
  QString what;
  if (std::optional<std::string> caption = CodeCaption(code))
    what = QString::fromStdString(*caption);
  else if (code == 0)
    what = tr("empty");
  else if (code == 5)
    what = tr("white");
  else
    what = tr("code %1").arg(code);
  return tr("%1: %2").arg(place, what);
}

bool GridView::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    const int index = cellAt(help->pos());
    if (index < 0) {
      QToolTip::hideText();
    } else {
      // Given the cell's rectangle, Qt hides the tip once the mouse leaves that cell.
      QToolTip::showText(help->globalPos(), cellDescription(index), this, cellRect(index));
    }
    return true;
  }
  return QWidget::event(event);
}

// A press beside the squares is still reported, as -1, but leaves the cursor where it was.
void GridView::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  drag_last_ = event->position();
  const int index = cellAt(drag_last_);
  if (index >= 0) moveCursor(index);
  emit cellPressed(index);
}

void GridView::mouseMoveEvent(QMouseEvent* event) {
  if (!(event->buttons() & Qt::LeftButton)) return;
  // A fast drag jumps several cells between two events; walk the segment in
  // steps under half a cell so that none is skipped.
  const QPointF to = event->position();
  const QPointF delta = to - drag_last_;
  const qreal half_square = side_ / devicePixelRatioF() / 2;
  // With side 12 at ratio 1, a move of 36 to the right gives 36 / 6 = 6 steps. At least one step
  // is made, so the end point is always reported; a cell may be reported several times running,
  // and points off the grid as -1.
  const int steps = std::max(1, static_cast<int>(delta.manhattanLength() / half_square));
  for (int k = 1; k <= steps; ++k) emit cellDraggedOver(cellAt(drag_last_ + delta * k / steps));
  drag_last_ = to;
}

void GridView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) emit buttonReleased();
}

void GridView::keyPressEvent(QKeyEvent* event) {
  const int column = cursor_ % kColumns, row = cursor_ / kColumns;
  // Clamping stops the cursor at the edges: Left in column 0 stays there and does not wrap into
  // the row above.
  auto to = [](int c, int r) {
    return CellIndex(std::clamp(c, 0, kColumns - 1), std::clamp(r, 0, kRows - 1));
  };
  // Keys with Ctrl, Alt or the like are passed on, so that shortcuts keep working.
  if (event->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier))
    return QWidget::keyPressEvent(event);
  switch (event->key()) {
    case Qt::Key_Left:
      return moveCursor(to(column - 1, row));
    case Qt::Key_Right:
      return moveCursor(to(column + 1, row));
    case Qt::Key_Up:
      return moveCursor(to(column, row - 1));
    case Qt::Key_Down:
      return moveCursor(to(column, row + 1));
    case Qt::Key_Home:
      return moveCursor(to(0, row));
    case Qt::Key_End:
      return moveCursor(to(kColumns - 1, row));
    case Qt::Key_PageUp:
      return moveCursor(to(column, 0));
    case Qt::Key_PageDown:
      return moveCursor(to(column, kRows - 1));
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
      emit cellActivated(cursor_);
      return;
    default:
      return QWidget::keyPressEvent(event);
  }
}

// The old square is marked for repaint before the cursor moves, or its rings would stay behind.
// The focus event goes out even when the index is unchanged, which focusInEvent depends on.
void GridView::moveCursor(int index) {
  if (!hasFocus()) {
    cursor_ = index;  // its frame is shown only with the focus
    return;
  }
  if (index != cursor_) {
    update(cellRect(cursor_));
    cursor_ = index;
    update(cellRect(cursor_));
  }
  QAccessibleEvent focus(this, QAccessible::Focus);
  focus.setChild(cursor_);
  QAccessible::updateAccessibility(&focus);
}

// Only the cursor's square shows the focus; QWidget's own handlers would
// repaint the whole grid. Screen readers are told of the grid's focus after
// this handler: the cursor square's is told after that, so that it is the
// one they name.
void GridView::focusInEvent(QFocusEvent*) {
  update(cellRect(cursor_));
  QMetaObject::invokeMethod(
      this,
      [this] {
        // The focus may have gone again by the time the queued call runs.
        if (hasFocus()) moveCursor(cursor_);
      },
      Qt::QueuedConnection);
}

// By the time of the repaint hasFocus is false, so the square is drawn without its rings.
void GridView::focusOutEvent(QFocusEvent*) {
  update(cellRect(cursor_));
}

}  // namespace morvapaint
