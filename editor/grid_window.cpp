#include "grid_window.h"

#include <QAction>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QMoveEvent>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QWindow>
#include <algorithm>
#include <cmath>

#include "cell_change.h"
#include "legend_layout.h"
#include "legend_window.h"
#include "message_box.h"
#include "program_icon.h"
#include "twips.h"
#include "window_manager.h"
#include "window_placement.h"

namespace morvapaint {
namespace {

// Where the client area's top-left corner first goes on the screen.
constexpr QPoint kMainFormTopLeft(Twips(2595), Twips(2940));
const QSize kCells(kColumns, kRows);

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
      message_boxes_(MessageBoxQuestions(this)),
      questions_(message_boxes_.get()) {
  setWindowTitle(QStringLiteral("Morvane creator."));
  setWindowIcon(ProgramIcon());
  setAutoFillBackground(true);
  QPalette p = palette();
  p.setColor(QPalette::Window, Qt::black);
  setPalette(p);
  Pixel = new GridView(&maze_, this);
  setFocusProxy(Pixel);
  // The client area is exactly the grid; the window manager adds the frame.
  setGeometry(QRect(kMainFormTopLeft, Pixel->size()));
  setFixedSize(Pixel->size());
  connectSquares();
  createActions();
}

// The squares go before the cells they show.
MainForm::~MainForm() {
  setFocusProxy(nullptr);
  delete Pixel;
}

void MainForm::connectSquares() {
  connect(Pixel, &GridView::cellPressed, this, &MainForm::Pixel_Click);
  connect(Pixel, &GridView::cellDraggedOver, this, &MainForm::paintCell);
  connect(Pixel, &GridView::buttonReleased, this, [this] { stroke_code_.reset(); });
  connect(Pixel, &GridView::cellActivated, this, [this](int index) {
    stroke_code_.reset();
    stepCell(index);
  });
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
  // A Wayland compositor places every window itself, and may lay the legend
  // on the grid: there it is a panel of the grid's window, beside the squares.
  if (QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) takeInLegend();
  fitOnScreen();
  show();
  legend_->show();
  // The keyboard starts on the grid's cursor; Tab takes it to the legend.
  setFocus();
  // The window manager's frames are known once the windows are on screen.
  windowHandle()->installEventFilter(this);
  if (legend_->isWindow())
    legend_->windowHandle()->installEventFilter(this);
  else
    --unexposed_;
  legend_->installEventFilter(this);
  Pixel->installEventFilter(this);
  // Placed again by the frames the window manager really draws, once it
  // tells them, until the user takes over.
  WatchFrameExtents(this, [this] {
    if (starting_ && unexposed_ == 0) fitOnScreen();
  });
  announceKeptTail();
  announceUnsavedCopies();
  return true;
}

bool MainForm::ReinitLab(std::string* error) {
  MazeLoad load;
  if (!ReadMazeFile(maze_path_, &load, error)) return false;
  file_length_ = load.file_length;
  stamp_ = load.stamp;
  // A missing or empty file shows a blank maze but holds no bytes.
  on_disk_ = load.file_length == 0 ? MazeCells() : load.cells;
  undo_stack_.clear();
  maze_.assign(std::move(load.cells));
  return true;
}

void MainForm::announceKeptTail() {
  if (file_length_ <= static_cast<std::uint64_t>(kCellCount)) return;
  const std::uint64_t tail = file_length_ - kCellCount;
  const QString kept = tail == 1
                           ? tr("The other byte is kept unchanged when you save.")
                           : tr("The other %1 bytes are kept unchanged when you save.").arg(tail);
  start_notice_ = ShowNotice(this, "keptTailNotice",
                             tr("%1 holds %2 bytes; the maze is its first %3. %4")
                                 .arg(maze_path_)
                                 .arg(file_length_)
                                 .arg(kCellCount)
                                 .arg(kept));
}

void MainForm::announceUnsavedCopies() {
  const QStringList copies = UnsavedCopies(maze_path_);
  if (copies.isEmpty()) return;
  start_notice_ =
      ShowNotice(this, "unsavedCopiesNotice",
                 tr("An earlier session was ended before its changes were saved; they are in "
                    "%1. Open it to see them, and remove it once you no longer need it.")
                     .arg(copies.join(", ")));
}

std::optional<std::string> MainForm::keepUnsavedChanges() {
  if (!hasUnsavedChanges()) return std::nullopt;
  QString copy;
  std::string error;
  if (!WriteUnsavedCopy(maze_path_, maze_.cells(), &copy, &error))
    return "unsaved changes lost: " + error;
  return "unsaved changes written to '" + copy.toStdString() + "'";
}

void MainForm::takeInLegendIfLaidOnGrid() {
  // A Wayland compositor's window manager for X programs may place windows
  // itself (sway's, weston's) and lay the legend on the grid where the two
  // were placed apart: then the legend goes into the grid's window. A
  // square's worth of overlap, not a pixel of rounding.
  if (!legend_->isWindow() || !placed_apart_ || !qEnvironmentVariableIsSet("WAYLAND_DISPLAY"))
    return;
  const std::optional<QRect> grid = ScreenGeometry(this), legend = ScreenGeometry(legend_);
  if (!grid || !legend) return;
  const QRect covered = grid->intersected(*legend);
  const int square = Pixel->squareSide();
  if (covered.width() < square || covered.height() < square) return;
  takeInLegend();
  legend_->show();
  fitOnScreen();
}

void MainForm::takeInLegend() {
  legend_->hide();
  legend_->setWindowFlags(Qt::Widget);
  setSquareSide(Pixel->squareSide());
}

void MainForm::fitOnScreen() {
  const QScreen* screen = QGuiApplication::screenAt(geometry().center());
  if (!screen) screen = this->screen();
  const QRect available = screen->availableGeometry();
  const qreal ratio = devicePixelRatioF();
  const QMargins grid_margins = FrameMargins(this), legend_margins = FrameMargins(legend_);
  QSize grid_extra(grid_margins.left() + grid_margins.right(),
                   grid_margins.top() + grid_margins.bottom());
  if (!legend_->isWindow()) grid_extra.rwidth() += legend_->width();
  setSquareSide(SquareSide(NominalSquareSide(ratio), ratio, kCells, grid_extra, available.size()));
  if (!legend_->isWindow()) {
    const QRect placed = FitOnScreen(frameGeometry(), available);
    if (placed != frameGeometry()) move(placed.topLeft());
    return;
  }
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
  placed_apart_ = !placed.grid.intersects(placed.legend);
}

void MainForm::setSquareSide(int side) {
  Pixel->setSquareSide(side);
  QSize client = Pixel->size();
  if (legend_ && !legend_->isWindow()) {
    legend_->move(client.width(), 0);
    client = QSize(client.width() + legend_->width(), std::max(client.height(), legend_->height()));
  }
  setFixedSize(client);
}

bool MainForm::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::Expose:
      if (watched->isWindowType() && static_cast<QWindow*>(watched)->isExposed()) {
        // Once per window: after that, where the user puts it is where it stays.
        watched->removeEventFilter(this);
        fitOnScreen();
        if (--unexposed_ == 0) {
          takeInLegendIfLaidOnGrid();
          activateAtStart();
        }
      }
      break;
    case QEvent::Move:
      // A compositor's window manager for X programs may lay the legend on
      // the grid well after both are shown, on a busy machine.
      if (watched == legend_ && starting_ && unexposed_ == 0) takeInLegendIfLaidOnGridLater();
      break;
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
      starting_ = false;
      break;
    case QEvent::WindowActivate:
      // The desktop's own choice at start, the window it mapped last.
      if (watched == legend_ && starting_ && unexposed_ == 0) activateAtStart();
      break;
    case QEvent::WindowStateChange:
      // A legend minimised on its own would be lost: it has no task-bar
      // entry. It comes back at once; with the grid it goes, and returns.
      if (watched == legend_ && legend_->isMinimized() && !isMinimized()) legend_->showNormal();
      break;
    default:
      break;
  }
  return false;
}

