// Saving the maze when the disk fails. Runs with the fault shim preloaded
// (see fault_shim.cpp), which this test arms through the environment.
#include <sys/resource.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include "grid_window.h"
#include "legend_window.h"
#include "message_boxes.h"

using namespace morvapaint;

class EditorSaveFaultsTest : public QObject {
  Q_OBJECT

  QTemporaryDir dir_;
  UnclaimedMessageBoxWatchdog watchdog_;
  QString maze() const { return dir_.filePath(kMazeFileName); }

  void writeMaze(const QByteArray& bytes) {
    QFile f(maze());
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
  }
  QByteArray readMaze() {
    QFile f(maze());
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }
  // Saves through the button with a fault armed; the edit must survive it,
  // and save once `heal` has ended the fault.
  void saveFails(const QString& expected_reason, const std::function<void()>& heal) {
    auto form = std::make_unique<MainForm>(maze());
    std::string error;
    QVERIFY(form->Form_Load(&error));
    const QByteArray before = readMaze();
    const bool existed = QFile::exists(maze());
    QTest::mouseClick(form->Pixel, Qt::LeftButton, {}, form->Pixel->cellRect(5).center());
    auto message = AnswerNextMessageBox(QMessageBox::Ok);
    QTest::mouseClick(form->legend()->Command1, Qt::LeftButton);
    heal();
    QVERIFY2(message->contains(expected_reason) && message->contains(maze()), qPrintable(*message));
    QCOMPARE(readMaze(), before);
    QCOMPARE(QFile::exists(maze()), existed);
    QCOMPARE(int(form->cells()[5]), int(before.isEmpty() ? 1 : *NextCode(before[5])));
    QVERIFY(form->hasUnsavedChanges());
    QCOMPARE(QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden | QDir::System).size(),
             existed ? 1 : 0);  // no temporary file is left

