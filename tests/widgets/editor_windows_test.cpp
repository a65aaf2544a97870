// The two windows driven by real mouse events, judged by what they paint.
#include <sys/stat.h>

#include <QAccessible>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolTip>
#include <QUndoStack>
#include <QWindow>
#include <QtTest>
#include <memory>

#include "grid_window.h"
#include "legend_window.h"
#include "legible_text.h"
#include "message_boxes.h"

using namespace morvapaint;

namespace {

// Builds the bytes of a maze file, one byte to a cell. A size below kCellCount makes a short file
// whose later cells have no data, and two results joined with + make a long file with a tail.
QByteArray Codes(int size, char code = 0) {
  return QByteArray(size, code);
}

// Runs the application's event loop and closes `window` from it as the
// window manager does. The loop's exit code: 0 when the close ended the
// program, 2 when the program was still running after it.
int CloseAsTheWindowManagerDoes(QWidget* window) {
  // The exit code tells the two outcomes apart. If the close ends the program the loop returns 0
  // before this timer fires; otherwise the timer fires and makes exec() return 2.
  QTimer still_running;  // dies with this call, so it cannot end a later loop
  still_running.setSingleShot(true);
  QObject::connect(&still_running, &QTimer::timeout, [] { QCoreApplication::exit(2); });
  // A zero timer fires only once exec() is running, so the close happens inside the loop. The 200
  // ms count starts after close() has returned, so time spent answering a message box during the
  // close is not charged to it.
  QTimer::singleShot(0, window, [window, &still_running] {
    window->windowHandle()->close();
    still_running.start(200);
  });
  return QApplication::exec();
}

// The runs of one colour along a line of pixels.
struct Run {
  QColor colour;
  int length;
};

// Reads `count` pixels from `from`, moving by `step` each time, and joins equal neighbours. Pixels
// black, blue, blue, black give runs of 1, 2 and 1. Coordinates are the image's own device pixels,
// so at scale 2 a line has twice as many.
std::vector<Run> Runs(const QImage& image, QPoint from, QPoint step, int count) {
  std::vector<Run> runs;
  for (int k = 0; k < count; ++k) {
    const QColor c = image.pixelColor(from + step * k);
    if (runs.empty() || runs.back().colour != c)
      runs.push_back({c, 1});
    else
      ++runs.back().length;
  }
  return runs;
}

// Along one line across a row or column of squares drawn on `border`: each
// square a single colour, all as wide, an outline of `line` pixels at either
// end and of twice that between two squares. Empty when it holds, else what
// is wrong.
QString CheckSquares(const std::vector<Run>& runs, const QColor& border, int squares) {
  // Each square gives one run, with an outline run before, between and after them: 32 squares make
  // 65 runs. This check comes first because the code below reads runs[0] and runs[1]. A square in
  // the border's own colour would melt into its outlines and fail here.
  if (int(runs.size()) != 2 * squares + 1)
    return QString("%1 runs of colour for %2 squares").arg(runs.size()).arg(squares);
  // The first outline and the first square set the measure for the rest, so the check needs no
  // knowledge of the scale factor. At scale 1 a row reads 1, 10, 2, 10, and so on to a last 1: 1 +
  // 32 * 10 + 31 * 2 + 1 = 384 pixels.
  const int line = runs.front().length, fill = runs[1].length;
  for (int k = 0; k < int(runs.size()); ++k) {
    // Even runs must be outline and odd runs fill. The outlines of two neighbours touch and form
    // one run of double width, while the first and last runs have no neighbour and stay single.
    const bool outline = k % 2 == 0;
    const int expected = !outline ? fill : (k == 0 || k == int(runs.size()) - 1) ? line : 2 * line;
    if ((runs[k].colour == border) != outline || runs[k].length != expected)
      return QString("run %1 is %2 pixels of %3, not %4")
          .arg(k)
          .arg(runs[k].length)
          .arg(runs[k].colour.name())
          .arg(expected);
  }
  return {};
}

}  // namespace

qreal devicePixelRatioOfScreen() {
  return QGuiApplication::primaryScreen()->devicePixelRatio();
}

// Qt Test calls each private slot as a test, with init() before each one and before each row that
// a slot ending in _data supplies. A test usually puts a maze file in place first, then calls
// open(), because the form reads the file while loading; it then sends events and compares pixels,
// cell codes and the bytes on disk.
class EditorWindowsTest : public QObject {
  Q_OBJECT

 private:
  // One folder serves the whole run and is deleted with this object. Tests therefore share the
  // path maze(), and init() has to empty that place between them.
  QTemporaryDir dir_;
  UnclaimedMessageBoxWatchdog watchdog_;
  QString maze() const { return dir_.filePath(kMazeFileName); }

  // Truncating matters when a shorter maze replaces a longer one. QVERIFY returns from this helper
  // only: the test is marked as failed, but its body goes on. The bytes reach the disk when `f`
  // goes out of scope.
  void writeMaze(const QByteArray& bytes) {
    QFile f(maze());
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
  }
  // A path that cannot be opened yields a text that no expected maze equals, so a comparison fails
  // readably and a missing file is not mistaken for an empty one.
  QByteArray readMaze() {
    QFile f(maze());
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<no file>");
  }

  // Gives back a loaded form whose window is on screen. The QVERIFY macros return without a value
  // and cannot be used in a function that returns one, so a failure here aborts the run through
  // qFatal. Tests that expect loading to be refused must build a MainForm themselves.
  std::unique_ptr<MainForm> open() {
    auto form = std::make_unique<MainForm>(maze());
    std::string error;
    if (!form->Form_Load(&error)) qFatal("cannot open the maze: %s", error.c_str());
    if (!QTest::qWaitForWindowExposed(form.get())) qFatal("window not shown");
    // The grid takes the keyboard at the start, unless a notice takes it.
    (void)QTest::qWaitFor([&] { return QApplication::focusWidget() == form->Pixel; }, 1000);
    return form;
  }

  // Grabs the whole window on each call, which also renders pending changes. Loops over many cells
  // should grab once and read that image instead. The point is used directly as an image pixel, so
  // it matches the widget's coordinates only at scale factor 1.
  static QColor shown(MainForm& form, QPoint at) { return form.grab().toImage().pixelColor(at); }
  static QColor shownCell(MainForm& form, int index) {
    return shown(form, form.Pixel->cellRect(index).center());
  }
  // Sends press and release straight to the grid widget at the middle of the square, so neither
  // another window lying above it nor the real pointer has an effect.
  static void click(MainForm& form, int index) {
    QTest::mouseClick(form.Pixel, Qt::LeftButton, {}, form.Pixel->cellRect(index).center());
  }

 private slots:
  // Some tests leave a folder where the maze file belongs. QFile::remove() does not delete a
  // folder and removeRecursively() does, so both are needed. Copies with .save added to the name
  // are not cleared here; the test that makes them deletes them.
  void init() {
    QVERIFY(dir_.isValid());
    QFile::remove(maze());
    QDir(maze()).removeRecursively();
  }

  // Takes one image and reads the 1408 centres from it, where shownCell() would grab the window
  // again for each cell.
  void zeroMazeIsAllBlack() {
    writeMaze(Codes(kCellCount));
    auto form = open();
    const QImage image = form->grab().toImage();
    for (int i = 0; i < kCellCount; ++i)
      QCOMPARE(image.pixelColor(form->Pixel->cellRect(i).center()), QColor(Qt::black));
  }

