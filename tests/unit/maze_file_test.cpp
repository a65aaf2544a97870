/*
 * Exercises loading, saving and change detection of maze files on a real file system, in a
 * temporary folder made anew for each test. The tests put a file, link, FIFO or folder in the
 * maze's place, call the functions of maze_file.h, and then compare bytes, permissions and folder
 * entries with what stood there before. ReadOnlyFolderTest needs an ordinary user and
 * FileIdentityTest needs root, so one of the two is skipped in any run. Saves made as another user
 * go through SaveAs, which forks a child and brings its error text back through a pipe.
 */
#include "maze_file.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sched.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <QFile>
#include <QStringList>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>

namespace morvapaint {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

class MazeFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process number and the test's name keep runs at the same time out of each other's
    // folders. A folder left by an earlier run with the same number is removed first.
    dir_ = fs::temp_directory_path() /
           ("morvapaint-model-" + std::to_string(getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string maze() const { return (dir_ / kMazeFileName).string(); }
  // The name as the editor's file calls take it.
  QString Maze() const { return QFile::decodeName(maze().c_str()); }
  // Opening truncates an existing file, so its inode and permissions stay while its modification
  // time moves. The stream is a temporary and closes at the end of the statement, so the bytes are
  // written before any later call looks at the file.
  void Write(const Bytes& b) const {
    std::ofstream(maze(), std::ios::binary)
        .write(reinterpret_cast<const char*>(b.data()), b.size());
  }
  Bytes Read() const {
    std::ifstream in(maze(), std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
  }
  // The bytes repeat 0 to 6, so cells moved by a few places no longer match. A shorter pattern is
  // the beginning of any longer one.
  static Bytes Pattern(std::size_t n) {
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(i % 7);
    return b;
  }
  fs::path dir_;
};

// An extended attribute's raw value; empty when absent.
std::string Attribute(const fs::path& p, const char* name) {
  char value[1024];
  // getxattr also fails for a value larger than the buffer, so an attribute above 1024 bytes would
  // read as absent here.
  const ssize_t n = getxattr(p.c_str(), name, value, sizeof value);
  return n < 0 ? std::string() : std::string(value, n);
}

TEST_F(MazeFileTest, TwoClicksChangeExactlyTwoBytes) {
  const Bytes original = Pattern(kCellCount);
  Write(original);
  MazeLoad load;
  std::string error;
  ASSERT_TRUE(ReadMazeFile(Maze(), &load, &error)) << error;
  ASSERT_EQ(load.cells, original);
  // NextCode returns an optional, used here without a check: the pattern holds 10 % 7 = 3 and 1400
  // % 7 = 0 at these cells, and both codes must have a successor.
  load.cells[10] = *NextCode(load.cells[10]);
  load.cells[1400] = *NextCode(load.cells[1400]);
  ASSERT_TRUE(WriteMazeFile(Maze(), load.cells, &error)) << error;

  Bytes now = Read();
  ASSERT_EQ(now.size(), original.size());
  std::vector<std::size_t> differ;
  for (std::size_t i = 0; i < now.size(); ++i)
    if (now[i] != original[i]) differ.push_back(i);
  EXPECT_EQ(differ, (std::vector<std::size_t>{10, 1400}));
}

// What is on disk before the load and what the load must report. file_length is the whole file's
// size, while cells stops at the grid: a file of 5000 bytes gives kCellCount cells and length
// 5000.
struct LoadCase {
  const char* name;
  std::optional<std::size_t> file_size;  // none: no file
  std::size_t cells;
  std::uint64_t file_length;
};

TEST_F(MazeFileTest, LoadsMissingEmptyShortAndLongFiles) {
  const LoadCase cases[] = {
      {"missing", std::nullopt, kCellCount, 0},
      {"empty", 0, kCellCount, 0},
      {"short", 100, 100, 100},
      {"one byte", 1, 1, 1},
      {"exact", kCellCount, kCellCount, kCellCount},
      {"long", 5000, kCellCount, 5000},
  };
  for (const LoadCase& c : cases) {
    fs::remove(maze());
    if (c.file_size) Write(Bytes(*c.file_size, 3));
    MazeLoad load;
    std::string error;
    ASSERT_TRUE(ReadMazeFile(Maze(), &load, &error)) << c.name << ": " << error;
    EXPECT_EQ(load.cells.size(), c.cells) << c.name;
    EXPECT_EQ(load.file_length, c.file_length) << c.name;
    // A missing file and an empty one both come out as 0 here and must load as a blank maze; every
    // other file was written full of threes.
    const std::uint8_t fill = c.file_size.value_or(0) == 0 ? 0 : 3;  // blank mazes are zeros
    EXPECT_EQ(load.cells, Bytes(c.cells, fill)) << c.name;
    EXPECT_EQ(fs::exists(maze()), c.file_size.has_value()) << c.name << ": nothing created";
  }
}

TEST_F(MazeFileTest, HugeFileIsReadOnlyAsFarAsTheGrid) {
  Write(Pattern(kCellCount));
  // The file grows to 104857600 bytes. The added part reads as zeros, and none of it may turn up
  // among the cells, though the reported length counts it.
  fs::resize_file(maze(), 100u << 20);  // sparse: costs no disk
  MazeLoad load;
  std::string error;
  ASSERT_TRUE(ReadMazeFile(Maze(), &load, &error)) << error;
  EXPECT_EQ(load.cells, Pattern(kCellCount));
  EXPECT_EQ(load.file_length, 100u << 20);
}

// Loading the missing file gives a full grid of zeros without making a file, so the save that
// follows must create it.
TEST_F(MazeFileTest, FirstSaveOfABlankMazeWritesTheWholeGrid) {
  MazeLoad load;
  std::string error;
  ASSERT_TRUE(ReadMazeFile(Maze(), &load, &error));
  ASSERT_TRUE(WriteMazeFile(Maze(), load.cells, &error)) << error;
  EXPECT_EQ(Read(), Bytes(kCellCount, 0));
}

TEST_F(MazeFileTest, WritingKeepsWhatLiesPastTheCells) {
  Bytes original = Pattern(200000);
  Write(original);
  const Bytes cells(kCellCount, 6);
  std::string error;
  ASSERT_TRUE(WriteMazeFile(Maze(), cells, &error)) << error;
  Bytes expected = cells;
  // Only the first kCellCount bytes are the maze's; the rest of the old file must follow the new
  // cells unchanged.
  expected.insert(expected.end(), original.begin() + kCellCount, original.end());
  EXPECT_EQ(Read(), expected);

  // A short maze writes its own length and nothing more.
  Write(Bytes(100, 2));
  ASSERT_TRUE(WriteMazeFile(Maze(), Bytes(100, 4), &error));
  EXPECT_EQ(Read(), Bytes(100, 4));
}

TEST_F(MazeFileTest, SaveKeepsTheFilePermissions) {
  Write(Pattern(kCellCount));
  // Mode 0640 differs from the 0644 that the usual umask of 022 gives a new file, so a replacement
  // that forgot to copy the mode would show.
  fs::permissions(maze(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  std::string error;
  ASSERT_TRUE(WriteMazeFile(Maze(), Bytes(kCellCount, 1), &error)) << error;
  EXPECT_EQ(fs::status(maze()).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST_F(MazeFileTest, FailuresNameTheFileAndLeaveItAlone) {
  fs::create_directory(maze());
  std::string error;
  EXPECT_FALSE(WriteMazeFile(Maze(), Bytes(kCellCount, 1), &error));
  EXPECT_EQ(error, "cannot write '" + maze() + "': it is a directory");
  EXPECT_TRUE(fs::is_empty(dir_ / kMazeFileName));
  // The one entry is the directory standing in the maze's place; a second would be a leftover of
  // the failed save.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), {}), 1) << "no temporary file left";

  const std::string nowhere = (dir_ / "missing-dir" / kMazeFileName).string();
  EXPECT_FALSE(WriteMazeFile(QFile::decodeName(nowhere.c_str()), Bytes(kCellCount, 1), &error));
  EXPECT_EQ(error, "cannot write '" + nowhere + "': the folder '" +
                       (dir_ / "missing-dir").string() +
                       "' cannot take a new file: No such file or directory");
  EXPECT_FALSE(fs::exists(dir_ / "missing-dir"));
}

// How often `path` was opened while `run` ran (inotify sees FIFOs and
// directories opened too); none where inotify is not to be had.
std::optional<int> OpensWhile(const std::string& path, const std::function<void()>& run) {
  // The watch has to stand before `run` starts, or early opens would be missed. Without inotify
  // `run` is still called, so the results it leaves for the caller exist either way.
  const int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd < 0 || inotify_add_watch(fd, path.c_str(), IN_OPEN) < 0) {
    if (fd >= 0) close(fd);
    run();
    return std::nullopt;
  }
  run();
  int opens = 0;
  alignas(inotify_event) char buffer[4096];
  // The descriptor is non-blocking, so once the queue is empty the read returns -1 and the loop
  // ends instead of waiting for another event.
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) {
    for (char* p = buffer; p < buffer + n;) {
      const auto* event = reinterpret_cast<const inotify_event*>(p);
      opens += (event->mask & IN_OPEN) != 0;
      // Events vary in size: the header is followed by `len` bytes of name, and both must be
      // stepped over to reach the next one.
      p += sizeof(inotify_event) + event->len;
    }
  }
  close(fd);
  return opens;
}

// A FIFO would block a reader until a writer came, so the test would hang
// rather than fail if one were opened; CTest's timeout turns that into a fault.
TEST_F(MazeFileTest, OnlyRegularFilesAreOpened) {
  // One kind of thing standing under the maze's name. `type` is what fs::status reports through a
  // link, so the link to /dev/zero counts as a character device and the dangling link as not
  // found.
  struct Case {
    const char* name;
    std::function<void(const std::string&)> make;
    fs::file_type type;
    std::string reason;
  };
  const Case cases[] = {
      {"directory", [](const std::string& p) { fs::create_directory(p); }, fs::file_type::directory,
       "it is a directory"},
      {"FIFO", [](const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); },
       fs::file_type::fifo, "it is a FIFO, not a regular file"},
      {"device", [](const std::string& p) { fs::create_symlink("/dev/zero", p); },
       fs::file_type::character, "it is a device, not a regular file"},
      {"dangling link", [&](const std::string& p) { fs::create_symlink(dir_ / "gone", p); },
       fs::file_type::not_found, "it is a link to a missing file"},
  };
  for (const Case& c : cases) {
    fs::remove_all(maze());
    c.make(maze());
    MazeLoad load;
    std::string error, write_error;
    bool read = true, written = true;
    // Reading and writing run inside one watch, so an open by either is counted. For the dangling
    // link only the read is tried, and no result of a write is checked.
    auto both = [&] {
      read = ReadMazeFile(Maze(), &load, &error);
      if (c.type != fs::file_type::not_found)
        written = WriteMazeFile(Maze(), Bytes(kCellCount, 1), &write_error);
    };
    // Other programs may open /dev/zero at any time; a dangling link has
    // nothing to watch.
    if (c.type == fs::file_type::fifo || c.type == fs::file_type::directory)
      EXPECT_EQ(OpensWhile(maze(), both).value_or(0), 0) << c.name << ": opened";
    else
      both();
    EXPECT_FALSE(read) << c.name;
    EXPECT_EQ(error, "cannot read '" + maze() + "': " + c.reason) << c.name;
    if (c.type != fs::file_type::not_found) {
      EXPECT_FALSE(written) << c.name;
      EXPECT_EQ(write_error, "cannot write '" + maze() + "': " + c.reason) << c.name;
    }
    // fs::status follows links, so this compares the type of what the name leads to, both for
    // links and for things made directly.
    EXPECT_EQ(fs::status(maze()).type(), c.type) << c.name << ": left as it was";
  }
}

TEST_F(MazeFileTest, ChangedSinceTellsAnotherProgramsWrite) {
  MazeLoad load;
  std::string error;
  ASSERT_TRUE(ReadMazeFile(Maze(), &load, &error));
  EXPECT_FALSE(load.stamp.exists);
  EXPECT_FALSE(ChangedSince(Maze(), load.stamp, load.cells)) << "still missing";
  Write(Pattern(kCellCount));
  // The stamp was taken while the file was missing, so a file that has appeared since counts as a
  // change whatever it holds.
  EXPECT_TRUE(ChangedSince(Maze(), load.stamp, load.cells)) << "created since";

  ASSERT_TRUE(ReadMazeFile(Maze(), &load, &error));
  EXPECT_EQ(load.stamp, StampOf(Maze()));
  EXPECT_EQ(load.stamp.size, std::uint64_t{kCellCount});
  EXPECT_FALSE(ChangedSince(Maze(), load.stamp, load.cells));

  // Same length, one second later: only the time tells.
  const auto time = fs::last_write_time(maze());
  fs::last_write_time(maze(), time + std::chrono::seconds(1));
  EXPECT_TRUE(ChangedSince(Maze(), load.stamp, load.cells));
  // The same time, another length.
  fs::resize_file(maze(), kCellCount + 1);
  // Resizing moved the modification time; setting it back leaves the extra byte as the only
  // difference from the stamp.
  fs::last_write_time(maze(), time);
  EXPECT_EQ(StampOf(Maze()).modified_ns, load.stamp.modified_ns);
  EXPECT_TRUE(ChangedSince(Maze(), load.stamp, load.cells));

  // The same length and time, other bytes: as a program that puts the
  // time back writes them.
  fs::resize_file(maze(), kCellCount);
  // Cutting the file back drops just the byte that was added, so the original bytes, length and
  // time stand again. The assertion below makes sure of that before the bytes alone are changed.
  fs::last_write_time(maze(), time);
  ASSERT_EQ(StampOf(Maze()), load.stamp);
  Bytes theirs = Pattern(kCellCount);
  // Cell 700 holds 700 % 7 = 0 and becomes 1, which leaves the length as it was.
  theirs[700] ^= 1;
  Write(theirs);
  // Write moved the time, so it is put back. The stamps must be equal before the next check, or
  // that check would pass without the bytes being compared.
  fs::last_write_time(maze(), time);
  ASSERT_EQ(StampOf(Maze()), load.stamp);
  EXPECT_TRUE(ChangedSince(Maze(), load.stamp, load.cells)) << "only the bytes tell";

  fs::remove(maze());
  EXPECT_FALSE(ChangedSince(Maze(), load.stamp, load.cells)) << "nothing left to lose";
  fs::create_directory(maze());
  EXPECT_FALSE(ChangedSince(Maze(), load.stamp, load.cells)) << "a save refuses a directory anyway";
}

// Root may read and write anywhere; these cases run again as an ordinary user.
class ReadOnlyFolderTest : public MazeFileTest {
 protected:
  void SetUp() override {
    // The base set-up comes before the skip because TearDown runs for a skipped test too and
    // expects the folder to exist.
    MazeFileTest::SetUp();
    if (geteuid() == 0) GTEST_SKIP() << "root ignores permissions";
  }
  void TearDown() override {
    // Files cannot be removed from a folder without write permission, so it is opened again before
    // the base class clears it.
    fs::permissions(dir_, fs::perms::owner_all);
    MazeFileTest::TearDown();
  }
  // Read and search permission stay, so the files inside can still be listed and opened, but none
  // can be created, renamed or removed.
  void CloseFolder() const { fs::permissions(dir_, fs::perms::owner_read | fs::perms::owner_exec); }
  std::size_t Entries() const { return std::distance(fs::directory_iterator(dir_), {}); }
};

TEST_F(ReadOnlyFolderTest, WritableFileIsWrittenInPlace) {
  // The 5000 bytes past the cells show whether writing in place leaves the tail alone.
  const Bytes original = Pattern(kCellCount + 5000);
  Write(original);
  fs::permissions(maze(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  CloseFolder();
  const Bytes cells(kCellCount, 4);
  std::string error;
  ASSERT_TRUE(WriteMazeFile(Maze(), cells, &error)) << error;
  Bytes expected = cells;
  expected.insert(expected.end(), original.begin() + kCellCount, original.end());
  EXPECT_EQ(Read(), expected);
  // One entry means that the maze is still there and that nothing was left beside it.
  EXPECT_EQ(Entries(), 1u);
  EXPECT_EQ(fs::status(maze()).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);

  // A short maze overwrites its own length and cuts nothing.
  Write(Bytes(300, 1));
  ASSERT_TRUE(WriteMazeFile(Maze(), Bytes(100, 2), &error)) << error;
  Bytes short_expected(300, 1);
  // The first 100 bytes become 2 and the other 200 stay 1, where a truncating write would have
  // left a file of 100 bytes.
  std::fill_n(short_expected.begin(), 100, 2);
  EXPECT_EQ(Read(), short_expected);
}

TEST_F(ReadOnlyFolderTest, FailureNamesWhatCannotBeWritten) {
  std::string error;
  CloseFolder();
  // There is no maze yet and no file can be made, so the message must name the folder rather than
  // the file.
  EXPECT_FALSE(WriteMazeFile(Maze(), Bytes(kCellCount, 1), &error));
  EXPECT_EQ(error, "cannot write '" + maze() + "': the folder '" + dir_.string() +
                       "' cannot take a new file: Permission denied");
  EXPECT_EQ(Entries(), 0u);

  fs::permissions(dir_, fs::perms::owner_all);
  Write(Pattern(kCellCount));
  fs::permissions(maze(), fs::perms::owner_read);
  // With the folder open, a rename could replace even a read-only file. Both rounds must give the
  // same refusal, so the file's own permission decides, whatever the folder allows.
  for (bool folder_closed : {false, true}) {
    if (folder_closed) CloseFolder();
    EXPECT_FALSE(WriteMazeFile(Maze(), Bytes(kCellCount, 1), &error));
    EXPECT_EQ(error,
              "cannot write '" + maze() + "': the file cannot be written: Permission denied");
    EXPECT_EQ(Read(), Pattern(kCellCount));
    EXPECT_EQ(Entries(), 1u);
  }
}

TEST_F(ReadOnlyFolderTest, UnreadableFileIsRefusedAndLeftAlone) {
  Write(Pattern(kCellCount));
  fs::permissions(maze(), fs::perms::owner_write);
  MazeLoad load;
  std::string error;
  EXPECT_FALSE(ReadMazeFile(Maze(), &load, &error));
  EXPECT_EQ(error, "cannot read '" + maze() + "': Permission denied");
  // The file was write-only for the load; it is made readable here so that the test itself can
  // compare its bytes.
  fs::permissions(maze(), fs::perms::owner_read);
  EXPECT_EQ(Read(), Pattern(kCellCount));
}

TEST_F(MazeFileTest, UnsavedChangesGoBesideTheMazeNeverOverAFile) {
  const Bytes original = Pattern(kCellCount + 300);
  Write(original);
  fs::permissions(maze(), fs::perms::owner_read | fs::perms::owner_write);  // a private maze
  const Bytes cells(kCellCount, 4);
  Bytes expected = cells;  // what the maze holds past the cells comes too
  expected.insert(expected.end(), original.begin() + kCellCount, original.end());
  // Someone else's file of a like name is neither taken nor listed.
  std::ofstream(dir_ / "Morva.bin.save.old") << "theirs";
  // Neither ".save.old" nor ".save.01" is a name that a copy gets, as the numbers carry no leading
  // zero. Both must therefore be missing from the list compared below.
  std::ofstream(dir_ / "Morva.bin.save.01") << "theirs";

  QStringList written;
  // Nothing is removed between the rounds, so each copy has to step past the earlier ones: first
  // ".save", then ".save.1", then ".save.2".
  for (int i = 0; i < 3; ++i) {
    QString to;
    std::string error;
    ASSERT_TRUE(WriteUnsavedCopy(Maze(), cells, &to, &error)) << error;
    written.append(to);
    std::ifstream in(to.toStdString(), std::ios::binary);
    EXPECT_EQ(Bytes(std::istreambuf_iterator<char>(in), {}), expected) << to.toStdString();
    EXPECT_EQ(fs::status(to.toStdString()).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write)
        << to.toStdString() << ": its copy is as private";
  }
  EXPECT_EQ(written, QStringList({Maze() + ".save", Maze() + ".save.1", Maze() + ".save.2"}));
  EXPECT_EQ(Read(), original) << "the maze itself is left alone";
  // The list must hold the copies in the order they were made, with the plain ".save" first.
  EXPECT_EQ(UnsavedCopies(Maze()), written);

  // A missing maze still has its cells kept; an unwritable folder is said.
  fs::remove(maze());
  // Copies 1 and 2 are still there, yet the next copy must take the freed ".save": the first free
  // name counts, not the highest number plus one.
  fs::remove(dir_ / "Morva.bin.save");
  QString to;
  std::string error;
  ASSERT_TRUE(WriteUnsavedCopy(Maze(), cells, &to, &error)) << error;
  EXPECT_EQ(to, Maze() + ".save");
  const QString nowhere = QFile::decodeName((dir_ / "gone" / kMazeFileName).c_str());
  EXPECT_FALSE(WriteUnsavedCopy(nowhere, cells, &to, &error));
  EXPECT_EQ(error,
            "cannot write '" + (nowhere + ".save").toStdString() + "': No such file or directory");
  EXPECT_TRUE(UnsavedCopies(nowhere).isEmpty());
}

// The copy of unsaved changes is readable by no one who may not read the
// maze: it takes the maze's mode and access list, never what the folder's
// default access list would give a new file.
TEST_F(MazeFileTest, UnsavedCopyShutsOutWhomTheMazeShutsOut) {
  // The mode and access lists set up before a copy is made. User 54321 is given by number, so no
  // such account has to exist.
  const struct {
    const char* what;
    mode_t mode;
    const char* maze_acl;    // setfacl -m on the maze, or none
    const char* folder_acl;  // setfacl -d -m on the folder, or none
  } cases[] = {
      {"a private maze", 0600, nullptr, nullptr},
      {"a user shut out by the maze's access list", 0644, "u:54321:---", nullptr},
      {"a folder whose default lets a user read", 0640, nullptr, "u:54321:r"},
      {"both", 0644, "u:54321:---", "u:54321:rw"},
  };
  for (const auto& c : cases) {
    // The folder is made again for each case, since a default access list left on it would pass
    // into the next case's maze.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    Write(Pattern(kCellCount));
    ASSERT_EQ(chmod(maze().c_str(), c.mode), 0);
    if (c.maze_acl) {
      ASSERT_EQ(
          std::system(("setfacl -m " + std::string(c.maze_acl) + " '" + maze() + "'").c_str()), 0);
    }
    // Set once the maze is there, as a user sets it on a folder of old files.
    if (c.folder_acl) {
      ASSERT_EQ(
          std::system(
              ("setfacl -d -m " + std::string(c.folder_acl) + " '" + dir_.string() + "'").c_str()),
          0);
    }
    QString to;
    std::string error;
    ASSERT_TRUE(WriteUnsavedCopy(Maze(), Bytes(kCellCount, 4), &to, &error)) << c.what << error;
    const std::string copy = to.toStdString();
    struct stat m = {}, k = {};
    stat(maze().c_str(), &m);
    stat(copy.c_str(), &k);
    // On a file with an access list the group bits of the mode show the list's mask, so mode and
    // list are each compared with the maze's.
    EXPECT_EQ(k.st_mode & 07777, m.st_mode & 07777) << c.what;
    // Where the maze has no access list both sides must be empty, so a copy that kept an entry
    // inherited from the folder's default would fail here.
    EXPECT_EQ(Attribute(copy, "system.posix_acl_access"),
              Attribute(maze(), "system.posix_acl_access"))
        << c.what;
  }
}

// A name too long to take ".save" is cut to fit, a whole character at a
// time; a name that starts with a byte-order mark keeps it, and is not the
// name without it.
TEST_F(MazeFileTest, UnsavedCopiesOfOddNamesFitAndAreFound) {
  std::string e127;
  // Each letter is two bytes in UTF-8, so the name has 254 bytes.
  for (int i = 0; i < 127; ++i) e127 += "\xc3\xa9";
  const struct {
    const char* what;
    // Names are fitted to 255 bytes: 250 + 5 for ".save" and 248 + 7 for ".save.1". For the
    // two-byte letters those cuts fall after 125 and 124 whole letters.
    std::string maze, first, second;  // the names' bytes
  } cases[] = {
      {"254 bytes", std::string(254, 'a'), std::string(250, 'a') + ".save",
       std::string(248, 'a') + ".save.1"},
      {"127 two-byte letters", e127, e127.substr(0, 250) + ".save",
       e127.substr(0, 248) + ".save.1"},
      {"a byte-order mark first", "\xef\xbb\xbfMorva.bin", "\xef\xbb\xbfMorva.bin.save",
       "\xef\xbb\xbfMorva.bin.save.1"},
  };
  for (const auto& c : cases) {
    for (const auto& e : fs::directory_iterator(dir_)) fs::remove(e.path());
    // Another maze's files, named like these without their first bytes.
    std::ofstream(dir_ / "Morva.bin", std::ios::binary) << std::string(kCellCount, '\1');
    std::ofstream(dir_ / "Morva.bin.save") << "theirs";
    // This maze is filled with 2 and the one named without the byte-order mark with 1, so the
    // cells loaded tell which of the two was opened.
    std::ofstream(dir_ / c.maze, std::ios::binary) << std::string(kCellCount, '\2');
    std::string argument = (dir_ / c.maze).string();
    // The path is the only argument and stands at index 0. `argument` owns the bytes that argv
    // points to and has to outlive the call.
    char* argv[] = {argument.data(), nullptr};
    QString path;
    std::string error;
    ASSERT_TRUE(PathFromArgument(1, argv, 0, &path, &error)) << c.what << ": " << error;
    MazeLoad load;
    ASSERT_TRUE(ReadMazeFile(path, &load, &error)) << c.what << ": " << error;
    EXPECT_EQ(load.cells, Bytes(kCellCount, 2)) << c.what << ": the maze of that name";
    QStringList written;
    for (int i = 0; i < 2; ++i) {
      QString to;
      ASSERT_TRUE(WriteUnsavedCopy(path, Bytes(kCellCount, 4), &to, &error)) << c.what << error;
      written.append(to);
    }
    // Compared as encoded bytes, so a lost byte-order mark or a letter cut in half cannot hide in
    // a string conversion.
    EXPECT_EQ(QFile::encodeName(written[0]).toStdString(), (dir_ / c.first).string()) << c.what;
    EXPECT_EQ(QFile::encodeName(written[1]).toStdString(), (dir_ / c.second).string()) << c.what;
    for (const std::string& name : {c.first, c.second}) {
      std::ifstream in(dir_ / name, std::ios::binary);
      EXPECT_EQ(Bytes(std::istreambuf_iterator<char>(in), {}), Bytes(kCellCount, 4)) << c.what;
    }
    // The other maze's "Morva.bin.save" is still in the folder and must not be listed for this
    // name.
    EXPECT_EQ(UnsavedCopies(path), written) << c.what;
  }
}

// Root may make files of other users and save as any of them; each case
// saves in a child process that has dropped to the saver's user and groups.
class FileIdentityTest : public MazeFileTest {
 protected:
  void SetUp() override {
    MazeFileTest::SetUp();
    if (geteuid() != 0) GTEST_SKIP() << "making other users' files needs root";
  }
};

// Returns 0 for an unknown name. That is also root's number, so 0 can only be used as "not found",
// as the assertion on these results does.
uid_t User(const char* name) {
  const passwd* p = getpwnam(name);
  return p ? p->pw_uid : 0;
}
gid_t Group(const char* name) {
  const group* g = getgrnam(name);
  return g ? g->gr_gid : 0;
}

// The user and groups a save runs under. `groups` are the supplementary ones and replace those of
// the test process, so an empty list leaves the saver with `gid` alone.
struct Saver {
  uid_t uid;
  gid_t gid;
  std::vector<gid_t> groups;
};

// Runs `save` as `saver` in a child process; its error text comes back.
bool SaveAs(const Saver& saver, const std::function<bool(std::string*)>& save, std::string* error) {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return false;
  const pid_t child = fork();
  if (child == 0) {
    close(pipe_fds[0]);
    std::string message;
    // Groups go first and the user last, because a process that has given up root may no longer
    // change its groups. All three IDs are set, so nothing of root remains to return to.
    bool ok = setgroups(saver.groups.size(), saver.groups.data()) == 0 &&
              setresgid(saver.gid, saver.gid, saver.gid) == 0 &&
              setresuid(saver.uid, saver.uid, saver.uid) == 0;
    if (!ok) message = "cannot become the saver";
    // If the switch failed, `save` must not run: it would run as root and prove nothing about the
    // saver.
    ok = ok && save(&message);
    [[maybe_unused]] ssize_t n = write(pipe_fds[1], message.data(), message.size());
    // _exit leaves without running destructors or the test's clean-up, which belong to the parent;
    // the child would otherwise delete the folder under test. The exit status carries the result.
    _exit(ok ? 0 : 1);
  }
  // The parent has to close its own writing end, or the read loop would never see the end of the
  // pipe.
  close(pipe_fds[1]);
  char buffer[4096];
  // The pipe is emptied before the wait, so a child with a message larger than the pipe holds
  // cannot block while the parent waits for it.
  for (ssize_t n; (n = read(pipe_fds[0], buffer, sizeof buffer)) > 0;) error->append(buffer, n);
  close(pipe_fds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// What a save must leave as it was.
struct Identity {
  uid_t owner;
  gid_t group;
  mode_t mode;
  nlink_t links;
  std::string acl, comment;  // raw extended attributes; empty when absent
  bool operator==(const Identity&) const = default;
};

ino_t Inode(const fs::path& p) {
  // stat follows links, so a link gives its target's inode. On failure the zeroed structure makes
  // the result 0.
  struct stat st = {};
  stat(p.c_str(), &st);
  return st.st_ino;
}

Identity IdentityOf(const fs::path& p) {
  struct stat st = {};
  stat(p.c_str(), &st);
  return {st.st_uid,
          st.st_gid,
          st.st_mode & 07777,
          st.st_nlink,
          Attribute(p, "system.posix_acl_access"),
          Attribute(p, "user.comment")};
}

// Full paths of everything under `dir`, subfolders included, so comparing two sets finds leftover
// files as well as lost ones.
std::set<std::string> Entries(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::recursive_directory_iterator(dir)) names.insert(e.path().string());
  return names;
}

void RunCommand(const std::string& command) {
  // A fatal assertion in a helper leaves only the helper; the calling case goes on with the
  // failure recorded.
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

void Own(const fs::path& p, uid_t uid, gid_t gid, mode_t mode) {
  // Changing the owner can clear set-ID bits on some files, so the mode is set afterwards.
  ASSERT_EQ(lchown(p.c_str(), uid, gid), 0) << p;
  ASSERT_EQ(chmod(p.c_str(), mode), 0) << p;
}

TEST_F(FileIdentityTest, SaveKeepsTheFileItsOwnerGroupModeAccessListAndLinks) {
  const uid_t daemon = User("daemon"), bin = User("bin"), nobody = User("nobody");
  const gid_t games = Group("games"), nogroup = Group("nogroup");
  // User and Group give 0 for a name the system lacks, so this stops the test before a case could
  // run as root by mistake.
  ASSERT_TRUE(daemon && bin && nobody && games && nogroup) << "the system's users";
  // as_daemon has no supplementary groups, while daemon_in_games may also write what the group
  // games may write. That difference decides which folders and files each can use.
  const Saver root{0, 0, {}}, as_daemon{daemon, Group("daemon"), {}},
      daemon_in_games{daemon, Group("daemon"), {games}};

  // Where the saver can give a new file all the old one has, the file is
  // replaced (a new inode); elsewhere it is written in place; a name that
  // cannot be held is refused and nothing is written.
  enum Outcome { kReplaced, kInPlace, kNameRefused };
  struct Case {
    const char* name;
    // Who saves; the files themselves are always prepared by root.
    Saver saver;
    // Makes the folder and the maze in it; returns the name saved under.
    std::function<std::string(const fs::path& folder, const fs::path& maze)> make;
    Outcome outcome;
  };
  const Case cases[] = {
      {"root saves a user's private maze", root,
       [&](const fs::path& folder, const fs::path& maze) {
         // Root can give a new file any owner, so bin's private maze may be replaced and still
         // belong to bin.
         Own(folder, bin, bin, 0755);
         Own(maze, bin, bin, 0600);
         return maze.string();
       },
       kReplaced},
      {"another user's writable maze", as_daemon,
       [&](const fs::path& folder, const fs::path& maze) {
         // The saver owns the folder and could rename a new file in, but only a privileged process
         // can give that file to nobody, so the old one has to be kept.
         Own(folder, daemon, daemon, 0755);
         Own(maze, nobody, nogroup, 0666);
         return maze.string();
       },
       kInPlace},
      {"a member's maze in a group folder", daemon_in_games,
       [&](const fs::path& folder, const fs::path& maze) {
         Own(folder, 0, games, 0775);
         Own(maze, nobody, games, 0664);
         return maze.string();
       },
       kInPlace},
      {"own maze in a set-group-ID folder", daemon_in_games,
       [&](const fs::path& folder, const fs::path& maze) {
         // A file made in a set-group-ID folder takes the folder's group, games, and the saver is
         // a member. Owner and group can both be kept, so the maze is replaced.
         Own(folder, 0, games, 02775);
         Own(maze, daemon, games, 0664);
         return maze.string();
       },
       kReplaced},
      {"an access list and an extended attribute", as_daemon,
       [&](const fs::path& folder, const fs::path& maze) {
         Own(folder, daemon, daemon, 0755);
         Own(maze, daemon, daemon, 0640);
         RunCommand("setfacl -m u:bin:rw '" + maze.string() + "'");
         // The value is stored as 7 bytes without a closing NUL; Attribute reads it back by
         // length.
         EXPECT_EQ(setxattr(maze.c_str(), "user.comment", "level 1", 7, 0), 0);
         return maze.string();
       },
       kReplaced},
      {"root saves a maze with an access list", root,
       [&](const fs::path& folder, const fs::path& maze) {
         Own(folder, bin, bin, 0755);
         Own(maze, bin, bin, 0600);
         RunCommand("setfacl -m u:daemon:rw '" + maze.string() + "'");
         return maze.string();
       },
       kReplaced},
      {"a folder whose default access list the maze lacks", as_daemon,
       [&](const fs::path& folder, const fs::path& maze) {
         Own(folder, daemon, daemon, 0755);
         Own(maze, daemon, daemon, 0644);
         // The default list is set after the maze exists, so the maze has none of it, while a file
         // made later in the folder inherits it. The replacement has to lose that list again.
         RunCommand("setfacl -d -m u:bin:rwx '" + folder.string() + "'");
         return maze.string();
       },
       kReplaced},
      {"two names", as_daemon,
       [&](const fs::path& folder, const fs::path& maze) {
         Own(folder, daemon, daemon, 0755);
         Own(maze, daemon, daemon, 0644);
         // A rename would leave level1.bin on the old inode with the old bytes, so both names stay
         // together only if the file is written in place.
         fs::create_hard_link(maze, folder / "level1.bin");
         return maze.string();
       },
       kInPlace},
      {"a link to the maze", as_daemon,
       [&](const fs::path& folder, const fs::path& maze) {
         Own(folder, daemon, daemon, 0755);
         Own(maze, daemon, daemon, 0640);
         // The target is relative to the folder. Saving under the link must replace the maze it
         // leads to and leave the link a link.
         fs::create_symlink(maze.filename(), folder / "link.bin");
         return (folder / "link.bin").string();
       },
       kReplaced},
      {"another user's writable maze in a sticky folder", as_daemon,
       [&](const fs::path& folder, const fs::path& maze) {
         // In a sticky folder only the owner of the file or of the folder, or root, may rename
         // over an entry. The saver is none of these but may write the file itself.
         Own(folder, 0, 0, 01777);
         Own(maze, nobody, nogroup, 0666);
         return maze.string();
       },
       kInPlace},
      {"a read-only folder", as_daemon,
       [&](const fs::path& folder, const fs::path& maze) {
         Own(maze, daemon, daemon, 0644);
         // Mode 0555 keeps even the owner from adding a file, so only the maze itself, mode 0644,
         // can be written.
         Own(folder, daemon, daemon, 0555);
         return maze.string();
       },
       kInPlace},
      {"a name that is not UTF-8", as_daemon,
       [&](const fs::path& folder, const fs::path& maze) {
         Own(folder, daemon, daemon, 0755);
         // The byte 0xFF occurs nowhere in valid UTF-8. The file must keep its old bytes, and the
         // save must fail.
         const fs::path latin1 = folder / "maze\xff.bin";
         fs::rename(maze, latin1);
         Own(latin1, daemon, daemon, 0644);
         return latin1.string();
       },
       kNameRefused},
  };
  const Bytes original = Pattern(kCellCount + 100);
  const Bytes cells(kCellCount, 4);
  Bytes saved = cells;
  saved.insert(saved.end(), original.begin() + kCellCount, original.end());
  int number = 0;
  for (const Case& c : cases) {
    const fs::path folder = dir_ / std::to_string(++number);
    fs::create_directory(folder);
    const fs::path maze = folder / kMazeFileName;
    std::ofstream(maze, std::ios::binary)
        .write(reinterpret_cast<const char*>(original.data()), original.size());
    std::string name = c.make(folder, maze);
    // Resolves the link before anything is measured, so identity, inode and bytes are those of the
    // maze and not of the name it is saved under.
    const fs::path file = fs::canonical(name);
    const Identity before = IdentityOf(file);
    const ino_t inode = fs::status(file).type() == fs::file_type::regular ? Inode(file) : 0;
    // Taken after `make`, so links and second names that the case adds belong to the expected
    // entries.
    const std::set<std::string> entries = Entries(folder);

    std::string error;
    const bool done = SaveAs(
        c.saver,
        [&](std::string* message) {
          // Here the program's name stands at index 0 and the path at index 1, as on a command
          // line. WriteMazeFile runs only if the path was accepted; either step may set the
          // message.
          std::string program = "morvapaint", argument = name;
          char* argv[] = {program.data(), argument.data(), nullptr};
          QString path;
          return PathFromArgument(2, argv, 1, &path, message) &&
                 WriteMazeFile(path, cells, message);
        },
        &error);
    EXPECT_EQ(done, c.outcome != kNameRefused) << c.name << ": " << error;
    // A file renamed into place brings its own inode, while one written in place or refused keeps
    // the old one.
    EXPECT_EQ(Inode(file) != inode, c.outcome == kReplaced) << c.name << ": replaced";
    std::ifstream in(file, std::ios::binary);
    EXPECT_EQ(Bytes(std::istreambuf_iterator<char>(in), {}),
              c.outcome == kNameRefused ? original : saved)
        << c.name;
    const Identity after = IdentityOf(file);
    EXPECT_EQ(after.owner, before.owner) << c.name;
    EXPECT_EQ(after.group, before.group) << c.name;
    EXPECT_EQ(after.mode, before.mode) << c.name << std::oct << ": " << after.mode;
    EXPECT_EQ(after.links, before.links) << c.name;
    EXPECT_EQ(after.acl, before.acl) << c.name;
    EXPECT_EQ(after.comment, before.comment) << c.name;
    EXPECT_EQ(Entries(folder), entries) << c.name << ": files made or lost";
    // Two cases save under a name other than the maze's: the link and the name that is not UTF-8.
    // The second is a plain file and is excluded by its outcome, so this asks only that the link
    // is still a link.
    EXPECT_EQ(fs::is_symlink(name), name != maze.string() && c.outcome != kNameRefused) << c.name;
    // The second name must show the new bytes as well, which the unchanged link count alone does
    // not prove.
    if (before.links > 1) {
      std::ifstream other(folder / "level1.bin", std::ios::binary);
      EXPECT_EQ(Bytes(std::istreambuf_iterator<char>(other), {}), saved) << c.name;
    }
  }
}

// A file mounted over the maze (a bind mount, as containers make) cannot be
// renamed over; it is written in place. The mount is made in a mount
// namespace of the child's own, so that nothing outlives the test.
TEST_F(FileIdentityTest, AMazeThatCannotBeRenamedOverIsWrittenInPlace) {
  const Bytes original = Pattern(kCellCount);
  Write(original);
  const fs::path mounted = dir_ / "mounted.bin";
  std::ofstream(mounted, std::ios::binary)
      .write(reinterpret_cast<const char*>(original.data()), original.size());
  const Bytes cells(kCellCount, 6);
  std::string error;
  const bool done = SaveAs(
      Saver{0, 0, {}},
      [&](std::string* message) {
        // Mounts are made private first, or the bind mount could spread back to the parent's
        // namespace. The bind then lays mounted.bin over the maze's name, and a rename onto a
        // mount point fails with EBUSY.
        if (unshare(CLONE_NEWNS) != 0 ||
            mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) ||
            mount(mounted.c_str(), maze().c_str(), nullptr, MS_BIND, nullptr) != 0) {
          *message = std::string("cannot mount: ") + std::strerror(errno);
          return false;
        }
        return WriteMazeFile(Maze(), cells, message);
      },
      &error);
  // Some containers deny mounting even to root; that says nothing about the save, so the test is
  // skipped rather than failed.
  if (error.starts_with("cannot mount")) GTEST_SKIP() << error;
  ASSERT_TRUE(done) << error;
  // The parent never had the mount, so the maze's name shows it the file underneath, which must
  // still hold the old bytes.
  EXPECT_EQ(Read(), original) << "the file beneath the mount";
  std::ifstream in(mounted, std::ios::binary);
  // The bind mount and mounted.bin are the same file, so cells written through the maze's name in
  // the child appear here.
  EXPECT_EQ(Bytes(std::istreambuf_iterator<char>(in), {}), cells);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), {}), 2) << "no temporary file left";
}

}  // namespace
}  // namespace morvapaint
