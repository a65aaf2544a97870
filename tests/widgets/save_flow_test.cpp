// The grid window's save and close, with the user's answers given by the
// test: no window is shown and no message box opens.
#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <deque>

#include "grid_window.h"

using namespace morvapaint;
using Unsaved = SaveQuestions::Unsaved;

namespace {

// Answers from a script, and notes what was asked or told, one line each.
class Script : public SaveQuestions {
 public:
  // Answers are used front first, one per question, so a row lists them in the order the window
  // asks.
  std::deque<Unsaved> unsaved;
  std::deque<bool> overwrite;
  // Questions and errors share one list, so comparing it also checks their order across kinds:
  // "unsaved" has to come before "overwrite".
  QStringList heard;

  bool overwriteChangedFile(const QString& path) override {
    heard << "overwrite " + path;
    return take(overwrite);
  }
  Unsaved unsavedChanges(const QString& path) override {
    heard << "unsaved " + path;
    return take(unsaved);
  }
  void notSaved(const QString& error) override { heard << "not saved: " + error; }

 private:
  // There is no answer to fall back on, so a question beyond the script ends the whole test run.
  // The opposite case, an answer left over, is caught by the row's check after the close.
  template <typename T>
  T take(std::deque<T>& answers) {
    if (answers.empty()) qFatal("asked once more than the script answers");
    T answer = answers.front();
    answers.pop_front();
    return answer;
  }
};

// What happens to the maze file after the form has loaded it and before it is closed.
enum class OnDisk { kAsLoaded, kChangedByAnother, kFolderInItsPlace };

}  // namespace

// QTest::addColumn and QFETCH need these types known to Qt's meta-type system, and the macro has
// to stand outside any namespace.
Q_DECLARE_METATYPE(OnDisk)
Q_DECLARE_METATYPE(Unsaved)

class SaveFlowTest : public QObject {
  Q_OBJECT

  QTemporaryDir dir_;
  // All rows share this one path, so each has to reset what the row before left there.
  QString maze() const { return dir_.filePath(kMazeFileName); }

  void writeMaze(const QByteArray& bytes, bool by_another = false) {
    QFile f(maze());
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
    // A clock that ticks coarsely must still show another program's change.
    if (by_another)
      QVERIFY(f.setFileTime(QDateTime::currentDateTime().addSecs(5),
                            QFileDevice::FileModificationTime));
  }
  // The fallback text starts with '<', which no row expects in cell 0, so a missing file fails the
  // comparison.
  QByteArray readMaze() {
    QFile f(maze());
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<no file>");
  }