  // Also run at QT_SCALE_FACTOR 1.25, 1.5 and 2 (see CMakeLists.txt).
  void squaresAreDrawnClean() {
    // Code 0 is left out because its black equals the usual outline colour, and Runs() would join
    // such squares to their borders. As 32 % 5 is 2, each row starts two codes further on than the
    // row above: cell 0 gets 1 and cell 32 gets 3.
    QByteArray bytes = Codes(kCellCount);
    const char codes[] = {1, 2, 3, 4, 6};
    for (int i = 0; i < kCellCount; ++i) bytes[i] = codes[i % 5];
    writeMaze(bytes);
    auto form = open();
    form->Pixel->clearFocus();  // the keyboard's cursor frame is no square's drawing
    const QImage image = form->grab().toImage();
    const QColor border = form->palette().color(QPalette::WindowText);
    // Every line of pixels either runs along an outline or crosses a whole
    // row (column) of squares.
    for (int y = 0; y < image.height(); ++y) {
      // The image is measured in device pixels, so at a fractional scale factor a square that was
      // rounded differently from its neighbours shows up as a run of another length.
      const std::vector<Run> runs = Runs(image, {0, y}, {1, 0}, image.width());
      // Only a line wholly in the border colour is passed over. A line of one run in another
      // colour goes on to CheckSquares() and fails on the number of runs.
      if (runs.size() == 1 && runs[0].colour == border) continue;
      const QString wrong = CheckSquares(runs, border, kColumns);
      QVERIFY2(wrong.isEmpty(), qPrintable(QString("pixel row %1: %2").arg(y).arg(wrong)));
    }
    // The same check downwards, where a line crosses 44 squares and must give 89 runs.
    for (int x = 0; x < image.width(); ++x) {
      const std::vector<Run> runs = Runs(image, {x, 0}, {0, 1}, image.height());
      if (runs.size() == 1 && runs[0].colour == border) continue;
      const QString wrong = CheckSquares(runs, border, kRows);
      QVERIFY2(wrong.isEmpty(), qPrintable(QString("pixel column %1: %2").arg(x).arg(wrong)));
    }
  }

  // Also run at the scale factors above, where the layout no longer fits
  // the offscreen screen of 800 x 800 pixels.
  void windowsLieOnTheScreen() {
    auto form = open();
    QVERIFY(QTest::qWaitForWindowExposed(form->legend()));
    // The available area leaves out panels, and frameGeometry() below includes the title bar and
    // borders, so the comparison covers what the user sees of each window.
    const QRect area = form->screen()->availableGeometry();
    for (QWidget* window :
         {static_cast<QWidget*>(form.get()), static_cast<QWidget*>(form->legend())}) {
      const QRect frame = window->frameGeometry();
      if (frame.height() <= area.height())
        QVERIFY2(area.contains(frame), qPrintable(window->windowTitle()));
      else  // too tall for any place: its top edge on the screen's
        QCOMPARE(frame.top(), area.top());
    }
    // geometry() is the client area without its frame. At scale 1 the pair fits the screen, so the
    // position must be exactly the designed one; at other factors the windows may have been moved
    // and only the checks above apply.
    if (devicePixelRatioOfScreen() == 1)  // where it fits it keeps its place
      QCOMPARE(form->geometry().topLeft(), QPoint(173, 196));
  }

  // Pins the order of cells in the file: index = row * 32 + column. Byte 32 is therefore column 0,
  // row 1, and byte 1407 is 43 * 32 + 31, the bottom right square.
  void cellsRunRowByRow() {
    QByteArray bytes = Codes(kCellCount);
    bytes[32] = 1;
    bytes[1407] = 2;
    writeMaze(bytes);
    auto form = open();
    // Column 0 row 1, and column 31 row 43, by their place on screen.
    QCOMPARE(shown(*form, QPoint(6, 12 + 6)), QColor(0, 0, 255));
    QCOMPARE(shown(*form, QPoint(31 * 12 + 6, 43 * 12 + 6)), QColor(255, 0, 0));
    // Column 1, row 0 has to stay black. If rows and columns were exchanged when reading the file,
    // byte 32 would colour a square in the top row instead.
    QCOMPARE(shown(*form, QPoint(12 + 6, 6)), QColor(Qt::black));
    QCOMPARE(form->size(), QSize(384, 528));
  }

  // One click moves a cell along 0, 1, 2, 3, 4, 6 and back to 0, passing over 5. Both the painted
  // colour and the stored code are compared after each click, since either could change without
  // the other.
  void clicksFollowTheCycle() {
    writeMaze(Codes(kCellCount));
    auto form = open();
    const int cell = CellIndex(5, 7);
    const QColor colours[] = {QColor(0, 0, 255), QColor(255, 0, 0),   QColor(255, 0, 255),
                              QColor(0, 255, 0), QColor(255, 255, 0), QColor(0, 0, 0)};
    // Kept in step with `colours`: entry k of both arrays is the state after click k + 1.
    const int codes[] = {1, 2, 3, 4, 6, 0};
    for (int k = 0; k < 6; ++k) {
      click(*form, cell);
      QCOMPARE(shownCell(*form, cell), colours[k]);
      QCOMPARE(int(form->cells()[cell]), codes[k]);
    }
    QCOMPARE(shownCell(*form, cell + 1), QColor(Qt::black));
  }

