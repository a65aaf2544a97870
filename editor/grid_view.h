// The maze's squares: 32 x 44 of them, painted by this one widget, which
// reports what the pointer and the keys do to them and changes nothing
// itself. The keyboard's cursor square and what screen readers are told
// live here too.
#pragma once

#include <QPointF>
#include <QWidget>

#include "maze.h"

namespace morvapaint {

// A square's side in device pixels where the grid fits the screen.
int NominalSquareSide(qreal device_pixel_ratio);

class GridView : public QWidget {
  Q_OBJECT

 public:
  // Shows `maze`, which must outlive it, and repaints what it says changed.
  GridView(const Maze* maze, QWidget* parent);

  // Where cell `index` is drawn, in this widget's coordinates: the logical
  // pixels its square touches.
  QRect cellRect(int index) const;
  // The cell at `pos`, or -1 outside the grid.
  int cellAt(QPointF pos) const;
  // What the tooltip says of a cell: its place and what it holds. Screen
  // readers are told the same of the keyboard's cursor square.
  QString cellDescription(int index) const;
  // The square the keyboard edits.
  int cursor() const { return cursor_; }
  // A square's side in device pixels: 12 logical pixels, or fewer where the
  // grid would not fit on the screen. The widget takes the grid's size.
  int squareSide() const { return side_; }
  void setSquareSide(int side);

 signals:
  // The left button went down on cell `index`, or -1 beside the grid.
  void cellPressed(int index);
  // With the button held since then, the pointer passed over cell `index`
  // (-1 beside the grid); no cell in between is left out.
  void cellDraggedOver(int index);
  void buttonReleased();
  // Space or Enter on the cursor's cell: what a click does, without a drag.
  void cellActivated(int index);

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool event(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  QColor cellColour(int index) const;
  void cellChanged(int index);
  void moveCursor(int index);

  const Maze* maze_;
  int side_;
  int cursor_ = 0;
  QPointF drag_last_;  // where the pointer was at the last press or move
};

}  // namespace morvapaint