 private slots:
  // Qt Test runs closeAsksThenSaves once per row; column names and types have to match its QFETCH
  // lines.
  void closeAsksThenSaves_data() {
    QTest::addColumn<int>("clicks");
    QTest::addColumn<OnDisk>("onDisk");
    QTest::addColumn<QList<Unsaved>>("unsaved");
    QTest::addColumn<QList<bool>>("overwrite");
    QTest::addColumn<QStringList>("heard");  // %1 is the maze's path
    QTest::addColumn<bool>("closes");
    // One click takes cell 0 from code 0 to 1, so 1 means the edit was saved and 0 that the file
    // kept its first contents.
    QTest::addColumn<char>("onDiskAfter");  // cell 0; 'x' for the other program's maze

    const QString unsaved = "unsaved %1", overwrite = "overwrite %1";
    QTest::newRow("nothing changed: no question")
        << 0 << OnDisk::kAsLoaded << QList<Unsaved>{} << QList<bool>{} << QStringList{} << true
        << char(0);
    // A count of 2 means one click and one undo, not two clicks.
    QTest::newRow("undone back to the file: no question")
        << 2 << OnDisk::kAsLoaded << QList<Unsaved>{} << QList<bool>{} << QStringList{} << true
        << char(0);
    QTest::newRow("save") << 1 << OnDisk::kAsLoaded << QList<Unsaved>{Unsaved::kSave}
                          << QList<bool>{} << QStringList{unsaved} << true << char(1);
    QTest::newRow("discard") << 1 << OnDisk::kAsLoaded << QList<Unsaved>{Unsaved::kDiscard}
                             << QList<bool>{} << QStringList{unsaved} << true << char(0);
    QTest::newRow("cancel") << 1 << OnDisk::kAsLoaded << QList<Unsaved>{Unsaved::kCancel}
                            << QList<bool>{} << QStringList{unsaved} << false << char(0);
    QTest::newRow("save over another program's change")
        << 1 << OnDisk::kChangedByAnother << QList<Unsaved>{Unsaved::kSave} << QList<bool>{true}
        << QStringList{unsaved, overwrite} << true << char(1);
    // Refusing the overwrite also stops the close, so the edit stays in the open form while the
    // file keeps its 'x'.
    QTest::newRow("save, but keep another program's change")
        << 1 << OnDisk::kChangedByAnother << QList<Unsaved>{Unsaved::kSave} << QList<bool>{false}
        << QStringList{unsaved, overwrite} << false << 'x';
    // No overwrite question is expected here, only the error. The last column is not compared with
    // the disk in this row, but being other than 1 it makes the row expect unsaved changes.
    QTest::newRow("save fails") << 1 << OnDisk::kFolderInItsPlace << QList<Unsaved>{Unsaved::kSave}
                                << QList<bool>{}
                                << QStringList{unsaved,
                                               "not saved: cannot write '%1': it is a directory"}
                                << false << char(0);
  }
  void closeAsksThenSaves() {
    QFETCH(int, clicks);
    QFETCH(OnDisk, onDisk);
    QFETCH(QList<Unsaved>, unsaved);
    QFETCH(QList<bool>, overwrite);
    QFETCH(QStringList, heard);
    QFETCH(bool, closes);
    QFETCH(char, onDiskAfter);
    QVERIFY(dir_.isValid());
    // Clears a folder left at the maze's path, which would stop writeMaze from opening it; a plain
    // file stays and is truncated.
    QDir(maze()).removeRecursively();
    writeMaze(QByteArray(kCellCount, 0));

    MainForm form(maze());
    Script script;
    script.unsaved.assign(unsaved.begin(), unsaved.end());
    script.overwrite.assign(overwrite.begin(), overwrite.end());
    form.askThrough(&script);
    std::string error;
    QVERIFY2(form.ReinitLab(&error), error.c_str());
    // Code 0 takes six clicks to come back; a second click here is undone.
    if (clicks > 0) form.Pixel_Click(0);
    if (clicks > 1) form.undoStack()->undo();
    // This has to follow the load, so that the form's knowledge of the file is out of date. The
    // size stays kCellCount, leaving only contents and time to tell the change.
    if (onDisk == OnDisk::kChangedByAnother) writeMaze(QByteArray(kCellCount, 'x'), true);
    if (onDisk == OnDisk::kFolderInItsPlace) QVERIFY(QFile::remove(maze()) && QDir().mkdir(maze()));

    // The questions are answered inside this call, so the script's record is complete once it
    // returns; false means the form refused to close.
    QCOMPARE(form.close(), closes);
    for (QString& line : heard) line = line.arg(maze());
    QCOMPARE(script.heard, heard);
    // An answer left over means an expected question was never asked. The next check, by example:
    // "save" has one click and ends with 1, so nothing is unsaved; "discard" ends with 0, so the
    // edit still counts as unsaved although the form closed.
    QVERIFY(script.unsaved.empty() && script.overwrite.empty());
    // What was written is saved; anything else is still unsaved.
    QCOMPARE(form.hasUnsavedChanges(), clicks == 1 && onDiskAfter != char(1));
    if (onDisk == OnDisk::kFolderInItsPlace)
      QVERIFY(QFileInfo(maze()).isDir());
    else
      QCOMPARE(readMaze().at(0), onDiskAfter);
    QVERIFY(QGuiApplication::topLevelWindows().isEmpty());
  }
};

QTEST_MAIN(SaveFlowTest)
#include "save_flow_test.moc"
