#include "maze_file.h"

#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

namespace morvapaint {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

class MazeFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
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
  void Write(const Bytes& b) const {
    std::ofstream(maze(), std::ios::binary)
        .write(reinterpret_cast<const char*>(b.data()), b.size());
  }
  Bytes Read() const {
    std::ifstream in(maze(), std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
  }
  static Bytes Pattern(std::size_t n) {
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(i % 7);
    return b;
  }
  fs::path dir_;
};

TEST_F(MazeFileTest, TwoClicksChangeExactlyTwoBytes) {
  const Bytes original = Pattern(kCellCount);
  Write(original);
  MazeLoad load;
  std::string error;
  ASSERT_TRUE(ReadMazeFile(Maze(), &load, &error)) << error;
  ASSERT_EQ(load.cells, original);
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
    const std::uint8_t fill = c.file_size.value_or(0) == 0 ? 0 : 3;  // blank mazes are zeros
    EXPECT_EQ(load.cells, Bytes(c.cells, fill)) << c.name;
    EXPECT_EQ(fs::exists(maze()), c.file_size.has_value()) << c.name << ": nothing created";
  }
}

TEST_F(MazeFileTest, HugeFileIsReadOnlyAsFarAsTheGrid) {
  Write(Pattern(kCellCount));
  fs::resize_file(maze(), 100u << 20);  // sparse: costs no disk
  MazeLoad load;
  std::string error;
  ASSERT_TRUE(ReadMazeFile(Maze(), &load, &error)) << error;
  EXPECT_EQ(load.cells, Pattern(kCellCount));
  EXPECT_EQ(load.file_length, 100u << 20);
}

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
  expected.insert(expected.end(), original.begin() + kCellCount, original.end());
  EXPECT_EQ(Read(), expected);

  // A short maze writes its own length and nothing more.
  Write(Bytes(100, 2));
  ASSERT_TRUE(WriteMazeFile(Maze(), Bytes(100, 4), &error));
  EXPECT_EQ(Read(), Bytes(100, 4));
}

TEST_F(MazeFileTest, SaveKeepsTheFilePermissions) {
  Write(Pattern(kCellCount));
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
  const int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd < 0 || inotify_add_watch(fd, path.c_str(), IN_OPEN) < 0) {
    if (fd >= 0) close(fd);
    run();
    return std::nullopt;
  }
  run();
  int opens = 0;
  alignas(inotify_event) char buffer[4096];
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) {
    for (char* p = buffer; p < buffer + n;) {
      const auto* event = reinterpret_cast<const inotify_event*>(p);
      opens += (event->mask & IN_OPEN) != 0;
      p += sizeof(inotify_event) + event->len;
    }
  }
  close(fd);
  return opens;
}

// A FIFO would block a reader until a writer came, so the test would hang
// rather than fail if one were opened; CTest's timeout turns that into a fault.
TEST_F(MazeFileTest, OnlyRegularFilesAreOpened) {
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
    EXPECT_EQ(fs::status(maze()).type(), c.type) << c.name << ": left as it was";
  }
}

TEST_F(MazeFileTest, ChangedSinceTellsAnotherProgramsWrite) {
  MazeLoad load;
  std::string error;
  ASSERT_TRUE(ReadMazeFile(Maze(), &load, &error));
  EXPECT_FALSE(load.stamp.exists);
  EXPECT_FALSE(ChangedSince(Maze(), load.stamp)) << "still missing";
  Write(Pattern(kCellCount));
  EXPECT_TRUE(ChangedSince(Maze(), load.stamp)) << "created since";

  ASSERT_TRUE(ReadMazeFile(Maze(), &load, &error));
  EXPECT_EQ(load.stamp, StampOf(Maze()));
  EXPECT_EQ(load.stamp.size, std::uint64_t{kCellCount});
  EXPECT_FALSE(ChangedSince(Maze(), load.stamp));

  // Same length, one second later: only the time tells.
  const auto time = fs::last_write_time(maze());
  fs::last_write_time(maze(), time + std::chrono::seconds(1));
  EXPECT_TRUE(ChangedSince(Maze(), load.stamp));
  // The same time, another length.
  fs::resize_file(maze(), kCellCount + 1);
  fs::last_write_time(maze(), time);
  EXPECT_EQ(StampOf(Maze()).modified_ns, load.stamp.modified_ns);
  EXPECT_TRUE(ChangedSince(Maze(), load.stamp));

  fs::remove(maze());
  EXPECT_FALSE(ChangedSince(Maze(), load.stamp)) << "nothing left to lose";
  fs::create_directory(maze());
  EXPECT_FALSE(ChangedSince(Maze(), load.stamp)) << "a save refuses a directory anyway";
}

// Root may read and write anywhere; these cases run again as an ordinary user.
class ReadOnlyFolderTest : public MazeFileTest {
 protected:
  void SetUp() override {
    MazeFileTest::SetUp();
    if (geteuid() == 0) GTEST_SKIP() << "root ignores permissions";
  }
  void TearDown() override {
    fs::permissions(dir_, fs::perms::owner_all);
    MazeFileTest::TearDown();
  }
  void CloseFolder() const { fs::permissions(dir_, fs::perms::owner_read | fs::perms::owner_exec); }
  std::size_t Entries() const { return std::distance(fs::directory_iterator(dir_), {}); }
};

TEST_F(ReadOnlyFolderTest, WritableFileIsWrittenInPlace) {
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
  EXPECT_EQ(Entries(), 1u);
  EXPECT_EQ(fs::status(maze()).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);

  // A short maze overwrites its own length and cuts nothing.
  Write(Bytes(300, 1));
  ASSERT_TRUE(WriteMazeFile(Maze(), Bytes(100, 2), &error)) << error;
  Bytes short_expected(300, 1);
  std::fill_n(short_expected.begin(), 100, 2);
  EXPECT_EQ(Read(), short_expected);
}

TEST_F(ReadOnlyFolderTest, FailureNamesWhatCannotBeWritten) {
  std::string error;
  CloseFolder();
  EXPECT_FALSE(WriteMazeFile(Maze(), Bytes(kCellCount, 1), &error));
  EXPECT_EQ(error, "cannot write '" + maze() + "': the folder '" + dir_.string() +
                       "' cannot take a new file: Permission denied");
  EXPECT_EQ(Entries(), 0u);

  fs::permissions(dir_, fs::perms::owner_all);
  Write(Pattern(kCellCount));
  fs::permissions(maze(), fs::perms::owner_read);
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
  fs::permissions(maze(), fs::perms::owner_read);
  EXPECT_EQ(Read(), Pattern(kCellCount));
}

}  // namespace
}  // namespace morvapaint
