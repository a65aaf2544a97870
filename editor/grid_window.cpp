#include "grid_window.h"

#include <QAction>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QToolTip>
#include <QWindow>

#include "box_painting.h"
#include "cell_change.h"
#include "legend_window.h"
#include "message_box.h"
#include "twips.h"
#include "window_placement.h"

namespace morvapaint {
namespace {

constexpr int kCellTwips = 180;
// Where the client area's top-left corner first goes on the screen.
constexpr QPoint kMainFormTopLeft(Twips(2595), Twips(2940));

}  // namespace

MainForm::MainForm(QString maze_path, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      maze_path_(std::move(maze_path)) {
  setWindowTitle(QStringLiteral("Morvane creator."));
  setAutoFillBackground(true);
  QPalette p = palette();
  p.setColor(QPalette::Window, Qt::black);
  setPalette(p);
  // The client area is exactly the grid; the window manager adds the frame.
  const QSize grid(Twips(kCellTwips) * kColumns, Twips(kCellTwips) * kRows);
  setGeometry(QRect(kMainFormTopLeft, grid));
  setFixedSize(grid);
  setAttribute(Qt::WA_OpaquePaintEvent);
  createActions();
}

void MainForm::createActions() {
  auto* save = new QAction(tr("Save"), this);
  save->setShortcuts(QKeySequence::Save);
  connect(save, &QAction::triggered, this, &MainForm::MAJLab);

  QAction* undo = undo_stack_.createUndoAction(this);
  undo->setShortcuts(QKeySequence::Undo);
  QAction* redo = undo_stack_.createRedoAction(this);
  QList<QKeySequence> redo_keys = QKeySequence::keyBindings(QKeySequence::Redo);
  for (const QKeySequence& key :
       {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)})
    if (!redo_keys.contains(key)) redo_keys.append(key);
  redo->setShortcuts(redo_keys);

  addActions({save, undo, redo});
}

bool MainForm::Form_Load(std::string* error) {
  if (!ReinitLab(error)) return false;
  legend_ = new Tools(this);
  connect(legend_, &Tools::saveRequested, this, &MainForm::MAJLab);
  legend_->addActions(actions());  // the keys work from either window
  fitOnScreen();
  show();
  legend_->show();
  // The window manager's frames are known once the windows are on screen.
  for (QWidget* window : {static_cast<QWidget*>(this), static_cast<QWidget*>(legend_)})
    window->windowHandle()->installEventFilter(this);
  announceKeptTail();
  return true;
}

bool MainForm::ReinitLab(std::string* error) {
  MazeLoad load;
  if (!ReadMazeFile(maze_path_, &load, error)) return false;
  MazeCells_ = std::move(load.cells);
  file_length_ = load.file_length;
  stamp_ = load.stamp;
  undo_stack_.clear();
  update();
  if (isVisible()) announceKeptTail();
  return true;
}

void MainForm::announceKeptTail() {
  if (file_length_ <= static_cast<std::uint64_t>(kCellCount)) return;
  ShowNotice(this, "keptTailNotice",
             tr("%1 holds %2 bytes; the maze is its first %3. The other %4 "
                "bytes are kept unchanged when you save.")
                 .arg(maze_path_)
                 .arg(file_length_)
                 .arg(kCellCount)
                 .arg(file_length_ - kCellCount));
}

void MainForm::fitOnScreen() {
  const QScreen* screen = QGuiApplication::screenAt(geometry().center());
  if (!screen) screen = this->screen();
  const WindowFrames now{frameGeometry(), legend_->frameGeometry()};
  const WindowFrames fitted = FitOnScreen(now, screen->availableGeometry());
  if (fitted.grid != now.grid) move(pos() + fitted.grid.topLeft() - now.grid.topLeft());
  if (fitted.legend != now.legend)
    legend_->move(legend_->pos() + fitted.legend.topLeft() - now.legend.topLeft());
}

bool MainForm::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Expose && static_cast<QWindow*>(watched)->isExposed()) {
    // Once per window: after that, where the user puts it is where it stays.
    watched->removeEventFilter(this);
    fitOnScreen();
  }
  return false;
}

bool MainForm::overwriteChangedFile() {
  return AskUser(this, QMessageBox::Warning,
                 tr("%1 was changed by another program. Overwrite it?").arg(maze_path_),
                 QMessageBox::Yes | QMessageBox::Cancel, QMessageBox::Cancel,
                 {{QMessageBox::Yes, tr("Overwrite")}}) == QMessageBox::Yes;
}