void MainForm::resizeEvent(QResizeEvent* event) {
  // A window manager that takes the new size before the size hints sent
  // with it (fluxbox) keeps the old one, or later gives back the one the
  // window was mapped with: it is asked again, the hints in by then; a few
  // times at most, should it never agree. Qt clamps the size it tells a
  // fixed-size widget, so the window's own size is the one it was given.
  const QWindow* window = windowHandle();
  if ((event->size() != minimumSize() || (window && window->size() != minimumSize())) &&
      resizes_asked_again_ < 3) {
    ++resizes_asked_again_;
    QMetaObject::invokeMethod(
        this,
        [this] {
          resize(minimumSize());
          // The widget may already have the size; its window may not.
          if (windowHandle()->size() != minimumSize()) windowHandle()->resize(minimumSize());
        },
        Qt::QueuedConnection);
  } else if (resizes_asked_again_ > 0 && starting_ && unexposed_ == 0) {
    // Placed by the size it has now taken.
    QMetaObject::invokeMethod(this, &MainForm::fitOnScreen, Qt::QueuedConnection);
  }
  QWidget::resizeEvent(event);
}

void MainForm::moveEvent(QMoveEvent* event) {
  if (starting_ && unexposed_ == 0) takeInLegendIfLaidOnGridLater();
  QWidget::moveEvent(event);
}

