// The main window: the maze as 32 x 44 coloured squares, painted by this one
// widget, and the owner of the maze's cells.
#pragma once

#include <QString>
#include <QUndoStack>
#include <QWidget>
#include <optional>
#include <string>

#include "maze_file.h"

namespace morvapaint {

class Tools;

class MainForm : public QWidget {
  Q_OBJECT

 public:
  explicit MainForm(QString maze_path = kMazeFileName, QWidget* parent = nullptr);

  // Loads the maze and shows this window and the legend window. False, with
  // the reason, when the maze file exists but cannot be read.
  bool Form_Load(std::string* error);

  // Reads the maze file into the cells and repaints them.
  bool ReinitLab(std::string* error);

  // For a program made to end: writes the cells beside the maze file, never
  // over it, and says where, or why they could not be written.
  bool keepUnsavedChanges(std::string* message);

  const MazeCells& cells() const { return MazeCells_; }
  bool hasUnsavedChanges() const { return !undo_stack_.isClean(); }
  QUndoStack* undoStack() { return &undo_stack_; }
  Tools* legend() const { return legend_; }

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
  // grid would not fit on the screen.
  int squareSide() const { return side_; }

 public slots:
  // Writes the cells to the maze file, first asking whether to overwrite it
  // when another program has changed it since. A failure is shown in a
  // message box and the edits stay; returns whether the file was written.
  bool MAJLab();
  void Pixel_Click(int index);

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool event(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  // Tab goes to the legend's button, the one other control.
  bool focusNextPrevChild(bool next) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QColor cellColour(int index) const;
  void cellChanged(int index);
  // Says so when the maze file holds more than the grid.
  void announceKeptTail();
  // Says so when an earlier session left unsaved changes beside the maze.
  void announceUnsavedCopies();
  // Sizes the squares for the screen and places both windows on it.
  void fitOnScreen();
  void setSquareSide(int side);
  void moveCursor(int index);
  // Asks what becomes of unsaved changes; true when the window may close.
  bool mayClose();
  void createActions();
  void paintCell(int index);
  // A click's change of one cell: the next code of the cycle, one undo step.
  // False when the cell ignores clicks.
  bool stepCell(int index);
  bool hasData(int index) const;
  void pushChange(int stroke, int index, CellCode code);

  bool overwriteChangedFile();

  QString maze_path_;
  MazeCells MazeCells_;
  std::uint64_t file_length_ = 0;
  FileStamp stamp_;  // the file as last read or written here
  QUndoStack undo_stack_;
  // A press and drag paints every cell it enters with the code the pressed
  // cell took; all of it is one undo step.
  int stroke_ = 0;
  std::optional<CellCode> stroke_code_;
  QPointF stroke_last_;
  int cursor_ = 0;
  int side_;
  Tools* legend_ = nullptr;
};

}  // namespace morvapaint