  void aClickRepaintsOnlyItsCell() {
    writeMaze(Codes(kCellCount));
    auto form = open();
    QTRY_COMPARE(QApplication::activeWindow(), form.get());
    // Adds up the regions of the paint events the grid receives. Returning false lets each event
    // go on to the widget, so the grid still paints as usual.
    struct PaintSpy : QObject {
      QRegion painted;
      bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) painted += static_cast<QPaintEvent*>(e)->region();
        return false;
      }
    } spy;
    GridView* view = form->Pixel;
    view->installEventFilter(&spy);
    // Every paint asked for until now joins this whole one, so none is left
    // to land after the click.
    view->update();
    QTRY_VERIFY(spy.painted.contains(view->rect()));
    // Starts the count afresh, so what is collected from here on comes from the click or from the
    // marker below.
    spy.painted = QRegion();
    // Cell 77 is column 13, row 2 (2 * 32 + 13). It lies apart from cell 0, where the keyboard's
    // cursor starts, and from the marker in the last corner, so the three areas can be told apart
    // in the final comparison.
    click(*form, 77);
    // Whatever the click asked to paint joins, or comes before, the paint
    // of this one pixel far from the square.
    const QRect marker(view->rect().bottomRight(), QSize(1, 1));
    view->update(marker);
    QTRY_VERIFY(spy.painted.contains(marker));
    // The square, and the one the keyboard's cursor left for it.
    QCOMPARE(spy.painted - marker, QRegion(view->cellRect(77)) + view->cellRect(0));
  }

  void someCodesIgnoreClicks_data() {
    QTest::addColumn<int>("code");
    QTest::newRow("white") << 5;
    QTest::newRow("unknown 9") << 9;
    QTest::newRow("unknown 255") << 255;
  }
  void someCodesIgnoreClicks() {
    QFETCH(int, code);
    writeMaze(Codes(kCellCount, char(code)));
    auto form = open();
    const QColor before = shownCell(*form, 40);
    // White has a code of its own, 5, while codes without a colour are shown in the palette's Base
    // colour. With 255 the later comparison of the stored code also shows that cells are read as
    // unsigned bytes.
    QCOMPARE(before, code == 5 ? QColor(Qt::white) : form->palette().color(QPalette::Base));
    click(*form, 40);
    QCOMPARE(shownCell(*form, 40), before);
    QCOMPARE(int(form->cells()[40]), code);
    // A click that changes nothing must not count as an edit, or closing would ask about changes
    // that do not exist.
    QVERIFY(!form->hasUnsavedChanges());
  }

  void onlyTheButtonWrites() {
    QByteArray original = Codes(kCellCount, 1);
    writeMaze(original);
    auto form = open();
    QPushButton* button = form->legend()->Command1;

    QTest::mouseClick(button, Qt::LeftButton);  // right after the start
    QCOMPARE(readMaze(), original);

    // Two clicks take the cell from 1 through 2 to 3, which is the value expected in the saved
    // file.
    click(*form, 3);
    click(*form, 3);
    QCOMPARE(readMaze(), original);  // clicks alone write nothing
    QTest::mouseClick(button, Qt::LeftButton);
    QByteArray expected = original;
    expected[3] = 3;
    QCOMPARE(readMaze(), expected);
    QVERIFY(!form->hasUnsavedChanges());

    // Removing the file first proves that the second press really writes, even with no unsaved
    // changes. Comparing an untouched file could not show that. The missing file must not bring up
    // a question either.
    QFile::remove(maze());
    QTest::mouseClick(button, Qt::LeftButton);  // twice: the same bytes again
    QCOMPARE(readMaze(), expected);
    QVERIFY(!AnyMessageBoxShown());
  }

  void legendClicksDoNothing() {
    auto form = open();  // no file: nothing may create one
    Tools* legend = form->legend();
    QVERIFY(QTest::qWaitForWindowExposed(legend));
    // Codes are copied before the clicks and compared afterwards. Starting without a file adds a
    // second check, because any write would make one appear.
    const MazeCells before = form->cells();
    // (21, 146) is the middle of the first swatch, at 15 + 6 and 140 + 6, and (60, 146) lies in
    // the area of the first caption. The points avoid the button, which does write. These clicks
    // go to the window itself; the next one goes to a label.
    for (QPoint p : {QPoint(21, 146), QPoint(60, 146), QPoint(100, 20), QPoint(90, 230)})
      QTest::mouseClick(legend, Qt::LeftButton, {}, p);
    QTest::mouseClick(legend->Label1[2], Qt::LeftButton);
    QCOMPARE(form->cells(), before);
    QVERIFY(!QFile::exists(maze()));
    QVERIFY(!form->hasUnsavedChanges());
  }

  void legendLooksAsDesigned() {
    auto form = open();
    Tools* legend = form->legend();
    QVERIFY(QTest::qWaitForWindowExposed(legend));
    QCOMPARE(form->windowTitle(), QString("Morvane creator."));
    QCOMPARE(legend->windowTitle(), QString("Form1"));
    QVERIFY(!(form->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
    QVERIFY(form->windowFlags() & Qt::WindowCloseButtonHint);
    QVERIFY(legend->windowFlags() & Qt::Tool);
    QVERIFY(!(legend->windowFlags() & Qt::WindowCloseButtonHint));
    // Equal minimum and maximum sizes are what makes the window impossible to resize.
    QCOMPARE(form->minimumSize(), form->maximumSize());
    QCOMPARE(legend->size(), QSize(188, 235));
    QCOMPARE(legend->geometry().topLeft(), QPoint(562, 188));  // client areas
    QCOMPARE(form->geometry().topLeft(), QPoint(173, 196));
    QCOMPARE(legend->parentWidget(), form.get());
    // Owned: the window manager keeps it above the grid and minimises the two together.
    QCOMPARE(legend->windowHandle()->transientParent(), form->windowHandle());

    QCOMPARE(legend->Command1->text(), QString("Mise à jour fichier."));
    QCOMPARE(legend->Command1->geometry(), QRect(14, 97, 161, 29));
    QVERIFY(!legend->Command1->isDefault());
    // At the default font the captions fit, so the button and the labels must keep the
    // application's font exactly. The test of large fonts covers the case where they have to
    // shrink.
    QCOMPARE(legend->Command1->font(), QApplication::font());
    const char* captions[] = {": Murs exterieurs.", ": Murs interieurs.", ": Epées.", ": Cartes.",
                              ": Araignées."};
    // The captions are not evenly spaced (19, 18, 17 and 17 pixels apart) and the swatches have
    // their own tops further down, so both lists are spelled out instead of computed.
    const int caption_tops[] = {138, 157, 175, 192, 209};
    for (int i = 0; i < 5; ++i) {
      QCOMPARE(legend->Label1[i]->text(), QString::fromUtf8(captions[i]));
      QCOMPARE(legend->Label1[i]->geometry(), QRect(31, caption_tops[i], 144, 16));
      QCOMPARE(legend->Label1[i]->font(), QApplication::font());  // it fits as it is
    }
    const QImage image = legend->grab().toImage();
    const QColor swatches[] = {QColor(255, 255, 0), QColor(0, 0, 255), QColor(255, 0, 0),
                               QColor(255, 0, 255), QColor(0, 255, 0)};
    const int swatch_tops[] = {140, 158, 176, 194, 211};
    // Adding 6 to the left edge and to the top reaches the inside of a swatch, away from its
    // outline. The order is the legend's own and starts with yellow, code 6, not the order of the
    // codes.
    for (int i = 0; i < 5; ++i) QCOMPARE(image.pixelColor(15 + 6, swatch_tops[i] + 6), swatches[i]);
    QCOMPARE(image.pixelColor(7, 150), legend->palette().color(QPalette::WindowText));  // frame
    QCOMPARE(image.pixelColor(100, 20), QColor(Qt::white));
  }

  void legendOutlivesOnlyWithItsGrid() {
    auto form = open();
    Tools* legend = form->legend();
    // close() returns false when the widget refuses the close event. The close is tried on the
    // widget, on its native window, and from inside a running event loop, where 2 means that the
    // program went on.
    QVERIFY(!legend->close());  // the system's close command is refused
    QVERIFY(!legend->windowHandle()->close());
    QVERIFY(legend->isVisible());
    QCOMPARE(CloseAsTheWindowManagerDoes(legend), 2);
    QVERIFY(legend->isVisible());

    // Closing the grid must take the legend down with it. The loop could otherwise stay alive, or
    // the legend would be left on screen with nothing to edit.
    QCOMPARE(CloseAsTheWindowManagerDoes(form.get()), 0);
    QVERIFY(!form->isVisible());
    QVERIFY(!legend->isVisible());
  }

  void closingTheGridEndsTheProgramOnceAccepted_data() {
    QTest::addColumn<bool>("edit");
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("saveFails");
    QTest::addColumn<bool>("ends");
    QTest::addColumn<char>("savedCode");
    // NoButton is never given as an answer here: without an edit no question is expected, and the
    // test arranges none. `savedCode` is the first byte expected on disk afterwards; the failed
    // save ignores it, as a folder is in the file's place.
    QTest::newRow("no changes") << false << int(QMessageBox::NoButton) << false << true << char(0);
    QTest::newRow("save") << true << int(QMessageBox::Save) << false << true << char(1);
    QTest::newRow("discard") << true << int(QMessageBox::Discard) << false << true << char(0);
    QTest::newRow("cancel") << true << int(QMessageBox::Cancel) << false << false << char(0);
    QTest::newRow("failed save") << true << int(QMessageBox::Save) << true << false << char(0);
  }
  void closingTheGridEndsTheProgramOnceAccepted() {
    QFETCH(bool, edit);
    QFETCH(int, answer);
    QFETCH(bool, saveFails);
    QFETCH(bool, ends);
    QFETCH(char, savedCode);
    writeMaze(Codes(kCellCount));
    auto form = open();
    if (edit) click(*form, 0);
    if (saveFails) {  // the file's place is taken by a folder
      QVERIFY(QFile::remove(maze()));
      QVERIFY(QDir().mkdir(maze()));
    }
    // A box left unanswered would block the loop; an answer never used
    // would go on to take a later test's box.
    auto question = edit ? AnswerNextMessageBox(QMessageBox::StandardButton(answer)) : nullptr;
    // A failed save after the answer Save brings a second box. Both answers are arranged before
    // the loop starts, because the test gets no control back until the loop ends.
    auto warning = saveFails ? AnswerNextMessageBox(QMessageBox::Ok) : nullptr;

    // Only an accepted close ends the program. Cancel and a failed save must leave it running with
    // both windows visible.
    QCOMPARE(CloseAsTheWindowManagerDoes(form.get()), ends ? 0 : 2);
    if (question) QVERIFY(question->contains("unsaved changes"));
    if (warning) QVERIFY(warning->contains("not saved"));
    QCOMPARE(form->isVisible(), !ends);
    QCOMPARE(form->legend()->isVisible(), !ends);
    // The edit stays in the form's cells whatever the answer was. Discard means that it is not
    // written, not that it is undone in memory.
    QCOMPARE(int(form->cells()[0]), edit ? 1 : 0);
    if (saveFails)
      QVERIFY(QFileInfo(maze()).isDir());
    else
      QCOMPARE(readMaze(), Codes(1, savedCode) + Codes(kCellCount - 1));
  }

  void closeAsksOnlyWithUnsavedChanges() {
    const QByteArray original = Codes(kCellCount);
    writeMaze(original);
    {
      auto form = open();
      QVERIFY(form->close());  // no changes: no question
      QVERIFY(!AnyMessageBoxShown());
    }
    auto form = open();
    click(*form, 0);
    // The answer has to be arranged before close() is called, since close() does not return until
    // the question has been answered.
    auto question = AnswerNextMessageBox(QMessageBox::Cancel);
    QVERIFY(!form->close());
    QVERIFY(question->contains("unsaved changes"));
    QVERIFY(form->isVisible());

    // Undoing back to the loaded maze is no change.
    form->undoStack()->undo();
    QVERIFY(form->close());

    // open() builds the new form before the assignment destroys the old one, so both exist for a
    // moment. The old one has already been closed by then and has nothing left to ask.
    form = open();
    click(*form, 0);
    AnswerNextMessageBox(QMessageBox::Discard);
    QVERIFY(form->close());
    QCOMPARE(readMaze(), original);

    form = open();
    click(*form, 0);
    AnswerNextMessageBox(QMessageBox::Save);
    QVERIFY(form->close());
    // The answer Save must write the edit before the close goes through: one click turned cell 0
    // from 0 into 1.
    QCOMPARE(readMaze().at(0), char(1));
  }

  void failedSaveKeepsTheEdits() {
    writeMaze(Codes(kCellCount));
    auto form = open();
    click(*form, 9);
    QVERIFY(QFile::remove(maze()));
    QVERIFY(QDir().mkdir(maze()));  // the file's place is taken: the save must fail
    auto message = AnswerNextMessageBox(QMessageBox::Ok);
    QTest::mouseClick(form->legend()->Command1, Qt::LeftButton);
    // The message has to name the path, so that the user can tell which file could not be written.
    QVERIFY2(message->contains(maze()), qPrintable(*message));
    // After the failure the edit is still there, still painted and still counted as unsaved, so
    // another attempt or the question at closing can rescue it.
    QVERIFY(form->hasUnsavedChanges());
    QCOMPARE(int(form->cells()[9]), 1);
    QCOMPARE(shownCell(*form, 9), QColor(0, 0, 255));
    QVERIFY(QFileInfo(maze()).isDir());
  }

  void focusReturnsWhenAMessageBoxCloses() {
    writeMaze(Codes(kCellCount));
    auto form = open();
    Tools* legend = form->legend();
    click(*form, 9);
    QVERIFY(QFile::remove(maze()));
    QVERIFY(QDir().mkdir(maze()));  // the save must fail and say so
    legend->activateWindow();
    // Activation may arrive later through the event loop, so the test waits for it. The shortcut
    // must start from the legend, or the last check could not tell a return to the legend from a
    // return to the grid.
    QTRY_COMPARE(QApplication::activeWindow(), legend);
    auto message = AnswerNextMessageBox(QMessageBox::Ok);
    QTest::keyClick(legend, Qt::Key_S, Qt::ControlModifier);
    QVERIFY(message->contains("not saved"));
    QTRY_COMPARE(QApplication::activeWindow(), legend);
  }

  void captionsAreReadableOnAnyScheme_data() {
    QTest::addColumn<QColor>("buttonText");
    QTest::addColumn<QColor>("caption");
    QTest::newRow("light scheme: black") << QColor(Qt::black) << QColor(Qt::black);
    QTest::newRow("light scheme: navy") << QColor(0, 0, 128) << QColor(0, 0, 128);
    QTest::newRow("dark scheme: white") << QColor(Qt::white) << QColor(Qt::black);
    QTest::newRow("dark scheme: light grey") << QColor(200, 200, 200) << QColor(Qt::black);
    // Either side of the 4.5:1 that body text needs on the captions' white.
    QTest::newRow("grey at 4.54:1 stays") << QColor(118, 118, 118) << QColor(118, 118, 118);
    // Contrast with white is 1.05 / (L + 0.05), L being the relative luminance. Grey 130 has L of
    // about 0.223 and reaches 3.84, so black is used instead; grey 118, at about 0.181, reaches
    // 4.54 and is kept.
    QTest::newRow("grey at 3.84:1 is too light") << QColor(130, 130, 130) << QColor(Qt::black);
  }
  void captionsAreReadableOnAnyScheme() {
    QFETCH(QColor, buttonText);
    QFETCH(QColor, caption);
    // The destructor puts the palette back even when a failed QCOMPARE leaves the test early;
    // otherwise later tests would run in this scheme. It is declared before the form and is
    // therefore destroyed after it.
    struct Restore {
      QPalette saved = QApplication::palette();
      ~Restore() { QApplication::setPalette(saved); }
    } restore;
    QPalette scheme = restore.saved;
    scheme.setColor(QPalette::ButtonText, buttonText);
    // The scheme is set before open(), so the windows are built under it, as they are on a desktop
    // that already uses it.
    QApplication::setPalette(scheme);
    auto form = open();
    for (QLabel* label : form->legend()->Label1)
      QCOMPARE(label->palette().color(QPalette::WindowText), caption);
  }

  void largeFontsShrinkToTheirBoxes_data() {
    QTest::addColumn<qreal>("points");
    QTest::newRow("16 points") << 16.0;
    QTest::newRow("24 points") << 24.0;
  }
  void largeFontsShrinkToTheirBoxes() {
    QFETCH(qreal, points);
    // Restores the application's font on every way out of the test, as later tests compare fonts
    // and sizes with the default.
    struct Restore {
      QFont saved = QApplication::font();
      ~Restore() { QApplication::setFont(saved); }
    } restore;
    QFont desktop = restore.saved;
    desktop.setPointSizeF(points);
    QApplication::setFont(desktop);
    auto form = open();
    Tools* legend = form->legend();
    // The window and the boxes in it keep their designed sizes at any font; only the text gives
    // way.
    QCOMPARE(legend->size(), QSize(188, 235));
    const int caption_tops[] = {138, 157, 175, 192, 209};
    for (int i = 0; i < 5; ++i) {
      QLabel* label = legend->Label1[i];
      QCOMPARE(label->geometry(), QRect(31, caption_tops[i], 144, 16));
      const QFontMetrics metrics(label->font());
      QVERIFY2(metrics.horizontalAdvance(label->text()) <= label->width(),
               qPrintable(label->text()));
      QVERIFY(metrics.height() <= label->height());
      QVERIFY(label->font().pointSizeF() < points);
    }
    QPushButton* button = legend->Command1;
    QCOMPARE(button->geometry(), QRect(14, 97, 161, 29));
    // The button's text must be strictly narrower than its 161 pixels, where a caption may fill
    // its label exactly, because a button also draws an edge around its text.
    QVERIFY(QFontMetrics(button->font()).horizontalAdvance(button->text()) < button->width());
    QVERIFY(button->font().pointSizeF() < points);
  }

  void missingFileOpensABlankMaze() {
    // Without a file the form starts with a full set of 1408 zero cells, unlike a short file,
    // whose missing cells stay without data. Nothing is created on disk until MAJLab() saves.
    auto form = open();
    QCOMPARE(int(form->cells().size()), kCellCount);
    QCOMPARE(shownCell(*form, 700), QColor(Qt::black));
    QVERIFY(!QFile::exists(maze()));
    click(*form, 700);
    QVERIFY(form->MAJLab());
    QByteArray expected = Codes(kCellCount);
    expected[700] = 1;
    QCOMPARE(readMaze(), expected);
  }

  void shortFileLeavesTheRestWithoutData() {
    // Cells 0 to 99 have data and cell 100 is the first without, so the checks sit on both sides
    // of the boundary.
    writeMaze(Codes(100, 2));
    auto form = open();
    QCOMPARE(shownCell(*form, 99), QColor(255, 0, 0));
    const QColor no_data = form->palette().color(QPalette::Base);
    QCOMPARE(shownCell(*form, 100), no_data);
    click(*form, 100);  // a cell without data ignores the click
    QCOMPARE(shownCell(*form, 100), no_data);
    click(*form, 99);
    QVERIFY(form->MAJLab());
    // The saved file is still 100 bytes long: cells without data are not filled with zeros. The
    // click took cell 99 from 2 to 3.
    QByteArray expected = Codes(100, 2);
    expected[99] = 3;
    QCOMPARE(readMaze(), expected);
  }

  void longFileKeepsItsTail() {
    // The grid shows the first 1408 bytes, and the 600 after them belong to no cell. They have to
    // come back unchanged from a save.
    QByteArray bytes = Codes(kCellCount, 1) + QByteArray(600, 'x');
    writeMaze(bytes);
    auto form = open();
    QMessageBox* notice = form->findChild<QMessageBox*>("keptTailNotice");
    QVERIFY(notice);
    QVERIFY(notice->text().contains("600"));
    // The notice must not be modal, so that the user can go on editing while it is shown, as the
    // click below does.
    QVERIFY(notice->isVisible() && !notice->isModal());
    QVERIFY(notice->screen()->availableGeometry().contains(notice->frameGeometry()));
    QVERIFY(notice->width() >= notice->sizeHint().width());
    // Edits the last cell, right next to the tail, where an offset wrong by one would damage the
    // first byte of the tail.
    click(*form, kCellCount - 1);
    QVERIFY(form->MAJLab());
    bytes[kCellCount - 1] = 2;
    QCOMPARE(readMaze(), bytes);
  }

  void keptTailNoticeCountsTheBytes_data() {
    QTest::addColumn<int>("tail");
    QTest::addColumn<QString>("said");
    // One byte needs its own sentence, without a number and with a singular verb.
    QTest::newRow("one") << 1 << "The other byte is kept unchanged when you save.";
    QTest::newRow("many") << 600 << "The other 600 bytes are kept unchanged when you save.";
  }

  void keptTailNoticeCountsTheBytes() {
    QFETCH(int, tail);
    QFETCH(QString, said);
    writeMaze(Codes(kCellCount, 1) + QByteArray(tail, 'x'));
    auto form = open();
    QMessageBox* notice = form->findChild<QMessageBox*>("keptTailNotice");
    QVERIFY(notice);
    QVERIFY2(notice->text().endsWith(said), qPrintable(notice->text()));
  }

  // Unsaved changes an ended editor left beside the maze are told of once at
  // the next start, and a second end writes to the next free name.
  void unsavedChangesOfAnEndedSessionAreAnnounced() {
    writeMaze(Codes(kCellCount, 1));
    {
      // This scope ends the first session: the form is destroyed without being closed, so no
      // question appears and the maze itself is not saved.
      auto form = open();
      QVERIFY(!form->findChild<QMessageBox*>("unsavedCopiesNotice"));
      QCOMPARE(form->keepUnsavedChanges(), std::nullopt);  // nothing to keep, nothing written
      click(*form, 7);
      // value() throws if nothing was written, which fails the test. The first call takes the name
      // ending in .save; the second finds it in use and takes .save.1. Neither call marks the
      // changes as saved.
      QCOMPARE(QString::fromStdString(form->keepUnsavedChanges().value()),
               "unsaved changes written to '" + maze() + ".save'");
      QCOMPARE(QString::fromStdString(form->keepUnsavedChanges().value()),
               "unsaved changes written to '" + maze() + ".save.1'");
    }
    QByteArray edited = Codes(kCellCount, 1);
    edited[7] = 2;
    QFile copy(maze() + ".save");
    QVERIFY(copy.open(QIODevice::ReadOnly));
    QCOMPARE(copy.readAll(), edited);
    // The copies are made beside the maze. The maze file itself must still hold the bytes it was
    // loaded from.
    QCOMPARE(readMaze(), Codes(kCellCount, 1));

    auto form = open();
    const QList<QMessageBox*> notices = form->findChildren<QMessageBox*>("unsavedCopiesNotice");
    // Two copies are told of in a single box that lists both paths, not in one box for each.
    QCOMPARE(notices.size(), 1);
    QVERIFY2(notices[0]->text().contains(maze() + ".save, " + maze() + ".save.1."),
             qPrintable(notices[0]->text()));
    QVERIFY(notices[0]->isVisible() && !notices[0]->isModal());
    // init() clears only the maze's own path, so these copies have to go here. Left behind, they
    // would make later forms in the same folder show the notice.
    QVERIFY(QFile::remove(maze() + ".save") && QFile::remove(maze() + ".save.1"));
  }

  void ctrlSSavesFromEitherWindow_data() {
    QTest::addColumn<bool>("fromLegend");
    QTest::newRow("grid window") << false;
    QTest::newRow("legend window") << true;
  }
  void ctrlSSavesFromEitherWindow() {
    QFETCH(bool, fromLegend);
    writeMaze(Codes(kCellCount));
    auto form = open();
    click(*form, 12);
    QWidget* window = fromLegend ? static_cast<QWidget*>(form->legend()) : form.get();
    window->activateWindow();
    // A shortcut is handled in the active window, so the key is sent only after the chosen window
    // has become active.
    QVERIFY(QTest::qWaitForWindowActive(window));
    QTest::keyClick(window, Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(readMaze().at(12), char(1));
    QVERIFY(!form->hasUnsavedChanges());
  }

  void undoAndRedoRestoreColoursAndBytes() {
    writeMaze(Codes(kCellCount));
    auto form = open();
    QVERIFY(QTest::qWaitForWindowActive(form.get()));
    const int cell = 50;
    for (int k = 0; k < 3; ++k) click(*form, cell);  // blue, red, magenta
    struct Step {
      Qt::Key key;
      Qt::KeyboardModifiers modifiers;
      int code;
      QColor colour;
    };
    // After three clicks the cell is at 3 with three steps to undo. Two undos lead through 2 to 1,
    // Ctrl+Shift+Z redoes to 2, Ctrl+Y redoes to 3, and a last undo leaves 2, the value that must
    // be saved.
    const Step steps[] = {
        {Qt::Key_Z, Qt::ControlModifier, 2, QColor(255, 0, 0)},
        {Qt::Key_Z, Qt::ControlModifier, 1, QColor(0, 0, 255)},
        {Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier, 2, QColor(255, 0, 0)},
        {Qt::Key_Y, Qt::ControlModifier, 3, QColor(255, 0, 255)},
        {Qt::Key_Z, Qt::ControlModifier, 2, QColor(255, 0, 0)},
    };
    for (const Step& step : steps) {
      QTest::keyClick(form->Pixel, step.key, step.modifiers);
      QCOMPARE(int(form->cells()[cell]), step.code);
      QCOMPARE(shownCell(*form, cell), step.colour);
    }
    QVERIFY(form->MAJLab());
    QCOMPARE(readMaze().at(cell), char(2));
  }

  void dragPaintsEveryCellEnteredInOneStep() {
    QByteArray bytes = Codes(kCellCount);
    bytes[CellIndex(4, 2)] = 3;  // takes the stroke's code like an empty one
    bytes[CellIndex(7, 2)] = 5;  // white is left alone
    bytes[CellIndex(8, 2)] = 9;  // and so is an unknown code
    writeMaze(bytes);
    auto form = open();
    // Turns a column and a row into the middle of that square, so that small differences in
    // rounding cannot move the pointer into a neighbour.
    auto at = [&form](int column, int row) {
      return form->Pixel->cellRect(CellIndex(column, row)).center();
    };
    // The first cell sets the stroke's code: it goes from 0 to 1, and the cells entered later take
    // that same 1. Cell (4, 2) thus becomes 1, although a click of its own would have moved it
    // from 3 to 4.
    QTest::mousePress(form->Pixel, Qt::LeftButton, {}, at(2, 2));
    for (int column = 3; column <= 8; ++column) QTest::mouseMove(form->Pixel, at(column, 2));
    QTest::mouseRelease(form->Pixel, Qt::LeftButton, {}, at(8, 2));
    for (int column = 2; column <= 6; ++column) {
      QCOMPARE(int(form->cells()[CellIndex(column, 2)]), 1);
      QCOMPARE(shownCell(*form, CellIndex(column, 2)), QColor(0, 0, 255));
    }
    QCOMPARE(int(form->cells()[CellIndex(7, 2)]), 5);
    QCOMPARE(int(form->cells()[CellIndex(8, 2)]), 9);
    QCOMPARE(int(form->cells()[CellIndex(2, 3)]), 0);
    // The whole drag is a single step, so one undo brings back the five painted cells, including
    // the 3 that was overwritten.
    QCOMPARE(form->undoStack()->count(), 1);

    form->undoStack()->undo();
    QCOMPARE(form->cells(), MazeCells(bytes.begin(), bytes.end()));
    QCOMPARE(shownCell(*form, CellIndex(4, 2)), QColor(255, 0, 255));

    // A fast drag that jumps over cells between two events still paints them.
    QTest::mousePress(form->Pixel, Qt::LeftButton, {}, at(1, 20));
    // Only the two ends of this drag are reported, columns 1 and 9. The cells between them have to
    // be filled in from those two points.
    QTest::mouseMove(form->Pixel, at(9, 20));
    QTest::mouseRelease(form->Pixel, Qt::LeftButton, {}, at(9, 20));
    for (int column = 1; column <= 9; ++column)
      QCOMPARE(int(form->cells()[CellIndex(column, 20)]), 1);
    // The count is 1, not 2: the first stroke was undone above, and pushing a new command onto a
    // QUndoStack drops the undone ones.
    QCOMPARE(form->undoStack()->count(), 1);
  }

  void undoBackToTheSavedStateIsNoChange() {
    writeMaze(Codes(kCellCount));
    auto form = open();
    // The save falls between two edits. Undoing the second one returns to the saved state, not to
    // the loaded one, and that must count as unchanged.
    click(*form, 1);
    QVERIFY(form->MAJLab());
    click(*form, 2);
    QVERIFY(form->hasUnsavedChanges());
    form->undoStack()->undo();
    QVERIFY(!form->hasUnsavedChanges());
    QVERIFY(form->close());
    QVERIFY(!AnyMessageBoxShown());
  }

  void tooltipSaysWhereAndWhat_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << 0 << "Column 0, row 0, cell 0: empty";
    QTest::newRow("caption") << 33 << "Column 1, row 1, cell 33: Murs interieurs.";
    QTest::newRow("outer wall") << 34 << "Column 2, row 1, cell 34: Murs exterieurs.";
    QTest::newRow("accented caption")
        << 35 << QString::fromUtf8("Column 3, row 1, cell 35: Araignées.");
    QTest::newRow("white") << 36 << "Column 4, row 1, cell 36: white";
    QTest::newRow("unknown") << 37 << "Column 5, row 1, cell 37: code 200";
    QTest::newRow("no data") << 1407 << "Column 31, row 43, cell 1407: no data";
  }
  void tooltipSaysWhereAndWhat() {
    QFETCH(int, index);
    QFETCH(QString, text);
    // With 1400 bytes the last eight cells have no data, among them cell 1407, which the "no data"
    // row asks for.
    QByteArray bytes = Codes(1400);
    bytes[33] = 1;
    bytes[34] = 6;
    bytes[35] = 4;
    bytes[36] = 5;
    // On platforms where char is signed this byte is negative; the tooltip must still say 200.
    bytes[37] = char(200);
    writeMaze(bytes);
    auto form = open();
    const QPoint pos = form->Pixel->cellRect(index).center();
    // Sends the help event directly instead of resting the pointer and waiting for the delay. The
    // event carries the position twice, in the widget and on the screen, and both have to mean the
    // same square.
    QHelpEvent help(QEvent::ToolTip, pos, form->Pixel->mapToGlobal(pos));
    QApplication::sendEvent(form->Pixel, &help);
    QTRY_COMPARE(QToolTip::text(), text);
  }

  void unreadableFileIsRefusedAndLeftAlone_data() {
    QTest::addColumn<bool>("fifo");
    QTest::addColumn<QString>("reason");
    QTest::newRow("directory") << false << "it is a directory";
    QTest::newRow("FIFO") << true << "it is a FIFO, not a regular file";
  }
  void unreadableFileIsRefusedAndLeftAlone() {
    QFETCH(bool, fifo);
    QFETCH(QString, reason);
    if (fifo)
      QCOMPARE(mkfifo(QFile::encodeName(maze()).constData(), 0600), 0);
    else
      QVERIFY(QDir().mkdir(maze()));
    // Built here rather than through open(), which would abort the run when Form_Load() refuses
    // the path.
    MainForm form(maze());
    std::string error;
    QVERIFY(!form.Form_Load(&error));  // a FIFO opened for reading would block here
    QCOMPARE(QString::fromStdString(error), "cannot read '" + maze() + "': " + reason);
    QVERIFY(!form.isVisible());
    // The refused path must still be what it was, a folder or a FIFO, and not have been replaced
    // by a new maze file.
    QCOMPARE(QFileInfo(maze()).isDir(), !fifo);
  }

  // Another program's change, one row each: same length but rewritten,
  // longer, or made where there was no file at the start.
  void changedOnDiskAsksBeforeOverwriting_data() {
    QTest::addColumn<bool>("fileAtStart");
    QTest::addColumn<QByteArray>("theirs");  // empty: they removed it
    // The form has 1408 zero cells in each row, read from the file or blank. The other program's
    // bytes differ from that, so the file shows who wrote last.
    QTest::newRow("rewritten") << true << Codes(kCellCount, 2);
    QTest::newRow("grown") << true << Codes(kCellCount + 10, 3);
    QTest::newRow("created") << false << Codes(kCellCount, 4);
  }
  void changedOnDiskAsksBeforeOverwriting() {
    QFETCH(bool, fileAtStart);
    QFETCH(QByteArray, theirs);
    if (fileAtStart) writeMaze(Codes(kCellCount));
    auto form = open();
    click(*form, 0);
    writeMaze(theirs);
    {
      // A clock that ticks coarsely must still show the change.
      QFile f(maze());
      // The modification time is set five seconds ahead, so the change is visible even if both
      // writes fall within one tick of the clock. setFileTime() needs an open file, and ReadWrite
      // opens it without cutting its contents.
      QVERIFY(f.open(QIODevice::ReadWrite));
      QVERIFY(f.setFileTime(QDateTime::currentDateTime().addSecs(5),
                            QFileDevice::FileModificationTime));
    }
    const QByteArray on_disk = readMaze();

    auto yes_label = std::make_shared<QString>();
    auto prompt = AnswerNextMessageBox(QMessageBox::Cancel, 5000, yes_label);
    QTest::mouseClick(form->legend()->Command1, Qt::LeftButton);
    QCOMPARE(*prompt, maze() + " was changed by another program. Overwrite it?");
    QCOMPARE(*yes_label, QString("Overwrite"));
    QCOMPARE(readMaze(), on_disk);  // Cancel wrote nothing
    QVERIFY(form->hasUnsavedChanges());
    QCOMPARE(int(form->cells()[0]), 1);

    prompt = AnswerNextMessageBox(QMessageBox::Yes);
    QTest::mouseClick(form->legend()->Command1, Qt::LeftButton);
    QVERIFY(!prompt->isEmpty());
    // The form's 1408 cells replace the other program's, but bytes past them are taken from the
    // file as it is now. In the "grown" row the ten bytes of code 3 remain after the cells.
    QByteArray expected = Codes(kCellCount);
    expected[0] = 1;
    if (theirs.size() > kCellCount) expected += theirs.mid(kCellCount);
    QCOMPARE(readMaze(), expected);
    QVERIFY(!form->hasUnsavedChanges());

    // Its own save is no change by another program.
    click(*form, 0);
    QTest::mouseClick(form->legend()->Command1, Qt::LeftButton);
    QCOMPARE(readMaze().at(0), char(2));
    QVERIFY(!AnyMessageBoxShown());

    // Nor is a file removed since: there is nothing to lose.
    QVERIFY(QFile::remove(maze()));
    click(*form, 0);
    QTest::mouseClick(form->legend()->Command1, Qt::LeftButton);
    QCOMPARE(readMaze().at(0), char(3));
  }

  // Ctrl+Q is the close button's key, from either window, question and all.
  void ctrlQClosesAsTheCloseButtonDoes_data() {
    QTest::addColumn<bool>("fromLegend");
    QTest::newRow("grid window") << false;
    QTest::newRow("legend window") << true;
  }
  void ctrlQClosesAsTheCloseButtonDoes() {
    QFETCH(bool, fromLegend);
    writeMaze(Codes(kCellCount));
    auto form = open();
    click(*form, 0);
    QWidget* window = fromLegend ? static_cast<QWidget*>(form->legend()) : form.get();
    window->activateWindow();
    QTRY_COMPARE(QApplication::activeWindow(), window);
    // Cancel comes first, to show that the key asks and can be refused. The same key is then
    // answered with Save and has to close both windows.
    auto question = AnswerNextMessageBox(QMessageBox::Cancel);
    QTest::keyClick(window, Qt::Key_Q, Qt::ControlModifier);
    QVERIFY(question->contains("unsaved changes"));
    QVERIFY(form->isVisible());
    QTRY_COMPARE(QApplication::activeWindow(), window);  // back from the question
    AnswerNextMessageBox(QMessageBox::Save);
    QTest::keyClick(window, Qt::Key_Q, Qt::ControlModifier);
    // The close may be carried out later from the event loop, so the test waits for it before it
    // reads the file.
    QTRY_VERIFY(!form->isVisible());
    QVERIFY(!form->legend()->isVisible());
    QCOMPARE(readMaze().at(0), char(1));
  }

  void keysMoveTheCursor_data() {
    QTest::addColumn<QList<int>>("keys");
    QTest::addColumn<int>("cell");
    QTest::newRow("right") << QList<int>{Qt::Key_Right} << 1;
    QTest::newRow("down") << QList<int>{Qt::Key_Down} << 32;
    QTest::newRow("left and up stop at the edge") << QList<int>{Qt::Key_Left, Qt::Key_Up} << 0;
    // Down leads to cell 32 and End to the last column of that row: 32 + 31 = 63.
    QTest::newRow("end: the row's last") << QList<int>{Qt::Key_Down, Qt::Key_End} << 63;
    QTest::newRow("home: the row's first")
        << QList<int>{Qt::Key_Down, Qt::Key_End, Qt::Key_Left, Qt::Key_Home} << 32;
    QTest::newRow("page down: the column's last")
        << QList<int>{Qt::Key_Right, Qt::Key_PageDown} << 1377;
    QTest::newRow("page up: the column's first")
        << QList<int>{Qt::Key_Right, Qt::Key_PageDown, Qt::Key_Up, Qt::Key_PageUp} << 1;
    QTest::newRow("right and down stop at the edge")
        << QList<int>{Qt::Key_End, Qt::Key_PageDown, Qt::Key_Right, Qt::Key_Down} << 1407;
  }
  void keysMoveTheCursor() {
    QFETCH(QList<int>, keys);
    QFETCH(int, cell);
    writeMaze(Codes(kCellCount));
    auto form = open();
    QVERIFY(QTest::qWaitForWindowActive(form.get()));
    QVERIFY(form->hasFocus());
    for (int key : keys) QTest::keyClick(form->Pixel, Qt::Key(key));
    QCOMPARE(form->Pixel->cursor(), cell);
    // Moving the cursor is not an edit and must not lead to a question at closing.
    QVERIFY(!form->hasUnsavedChanges());
  }

  // Space, Return and the keypad's Enter each do what one click does.
  void keysEditAsAClickDoes() {
    QByteArray bytes = Codes(40);  // short: cell 1376 has no data
    bytes[1] = 5;
    bytes[2] = 9;
    writeMaze(bytes);
    auto form = open();
    QVERIFY(QTest::qWaitForWindowActive(form.get()));
    QTest::keyClick(form->Pixel, Qt::Key_Space);
    QTest::keyClick(form->Pixel, Qt::Key_Return);
    // The keypad modifier makes this the keypad's Enter, as a keyboard would report it. It is the
    // third press, so cell 0 has gone from 0 through 1 and 2 to 3.
    QTest::keyClick(form->Pixel, Qt::Key_Enter, Qt::KeypadModifier);
    QCOMPARE(int(form->cells()[0]), 3);
    QCOMPARE(shownCell(*form, 0).name(), QColor(255, 0, 255).name());
    form->undoStack()->undo();  // each press is one step, as each click is
    QCOMPARE(int(form->cells()[0]), 2);
    for (int k = 0; k < 2; ++k) {  // white and an unknown code ignore it
      QTest::keyClick(form->Pixel, Qt::Key_Right);
      QTest::keyClick(form->Pixel, Qt::Key_Space);
    }
    QCOMPARE(int(form->cells()[1]), 5);
    QCOMPARE(int(form->cells()[2]), 9);
    // The cursor is in column 2 by now, so Page Down leads to 43 * 32 + 2 = 1378, far beyond the
    // 40 bytes of the file.
    QTest::keyClick(form->Pixel, Qt::Key_PageDown);
    QTest::keyClick(form->Pixel, Qt::Key_Space);  // no data: nothing, as for a click
    QCOMPARE(form->cells().size(), std::size_t(40));
    // count() includes steps that were undone and can still be redone. It is 3 for the three
    // presses on cell 0, and the presses that were ignored added nothing.
    QCOMPARE(form->undoStack()->count(), 3);
    QTest::keyClick(form->Pixel, Qt::Key_S, Qt::ControlModifier);
    QByteArray expected = bytes;
    expected[0] = 2;
    QCOMPARE(readMaze(), expected);
  }

  // One of the frame's two rings stands out on every square's colour.
  void cursorFrameShowsOnEveryColour_data() {
    QTest::addColumn<int>("code");
    for (int code : {0, 1, 2, 3, 4, 5, 6, 9})
      QTest::newRow(qPrintable(QString::number(code))) << code;
    // The value -1 stands for a file of a single byte, in which cell 33 has no data and is drawn
    // in the Base colour.
    QTest::newRow("no data") << -1;
  }
  void cursorFrameShowsOnEveryColour() {
    QFETCH(int, code);
    writeMaze(code < 0 ? Codes(1) : Codes(kCellCount, char(code)));
    auto form = open();
    QVERIFY(QTest::qWaitForWindowActive(form.get()));
    const int cell = 33;
    // Right and then Down lead from cell 0 to 1 and on to 33, an inner cell with neighbours on all
    // four sides.
    QTest::keyClick(form->Pixel, Qt::Key_Right);
    QTest::keyClick(form->Pixel, Qt::Key_Down);
    const QRect r = form->Pixel->cellRect(cell);
    const QImage image = form->grab(r).toImage();
    const QColor fill = image.pixelColor(image.rect().center());
    double best = 1;
    // Reads inwards from the left edge at half height. It starts at 1 because pixel 0 is the
    // square's own outline, which would pass on light colours without any cursor frame. For a
    // square 12 pixels wide, insets 1 to 4 are read, and the strongest contrast found has to reach
    // 3:1.
    for (int inset = 1; inset < r.width() / 2 - 1; ++inset)
      best = std::max(best, ContrastRatio(image.pixelColor(inset, image.height() / 2), fill));
    QVERIFY2(best >= 3, qPrintable(QString("frame contrast %1 on %2").arg(best).arg(fill.name())));
    form->Pixel->clearFocus();  // without the keyboard, no frame
    const QImage unfocused = form->grab(r).toImage();
    for (int inset = 1; inset < r.width() / 2; ++inset)
      QCOMPARE(unfocused.pixelColor(inset, unfocused.height() / 2), fill);
  }

  void tabGoesBetweenTheGridAndTheButton() {
    writeMaze(Codes(kCellCount));
    auto form = open();
    Tools* legend = form->legend();
    QVERIFY(QTest::qWaitForWindowActive(form.get()));
    // Makes an edit first, so that pressing the button with Space further down has something new
    // to write and the file can show it.
    QTest::keyClick(form->Pixel, Qt::Key_Space);
    QTest::keyClick(form->Pixel, Qt::Key_Tab);
    QVERIFY(QTest::qWaitForWindowActive(legend));
    QTRY_VERIFY(legend->Command1->hasFocus());
    QTest::keyClick(legend->Command1, Qt::Key_Space);
    QCOMPARE(readMaze().at(0), char(1));
    // The grid and the button are the two stops, each in its own window. Tab from the button
    // therefore leads back to the grid, and Shift+Tab from the grid leads to the button again.
    QTest::keyClick(legend->Command1, Qt::Key_Tab);
    QVERIFY(QTest::qWaitForWindowActive(form.get()));
    QTRY_VERIFY(form->hasFocus());
    QTest::keyClick(form->Pixel, Qt::Key_Backtab, Qt::ShiftModifier);
    QTRY_VERIFY(legend->Command1->hasFocus());
  }

  // A screen reader hears what the tooltip says, wherever the cursor goes.
  void screenReadersAreToldOfTheCursor() {
    QByteArray bytes = Codes(kCellCount);
    bytes[33] = 6;
    writeMaze(bytes);
    auto form = open();
    QVERIFY(QTest::qWaitForWindowActive(form.get()));
    QTest::keyClick(form->Pixel, Qt::Key_Right);
    QTest::keyClick(form->Pixel, Qt::Key_Down);
    QAccessibleInterface* grid = QAccessible::queryAccessibleInterface(form->Pixel);
    // Each cell is a child of the grid for assistive tools, with the cell's index as its child
    // index.
    QCOMPARE(grid->childCount(), kCellCount);
    QAccessibleInterface* focused = grid->focusChild();
    QVERIFY(focused);
    QCOMPARE(focused->text(QAccessible::Name), "Column 1, row 1, cell 33: Murs exterieurs.");
    QVERIFY(focused->state().focused);
    // Accessible rectangles are in screen coordinates, so the square's corner is mapped from the
    // grid before the comparison.
    QCOMPARE(focused->rect(),
             QRect(form->Pixel->mapToGlobal(form->Pixel->cellRect(33).topLeft()), QSize(12, 12)));
    QCOMPARE(grid->child(33), focused);  // the same cell each time it is asked for
    // A reader asks what lies under the pointer in screen coordinates.
    QVERIFY(form->Pixel->mapToGlobal(QPoint(0, 0)) != QPoint(0, 0));
    // The grid was just seen not to start at the screen's origin. A childAt() that took the point
    // as local to the widget would therefore not find this cell.
    QCOMPARE(grid->childAt(focused->rect().center().x(), focused->rect().center().y()), focused);
    QCOMPARE(grid->indexOfChild(focused), 33);
    // A press takes code 6 on to 0. The interface fetched earlier must give the new name, so the
    // name has to come from the cell's present state.
    QTest::keyClick(form->Pixel, Qt::Key_Space);
    QCOMPARE(focused->text(QAccessible::Name), "Column 1, row 1, cell 33: empty");
  }

  // The maze keeps its dark outlines on a dark scheme, in both windows.
  void squareBordersStayDarkOnAnyScheme_data() {
    QTest::addColumn<QColor>("windowText");
    QTest::addColumn<QColor>("border");
    QTest::newRow("light scheme: black") << QColor(Qt::black) << QColor(Qt::black);
    QTest::newRow("light scheme: navy") << QColor(0, 0, 128) << QColor(0, 0, 128);
    QTest::newRow("dark scheme: white") << QColor(Qt::white) << QColor(Qt::black);
    QTest::newRow("dark scheme: light grey") << QColor(200, 200, 200) << QColor(Qt::black);
  }
  void squareBordersStayDarkOnAnyScheme() {
    QFETCH(QColor, windowText);
    QFETCH(QColor, border);
    struct Restore {
      QPalette saved = QApplication::palette();
      ~Restore() { QApplication::setPalette(saved); }
    } restore;
    QPalette scheme = restore.saved;
    scheme.setColor(QPalette::WindowText, windowText);
    QApplication::setPalette(scheme);
    // Yellow squares stand out from both expected borders, black and navy, so a pixel of fill
    // cannot pass for outline.
    writeMaze(Codes(kCellCount, 6));
    auto form = open();
    form->Pixel->clearFocus();
    const QImage grid = form->grab().toImage();
    // The points are the first pixel of the grid, the two outlines on either side of the boundary
    // between cells 0 and 1 (x = 11 and x = 12), and the last pixel of all.
    for (QPoint p : {QPoint(0, 0), QPoint(11, 5), QPoint(12, 5), QPoint(383, 527)})
      QCOMPARE(grid.pixelColor(p), border);
    QCOMPARE(grid.pixelColor(6, 6), QColor(255, 255, 0));
    const QImage legend = form->legend()->grab().toImage();
    QCOMPARE(legend.pixelColor(15, 140 + 6), border);  // the first swatch's left edge
    QCOMPARE(legend.pixelColor(7, 150), border);       // the frame behind them
  }

  void windowsCarryTheProgramsIcon() {
    auto form = open();
    for (QWidget* window :
         {static_cast<QWidget*>(form.get()), static_cast<QWidget*>(form->legend())}) {
      // The ratio of 1.0 asks for exactly 64 device pixels at any scale factor, so the coordinates
      // below always meet the same parts of the picture.
      const QImage icon = window->windowIcon().pixmap(QSize(64, 64), 1.0).toImage();
      QCOMPARE(icon.size(), QSize(64, 64));
      QCOMPARE(icon.pixelColor(2, 2), QColor(255, 255, 0));    // the outer wall
      QCOMPARE(icon.pixelColor(12, 12), QColor(255, 0, 255));  // a card
      QCOMPARE(icon.pixelColor(20, 20), QColor(0, 0, 255));    // an inner wall
    }
  }

  void mazeGivenByPathIsReadAndSavedThere() {
    // Relative paths below are resolved against the test's folder. The destructor changes back
    // even if a check returns early, and it runs after the forms declared later are gone.
    struct InDir {  // the test's working directory, restored at the end
      QString old = QDir::currentPath();
      explicit InDir(const QString& dir) { QDir::setCurrent(dir); }
      ~InDir() { QDir::setCurrent(old); }
    } in_dir(dir_.path());
    const QString path = "a maze folder/my maze.bin";
    QVERIFY(QDir().mkpath("a maze folder"));
    QByteArray mine = Codes(kCellCount, 1);
    mine[1407] = 6;
    {
      QFile f(path);
      QVERIFY(f.open(QIODevice::WriteOnly));
      f.write(mine);
    }
    const QByteArray cwd_maze = Codes(kCellCount, 5);
    // maze() now names a file of the default name in the working directory. Its code 5 differs
    // from the codes in `mine`, so reading or writing the default file by mistake would show.
    writeMaze(cwd_maze);  // ./Morva.bin must stay as it is

    MainForm form(path);
    std::string error;
    QVERIFY2(form.Form_Load(&error), error.c_str());
    QCOMPARE(form.cells(), MazeCells(mine.begin(), mine.end()));
    QCOMPARE(shownCell(form, 1407), QColor(255, 255, 0));
    click(form, 3);
    QVERIFY(form.MAJLab());
    mine[3] = 2;
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), mine);
    QCOMPARE(readMaze(), cwd_maze);

    // A path to no file yet: a blank maze, created there at the first save.
    QVERIFY(QFile::remove(kMazeFileName));
    MainForm blank(QStringLiteral("a maze folder/new.bin"));
    QVERIFY2(blank.Form_Load(&error), error.c_str());
    // Saving without any edit must still create the file, with 1408 zero bytes.
    QVERIFY(blank.MAJLab());
    QFile made("a maze folder/new.bin");
    QVERIFY(made.open(QIODevice::ReadOnly));
    QCOMPARE(made.readAll(), Codes(kCellCount));
    QVERIFY(!QFile::exists(kMazeFileName));
  }
};

// Creates the QApplication and runs the slots. The class is declared in a .cpp file, so its
// generated .moc has to be included below for Q_OBJECT to link.
QTEST_MAIN(EditorWindowsTest)
#include "editor_windows_test.moc"