    QVERIFY(form->MAJLab());  // once the disk is well again the same edits save
    QCOMPARE(readMaze().at(5), char(form->cells()[5]));
  }

 private slots:
  // Each case starts from an empty, writable folder and no fault, whatever a
  // case before it left when it failed half-way.
  void init() {
    QVERIFY(dir_.isValid());
    for (const char* fault : {"FAULT_PATH", "FAULT_WRITE_AFTER", "FAULT_READ_AFTER",
                              "FAULT_FAILURES", "FAULT_WRITE_PAUSE", "FAULT_WRITE_DROP"})
      qunsetenv(fault);
    openFolder();
    QDir folder(dir_.path());
    for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
      QFile::setPermissions(folder.filePath(name), QFile::ReadOwner | QFile::WriteOwner);
      QVERIFY2(QFile::remove(folder.filePath(name)), qPrintable(name));
    }
  }

  void diskFullWhileWritingTheGrid() {
    writeMaze(QByteArray(kCellCount, 2));
    qputenv("FAULT_PATH", dir_.path().toUtf8());  // the temporary file may have no name
    qputenv("FAULT_WRITE_AFTER", "100");
    saveFails("No space left on device", [] { qunsetenv("FAULT_PATH"); });
  }

  void diskFullWhileCopyingTheTail() {
    QByteArray bytes(kCellCount, 1);
    bytes += QByteArray(300000, 'x');
    writeMaze(bytes);
    qputenv("FAULT_PATH", dir_.path().toUtf8());  // the temporary file may have no name
    qputenv("FAULT_WRITE_AFTER", "100000");
    saveFails("No space left on device", [] { qunsetenv("FAULT_PATH"); });
  }

  // A save is told done only when the file reads back as written; a file
  // system that drops the writes leaves the old file, and says so.
  void writesDropped() {
    writeMaze(QByteArray(kCellCount, 2));
    qputenv("FAULT_PATH", dir_.path().toUtf8());
    qputenv("FAULT_WRITE_DROP", "1");
    saveFails("the file system did not keep what was written", [] { qunsetenv("FAULT_PATH"); });
  }

  void writesDroppedInPlace() {
    if (geteuid() == 0) QSKIP("root ignores permissions");
    writeMaze(QByteArray(kCellCount, 2));
    closeFolder();
    qputenv("FAULT_PATH", dir_.path().toUtf8());
    qputenv("FAULT_WRITE_DROP", "1");
    saveFails("the file system did not keep what was written", [this] {
      qunsetenv("FAULT_PATH");
      openFolder();
    });
  }

  // Past the file size limit (ulimit -f) a write fails as on a full disk,
  // instead of the signal ending the editor: the save says so, and unsaved
  // changes kept for an end request leave no half-written copy.
  void fileSizeLimit() {
    writeMaze(QByteArray(kCellCount, 2));
    struct rlimit limit;
    QVERIFY(getrlimit(RLIMIT_FSIZE, &limit) == 0);
    const rlim_t unlimited = limit.rlim_cur;
    limit.rlim_cur = 1000;
    QVERIFY(setrlimit(RLIMIT_FSIZE, &limit) == 0);
    auto form = std::make_unique<MainForm>(maze());
    std::string error;
    QVERIFY(form->Form_Load(&error));
    QTest::mouseClick(form->Pixel, Qt::LeftButton, {}, form->Pixel->cellRect(1200).center());
    const std::optional<std::string> kept = form->keepUnsavedChanges();
    limit.rlim_cur = unlimited;
    QVERIFY(setrlimit(RLIMIT_FSIZE, &limit) == 0);
    QCOMPARE(QString::fromStdString(kept.value_or("")),
             "unsaved changes lost: cannot write '" + maze() + ".save': File too large");
    QCOMPARE(QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden | QDir::System),
             QStringList{kMazeFileName});
    limit.rlim_cur = 1000;
    QVERIFY(setrlimit(RLIMIT_FSIZE, &limit) == 0);
    saveFails("File too large", [&] {
      limit.rlim_cur = unlimited;
      setrlimit(RLIMIT_FSIZE, &limit);
    });
  }

  // Root writes anywhere; these cases run again as an ordinary user.
  void readOnlyFolderSavesInPlace() {
    if (geteuid() == 0) QSKIP("root ignores permissions");
    QByteArray bytes(kCellCount, 0);
    writeMaze(bytes);
    closeFolder();
    auto form = std::make_unique<MainForm>(maze());
    std::string error;
    QVERIFY(form->Form_Load(&error));
    QTest::mouseClick(form->Pixel, Qt::LeftButton, {}, form->Pixel->cellRect(5).center());
    QTest::mouseClick(form->legend()->Command1, Qt::LeftButton);
    QVERIFY(!AnyMessageBoxShown());
    QVERIFY(!form->hasUnsavedChanges());
    bytes[5] = 1;
    QCOMPARE(readMaze(), bytes);
    QCOMPARE(QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden | QDir::System).size(), 1);
    openFolder();
  }

  // The first write is cut short and fails; the old bytes go back. An empty
  // maze grows as it is written, and must be cut back to nothing, not keep
  // the new maze's first bytes.
  void readOnlyFolderDiskFullInPlace_data() {
    QTest::addColumn<QByteArray>("maze");
    QTest::newRow("whole maze") << QByteArray(kCellCount, 2);
    QTest::newRow("empty maze") << QByteArray();
  }

  void readOnlyFolderDiskFullInPlace() {
    if (geteuid() == 0) QSKIP("root ignores permissions");
    QFETCH(QByteArray, maze);
    writeMaze(maze);
    closeFolder();
    qputenv("FAULT_PATH", dir_.path().toUtf8());
    qputenv("FAULT_WRITE_AFTER", "100");
    qputenv("FAULT_FAILURES", "1");
    saveFails("No space left on device", [this] {
      qunsetenv("FAULT_PATH");
      qunsetenv("FAULT_FAILURES");
      openFolder();
    });
  }

  // The write stops after 100 bytes and the old ones cannot go back either.
  // The file is damaged only where it is now neither old nor new: with the
  // cells changed at 5 and 500 it is, with 500 alone it is still the old
  // file and is said to be so.
  void readOnlyFolderDiskFullStaysFull_data() {
    QTest::addColumn<QList<int>>("cells");
    QTest::addColumn<bool>("damaged");
    QTest::newRow("a cell in the bytes written, one past") << QList<int>{5, 500} << true;
    QTest::newRow("only a cell past the bytes written") << QList<int>{500} << false;
  }

  void readOnlyFolderDiskFullStaysFull() {
    if (geteuid() == 0) QSKIP("root ignores permissions");
    QFETCH(QList<int>, cells);
    QFETCH(bool, damaged);
    writeMaze(QByteArray(kCellCount, 2));
    closeFolder();
    auto form = std::make_unique<MainForm>(maze());
    std::string error;
    QVERIFY(form->Form_Load(&error));
    for (int cell : cells)
      QTest::mouseClick(form->Pixel, Qt::LeftButton, {}, form->Pixel->cellRect(cell).center());
    qputenv("FAULT_PATH", dir_.path().toUtf8());
    qputenv("FAULT_WRITE_AFTER", "100");
    auto message = AnswerNextMessageBox(QMessageBox::Ok);
    QTest::mouseClick(form->legend()->Command1, Qt::LeftButton);
    qunsetenv("FAULT_PATH");
    QVERIFY2(message->contains("No space left on device"), qPrintable(*message));
    QCOMPARE(message->contains("may be damaged"), damaged);
    if (!damaged) QCOMPARE(readMaze(), QByteArray(kCellCount, 2));
    QVERIFY(form->hasUnsavedChanges());
    QVERIFY(form->MAJLab());  // no question: the damage was this editor's own
    QCOMPARE(readMaze().at(500), char(3));
    openFolder();
  }

  void readOnlyFolderWithoutTheFile() {
    if (geteuid() == 0) QSKIP("root ignores permissions");
    closeFolder();
    saveFails("the folder '" + dir_.path() + "' cannot take a new file: Permission denied",
              [this] { openFolder(); });
  }

  void readOnlyFileInReadOnlyFolder() {
    if (geteuid() == 0) QSKIP("root ignores permissions");
    writeMaze(QByteArray(kCellCount, 0));
    QVERIFY(QFile::setPermissions(maze(), QFile::ReadOwner));
    closeFolder();
    saveFails("the file cannot be written: Permission denied", [this] {
      openFolder();
      QFile::setPermissions(maze(), QFile::ReadOwner | QFile::WriteOwner);
    });
  }

 private:
  void closeFolder() {
    QVERIFY(QFile::setPermissions(dir_.path(), QFile::ReadOwner | QFile::ExeOwner));
  }
  void openFolder() {
    QFile::setPermissions(dir_.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  }
};

QTEST_MAIN(EditorSaveFaultsTest)
#include "editor_save_faults_test.moc"