void MainForm::takeInLegendIfLaidOnGridLater() {
  // Not inside the legend's own event: taking it in destroys its window.
  QMetaObject::invokeMethod(this, &MainForm::takeInLegendIfLaidOnGrid, Qt::QueuedConnection);
}

void MainForm::changeEvent(QEvent* event) {
  if (event->type() == QEvent::WindowStateChange && !isMinimized() && legend_ &&
      legend_->isMinimized())
    legend_->showNormal();
  QWidget::changeEvent(event);
}

void MainForm::activateAtStart() {
  // A notice holds the keyboard while it is open; no key meant for it
  // reaches the grid.
  QWidget* target = start_notice_ && start_notice_->isVisible() ? start_notice_.data() : this;
  target->activateWindow();
  target->raise();
}

bool MainForm::MAJLab() {
  if (ChangedSince(maze_path_, stamp_, on_disk_) && !questions_->overwriteChangedFile(maze_path_))
    return false;
  std::string error;
  const bool written = WriteMazeFile(maze_path_, maze_.cells(), &error);
  // Even a failed write in place touches the file; that is no other program.
  stamp_ = StampOf(maze_path_);
  if (!written) {
    on_disk_ = HeadOf(maze_path_);
    questions_->notSaved(QString::fromStdString(error));
    return false;
  }
  on_disk_ = maze_.cells();
  undo_stack_.setClean();
  return true;
}

void MainForm::Pixel_Click(int index) {
  stroke_code_.reset();
  if (stepCell(index)) stroke_code_ = maze_.cells()[index];
}

bool MainForm::stepCell(int index) {
  if (!maze_.hasData(index)) return false;
  std::optional<CellCode> next = NextCode(maze_.cells()[index]);
  if (!next) return false;
  pushChange(++stroke_, index, *next);
  return true;
}

void MainForm::paintCell(int index) {
  if (!stroke_code_ || !maze_.hasData(index)) return;
  const CellCode code = maze_.cells()[index];
  // Only cells in the click cycle take paint; white and unknown codes stay.
  if (code == *stroke_code_ || !NextCode(code)) return;
  pushChange(stroke_, index, *stroke_code_);
}

void MainForm::pushChange(int stroke, int index, CellCode code) {
  undo_stack_.push(new CellChange(&maze_, stroke, index, code));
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
  switch (questions_->unsavedChanges(maze_path_)) {
    case SaveQuestions::Unsaved::kSave:
      return MAJLab();
    case SaveQuestions::Unsaved::kDiscard:
      return true;
    case SaveQuestions::Unsaved::kCancel:
      break;
  }
  return false;
}

}  // namespace morvapaint
