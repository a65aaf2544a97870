// The main window: the owner of the maze's cells and of their file, the
// window that runs the save and the close, and around the squares that show
// the cells (GridView), which report clicks and drags to it.
#pragma once

#include <QPointer>
#include <QString>
#include <QUndoStack>
#include <QWidget>
#include <memory>
#include <optional>
#include <string>

#include "grid_view.h"
#include "maze.h"
#include "maze_file.h"
#include "save_questions.h"

namespace morvapaint {

class Tools;

class MainForm : public QWidget {
  Q_OBJECT

 public:
  explicit MainForm(QString maze_path = kMazeFileName, QWidget* parent = nullptr);
  ~MainForm() override;

  // Loads the maze and shows this window and the legend window. False, with
  // the reason, when the maze file exists but cannot be read.
  bool Form_Load(std::string* error);

  // Reads the maze file into the cells, which the squares then show.
  bool ReinitLab(std::string* error);

  // For a program made to end: writes unsaved changes beside the maze file,
  // never over it. What to report of it: where they went, or why they could
  // not be written; none when nothing was unsaved.
  std::optional<std::string> keepUnsavedChanges();

  // Where a save and a close ask their questions; message boxes over this
  // window until then. Not owned.
  void askThrough(SaveQuestions* questions) { questions_ = questions; }

  const MazeCells& cells() const { return maze_.cells(); }
  bool hasUnsavedChanges() const { return !undo_stack_.isClean(); }
  QUndoStack* undoStack() { return &undo_stack_; }
  Tools* legend() const { return legend_; }

  // The squares, cell i the i-th: one widget shows them all.
  GridView* Pixel = nullptr;

 public slots:
  // Writes the cells to the maze file, first asking whether to overwrite it
  // when another program has changed it since. A failure is told and the
  // edits stay; returns whether the file was written.
  bool MAJLab();
  // A click's change of cell `index`: the next code of the cycle, one undo
  // step; and the start of a drag that paints that code.
  void Pixel_Click(int index);

 protected:
  // Tab goes to the legend's button, the one other control.
  bool focusNextPrevChild(bool next) override;
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Says so when the maze file holds more than the grid.
  void announceKeptTail();
  // Says so when an earlier session left unsaved changes beside the maze.
  void announceUnsavedCopies();
  // Sizes the squares for the screen and places both windows on it.
  void fitOnScreen();
  // Gives the keyboard to the notice shown at start, or else to the grid.
  void activateAtStart();
  // Makes the legend a panel of this window, right of the squares.
  void takeInLegend();
  // The same, where a compositor's window manager for X programs has laid
  // the legend on the grid instead of where it was asked.
  void takeInLegendIfLaidOnGrid();
  // The same once the event being handled is done with.
  void takeInLegendIfLaidOnGridLater();
  void setSquareSide(int side);
  // Asks what becomes of unsaved changes; true when the window may close.
  bool mayClose();
  void createActions();
  void connectSquares();
  // False when the cell ignores clicks.
  bool stepCell(int index);
  void paintCell(int index);
  void pushChange(int stroke, int index, CellCode code);

  QString maze_path_;
  Maze maze_;
  std::uint64_t file_length_ = 0;
  // The file as last read or written here: its stamp and its first bytes.
  FileStamp stamp_;
  MazeCells on_disk_;
  QUndoStack undo_stack_;
  // A press and drag paints every cell it enters with the code the pressed
  // cell took; all of it is one undo step.
  int stroke_ = 0;
  std::optional<CellCode> stroke_code_;
  Tools* legend_ = nullptr;
  // The windows not yet shown on the screen; the keyboard is given once
  // both are.
  int unexposed_ = 2;
  // Until the user's first key or click: a desktop that gives the keyboard
  // to the window it showed last is overruled.
  bool starting_ = true;
  QPointer<QWidget> start_notice_;
  // Whether the windows were last placed with the legend over no square.
  bool placed_apart_ = false;
  int resizes_asked_again_ = 0;
  std::unique_ptr<SaveQuestions> message_boxes_;
  SaveQuestions* questions_;
};

}  // namespace morvapaint
