#include "grid_window.h"

#include <QAccessible>
#include <QAction>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QToolTip>
#include <QWindow>
#include <cmath>

#include "box_painting.h"
#include "cell_change.h"
#include "grid_accessible.h"
#include "legend_layout.h"
#include "legend_window.h"
#include "message_box.h"
#include "program_icon.h"
#include "task_bar.h"
#include "twips.h"
#include "window_placement.h"

namespace morvapaint {
namespace {

constexpr int kCellTwips = 180;
// Where the client area's top-left corner first goes on the screen.
constexpr QPoint kMainFormTopLeft(Twips(2595), Twips(2940));
const QSize kCells(kColumns, kRows);

// A square's side in device pixels where the grid fits the screen.
int NominalSide(qreal device_pixel_ratio) {
  return qRound(Twips(kCellTwips) * device_pixel_ratio);
}

// The window manager's frame around a window, in logical pixels. Qt rounds
// it to them at a scale factor, a device pixel or two too narrow at times;
// where the window manager tells it in device pixels, it is rounded up, so
// that a frame placed at the screen's edge stays on it.
QMargins FrameMargins(const QWidget* window) {
  if (std::optional<QMargins> device = FrameExtents(window)) {
    const qreal ratio = window->devicePixelRatioF();
    auto up = [ratio](int pixels) { return static_cast<int>(std::ceil(pixels / ratio - 1e-9)); };
    return QMargins(up(device->left()), up(device->top()), up(device->right()),
                    up(device->bottom()));
  }
  const QRect frame = window->frameGeometry(), client = window->geometry();
  const QMargins margins(client.left() - frame.left(), client.top() - frame.top(),
                         frame.right() - client.right(), frame.bottom() - client.bottom());
  // A window not yet on the screen can report a frame smaller than itself.
  return margins.left() < 0 || margins.top() < 0 || margins.right() < 0 || margins.bottom() < 0
             ? QMargins()
             : margins;
}

}  // namespace

// The thin border of a window that cannot be resized, on Windows; other
// platforms take the fixed size alone.
MainForm::MainForm(QString maze_path, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint),
      maze_path_(std::move(maze_path)),
      side_(NominalSide(devicePixelRatioF())) {
  setWindowTitle(QStringLiteral("Morvane creator."));
  setWindowIcon(ProgramIcon());
  setAutoFillBackground(true);
  QPalette p = palette();
  p.setColor(QPalette::Window, Qt::black);
  setPalette(p);
  // The client area is exactly the grid; the window manager adds the frame.
  const QSize grid = GridSize(side_, devicePixelRatioF(), kCells);
  setGeometry(QRect(kMainFormTopLeft, grid));
  setFixedSize(grid);
  setAttribute(Qt::WA_OpaquePaintEvent);
  setFocusPolicy(Qt::StrongFocus);
  InstallGridAccessibility();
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

  // The close button, from the keyboard: it asks about unsaved changes as
  // the button does. Where a compositor lays the legend over that button,
  // it is the way out that is always there.
  auto* quit = new QAction(tr("Quit"), this);
  quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
  connect(quit, &QAction::triggered, this, &QWidget::close);

  addActions({save, undo, redo, quit});
}

bool MainForm::Form_Load(std::string* error) {
  if (!ReinitLab(error)) return false;
  legend_ = new Tools(this);
  connect(legend_, &Tools::Command1_Click, this, &MainForm::MAJLab);
  legend_->addActions(actions());  // the keys work from either window
  fitOnScreen();
  show();
  legend_->show();
  // The keyboard starts on the grid's cursor; Tab takes it to the legend.
  activateWindow();
  setFocus();
  // The window manager's frames are known once the windows are on screen.
  for (QWidget* window : {static_cast<QWidget*>(this), static_cast<QWidget*>(legend_)})
    window->windowHandle()->installEventFilter(this);
  announceKeptTail();
  announceUnsavedCopies();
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

void MainForm::announceUnsavedCopies() {
  const QStringList copies = UnsavedCopies(maze_path_);
  if (copies.isEmpty()) return;
  ShowNotice(this, "unsavedCopiesNotice",
             tr("An earlier session was ended before its changes were saved; they are in "
                "%1. Open it to see them, and remove it once you no longer need it.")
                 .arg(copies.join(", ")));
}

bool MainForm::keepUnsavedChanges(std::string* message) {
  QString copy;
  std::string error;
  if (!WriteUnsavedCopy(maze_path_, MazeCells_, &copy, &error)) {
    *message = "unsaved changes lost: " + error;
    return false;
  }
  *message = "unsaved changes written to '" + copy.toStdString() + "'";
  return true;
}

void MainForm::fitOnScreen() {
  const QScreen* screen = QGuiApplication::screenAt(geometry().center());
  if (!screen) screen = this->screen();
  const QRect available = screen->availableGeometry();
  const qreal ratio = devicePixelRatioF();
  const QMargins grid_margins = FrameMargins(this), legend_margins = FrameMargins(legend_);
  const QSize grid_extra(grid_margins.left() + grid_margins.right(),
                         grid_margins.top() + grid_margins.bottom());
  setSquareSide(SquareSide(NominalSide(ratio), ratio, kCells, grid_extra, available.size()));
  // Always from the layout's own places: this runs before the user can have
  // moved either window.
  const WindowFrames laid_out{QRect(kMainFormTopLeft, size()).marginsAdded(grid_margins),
                              QRect(kToolsTopLeft, legend_->size()).marginsAdded(legend_margins)};
  const WindowFrames placed = PlaceOnScreen(laid_out, available, grid_margins.top());
  const WindowFrames now{geometry().marginsAdded(grid_margins),
                         legend_->geometry().marginsAdded(legend_margins)};
  if (placed.grid != now.grid) move(pos() + placed.grid.topLeft() - now.grid.topLeft());
  if (placed.legend != now.legend)
    legend_->move(legend_->pos() + placed.legend.topLeft() - now.legend.topLeft());
}

void MainForm::setSquareSide(int side) {
  if (side == side_) return;
  side_ = side;
  setFixedSize(GridSize(side_, devicePixelRatioF(), kCells));
  update();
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
  if (stepCell(index)) stroke_code_ = MazeCells_[index];
}

bool MainForm::stepCell(int index) {
  if (!hasData(index)) return false;
  std::optional<CellCode> next = NextCode(MazeCells_[index]);
  if (!next) return false;
  pushChange(++stroke_, index, *next);
  return true;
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

QRect MainForm::cellRect(int index) const {
  const qreal side = side_ / devicePixelRatioF();
  return QRectF((index % kColumns) * side, (index / kColumns) * side, side, side).toAlignedRect();
}

int MainForm::cellAt(QPointF pos) const {
  const QPointF device = pos * devicePixelRatioF();
  if (device.x() < 0 || device.y() < 0) return -1;
  const int column = static_cast<int>(device.x()) / side_,
            row = static_cast<int>(device.y()) / side_;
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
  if (index == cursor_) {
    QAccessibleEvent changed(this, QAccessible::NameChanged);
    changed.setChild(index);
    QAccessible::updateAccessibility(&changed);
  }
}

void MainForm::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  // Squares are drawn in device pixels, each a whole number of them wide.
  const qreal ratio = devicePixelRatioF();
  painter.setWorldTransform(QTransform::fromScale(1 / ratio, 1 / ratio));
  const QRect dirty =
      QTransform::fromScale(ratio, ratio).mapRect(QRectF(event->rect())).toAlignedRect();
  const QSize grid = kCells * side_;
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
  stroke_last_ = event->position();
  const int index = cellAt(stroke_last_);
  if (index >= 0) moveCursor(index);
  Pixel_Click(index);
}

void MainForm::mouseMoveEvent(QMouseEvent* event) {
  if (!(event->buttons() & Qt::LeftButton) || !stroke_code_) return;
  // A fast drag jumps several cells between two events; walk the segment in
  // steps under half a cell so that none is skipped.
  const QPointF to = event->position();
  const QPointF delta = to - stroke_last_;
  const qreal half_square = side_ / devicePixelRatioF() / 2;
  const int steps = std::max(1, static_cast<int>(delta.manhattanLength() / half_square));
  for (int k = 1; k <= steps; ++k) paintCell(cellAt(stroke_last_ + delta * k / steps));
  stroke_last_ = to;
}

void MainForm::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) stroke_code_.reset();
}

void MainForm::keyPressEvent(QKeyEvent* event) {
  const int column = cursor_ % kColumns, row = cursor_ / kColumns;
  auto to = [](int c, int r) {
    return CellIndex(std::clamp(c, 0, kColumns - 1), std::clamp(r, 0, kRows - 1));
  };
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
      // What a click does, without starting a stroke.
      stroke_code_.reset();
      stepCell(cursor_);
      return;
    default:
      return QWidget::keyPressEvent(event);
  }
}

void MainForm::moveCursor(int index) {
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
// repaint the whole grid.
void MainForm::focusInEvent(QFocusEvent*) {
  moveCursor(cursor_);
  update(cellRect(cursor_));
}

void MainForm::focusOutEvent(QFocusEvent*) {
  update(cellRect(cursor_));
}

bool MainForm::focusNextPrevChild(bool) {
  if (!legend_) return false;
  legend_->activateWindow();
  legend_->Command1->setFocus(Qt::TabFocusReason);
  return true;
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