bool MainForm::MAJLab() {
  if (ChangedSince(maze_path_, stamp_) && !overwriteChangedFile()) return false;
  std::string error;
  const bool written = WriteMazeFile(maze_path_, MazeCells_, &error);
  // Even a failed write in place touches the file; that is no other program.
  stamp_ = StampOf(maze_path_);
  if (!written) {
    AskUser(this, QMessageBox::Warning,
            tr("The maze was not saved; your changes are still here.\n\n%1")
                .arg(QString::fromStdString(error)));
    return false;
  }
  undo_stack_.setClean();
  return true;
}

void MainForm::Pixel_Click(int index) {
  stroke_code_.reset();
  if (!hasData(index)) return;
  std::optional<CellCode> next = NextCode(MazeCells_[index]);
  if (!next) return;
  stroke_code_ = next;
  pushChange(++stroke_, index, *next);
}

void MainForm::paintCell(int index) {
  if (!stroke_code_ || !hasData(index)) return;
  const CellCode code = MazeCells_[index];
  // Only cells in the click cycle take paint; white and unknown codes stay.
  if (code == *stroke_code_ || !NextCode(code)) return;
  pushChange(stroke_, index, *stroke_code_);
}

// Cells past the end of a short maze file have no data: they show the window
// background and ignore clicks.
bool MainForm::hasData(int index) const {
  return index >= 0 && index < static_cast<int>(MazeCells_.size());
}

void MainForm::pushChange(int stroke, int index, CellCode code) {
  undo_stack_.push(new CellChange(
      &MazeCells_, [this](int i) { cellChanged(i); }, stroke, index, code));
}

QRect MainForm::cellRect(int index) {
  const int side = Twips(kCellTwips);
  return QRect((index % kColumns) * side, (index / kColumns) * side, side, side);
}

int MainForm::cellAt(QPoint pos) {
  const int side = Twips(kCellTwips);
  if (pos.x() < 0 || pos.y() < 0) return -1;
  const int column = pos.x() / side, row = pos.y() / side;
  return column < kColumns && row < kRows ? CellIndex(column, row) : -1;
}

QColor MainForm::cellColour(int index) const {
  if (hasData(index))
    if (std::optional<Colour> c = CodeColour(MazeCells_[index]))
      return QColor(c->red, c->green, c->blue);
  // A code without a colour keeps the look the cell had at the start.
  return palette().color(QPalette::Base);
}

void MainForm::cellChanged(int index) {
  update(cellRect(index));
}

void MainForm::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  const QColor border = palette().color(QPalette::WindowText);  // the cells' single-line border
  for (int i = 0; i < kCellCount; ++i) {
    const QRect r = cellRect(i);
    if (event->rect().intersects(r)) PaintOutlinedBox(painter, r, cellColour(i), border);
  }
}

QString MainForm::cellDescription(int index) const {
  QString place =
      tr("Column %1, row %2, cell %3").arg(index % kColumns).arg(index / kColumns).arg(index);
  if (!hasData(index)) return tr("%1: no data").arg(place);
  const CellCode code = MazeCells_[index];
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

bool MainForm::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    const int index = cellAt(help->pos());
    if (index < 0) {
      QToolTip::hideText();
    } else {
      QToolTip::showText(help->globalPos(), cellDescription(index), this, cellRect(index));
    }
    return true;
  }
  return QWidget::event(event);
}

void MainForm::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  stroke_last_ = event->position().toPoint();
  Pixel_Click(cellAt(stroke_last_));
}

void MainForm::mouseMoveEvent(QMouseEvent* event) {
  if (!(event->buttons() & Qt::LeftButton) || !stroke_code_) return;
  // A fast drag jumps several cells between two events; walk the segment in
  // steps under half a cell so that none is skipped.
  const QPoint to = event->position().toPoint();
  const QPoint delta = to - stroke_last_;
  const int steps = std::max(1, delta.manhattanLength() / (Twips(kCellTwips) / 2));
  for (int k = 1; k <= steps; ++k) paintCell(cellAt(stroke_last_ + delta * k / steps));
  stroke_last_ = to;
}

void MainForm::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) stroke_code_.reset();
}

void MainForm::closeEvent(QCloseEvent* event) {
  if (!mayClose()) return event->ignore();
  event->accept();
  // The legend refuses its own close, and a window left on screen would keep
  // the program running; the windows this one owns go with it.
  for (QWidget* window : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    if (window->isWindow()) window->hide();
}

bool MainForm::mayClose() {
  if (!hasUnsavedChanges()) return true;
  switch (AskUser(this, QMessageBox::Question,
                  tr("The maze has unsaved changes. Save them to %1?").arg(maze_path_),
                  QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel,
                  QMessageBox::Save)) {
    case QMessageBox::Discard:
      return true;
    case QMessageBox::Save:
      return MAJLab();
    default:
      return false;
  }
}

}  // namespace morvapaint
