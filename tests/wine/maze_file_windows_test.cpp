// The maze file's rules on Windows, run under Wine: names in UTF-16, long
// and short paths, attributes kept by a save, and other programs holding
// the file open.
#include <gtest/gtest.h>
#include <windows.h>

#include <QString>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "maze_file.h"

namespace morvapaint {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

Bytes Pattern(std::size_t n, std::uint8_t salt = 0) {
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>((i + salt) % 7);
  return b;
}

QString Q(const fs::path& p) {
  return QString::fromStdWString(p.wstring());
}

class MazeFileWindowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("morvapaint-windows-" + std::to_string(GetCurrentProcessId()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
  }
  void TearDown() override { RemoveTree(LongForm(dir_).wstring()); }
  // By the system's own calls, which take every path of the test.
  static void RemoveTree(const std::wstring& path) {
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((path + L"\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
      do {
        const std::wstring name = found.cFileName;
        if (name == L"." || name == L"..") continue;
        const std::wstring child = path + L"\\" + name;
        SetFileAttributesW(child.c_str(), FILE_ATTRIBUTE_NORMAL);
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
          RemoveTree(child);
        else
          DeleteFileW(child.c_str());
      } while (FindNextFileW(search, &found));
      FindClose(search);
    }
    RemoveDirectoryW(path.c_str());
  }
  // The \\?\ form, for the test's own calls on paths past MAX_PATH.
  static fs::path LongForm(const fs::path& p) { return L"\\\\?\\" + fs::absolute(p).wstring(); }
  static void Write(const fs::path& p, const Bytes& b) {
    std::ofstream(LongForm(p), std::ios::binary)
        .write(reinterpret_cast<const char*>(b.data()), b.size());
  }
  static Bytes Read(const fs::path& p) {
    std::ifstream in(LongForm(p), std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
  }
  std::vector<std::wstring> Names() const {
    std::vector<std::wstring> names;
    for (const auto& entry : fs::directory_iterator(LongForm(dir_)))
      names.push_back(entry.path().filename().wstring());
    return names;
  }
  fs::path dir_;
};

// Names the ANSI code page lacks, names past MAX_PATH and short 8.3 names all
// reach the one file, for reading and for the save.
TEST_F(MazeFileWindowsTest, EveryFormOfANameReadsAndSavesTheFile) {
  const fs::path deep = dir_ / std::wstring(120, L'd') / std::wstring(120, L'e');
  fs::create_directories(LongForm(deep));
  const struct {
    const char* what;
    fs::path file;
  } cases[] = {
      {"a name outside the code page", dir_ / L"\u03A9maze \u6CE8.bin"},
      {"a path past MAX_PATH", deep / L"Morva.bin"},
      {"a long name", dir_ / L"a maze with a long name.bin"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_GT(c.file.wstring().size(), 0u);
    Write(c.file, Pattern(kCellCount));
    MazeLoad load;
    std::string error;
    ASSERT_TRUE(ReadMazeFile(Q(c.file), &load, &error)) << error;
    EXPECT_EQ(load.cells, Pattern(kCellCount));
    load.cells[7] = 6;
    ASSERT_TRUE(WriteMazeFile(Q(c.file), load.cells, &error)) << error;
    EXPECT_EQ(Read(c.file), load.cells);
  }
  // The short form names the long file, which the save replaces.
  const fs::path long_name = dir_ / L"a maze with a long name.bin";
  wchar_t short_name[MAX_PATH];
  ASSERT_GT(GetShortPathNameW(long_name.c_str(), short_name, MAX_PATH), 0u);
  ASSERT_NE(fs::path(short_name).filename(), long_name.filename());
  MazeCells cells(kCellCount, 4);
  std::string error;
  ASSERT_TRUE(WriteMazeFile(Q(short_name), cells, &error)) << error;
  EXPECT_EQ(Read(long_name), cells);
  EXPECT_EQ(Names().size(), 3u);  // no temporary file left beside them
}

TEST_F(MazeFileWindowsTest, SaveKeepsTheFilesAttributesAndWhatLiesPastTheGrid) {
  const fs::path maze = dir_ / L"Morva.bin";
  Write(maze, Pattern(kCellCount + 100, 3));
  ASSERT_TRUE(SetFileAttributesW(maze.c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE));
  MazeCells cells(kCellCount, 1);
  std::string error;
  ASSERT_TRUE(WriteMazeFile(Q(maze), cells, &error)) << error;
  Bytes expected = Pattern(kCellCount + 100, 3);
  std::copy(cells.begin(), cells.end(), expected.begin());
  EXPECT_EQ(Read(maze), expected);
  EXPECT_EQ(GetFileAttributesW(maze.c_str()) & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE),
            DWORD{FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE});
  EXPECT_EQ(Names(), std::vector<std::wstring>{L"Morva.bin"});

  // A first save makes a plain file, not a hidden one.
  const fs::path fresh = dir_ / L"new.bin";
  ASSERT_TRUE(WriteMazeFile(Q(fresh), cells, &error)) << error;
  EXPECT_EQ(GetFileAttributesW(fresh.c_str()) & FILE_ATTRIBUTE_HIDDEN, 0u);
  EXPECT_EQ(Read(fresh), cells);
}

// A maze with a second name (a hard link) is written in place, so both
// names keep showing one file.
TEST_F(MazeFileWindowsTest, SaveKeepsEveryNameOfTheFile) {
  const fs::path maze = dir_ / L"Morva.bin";
  const fs::path other = dir_ / L"level1.bin";
  Write(maze, Pattern(kCellCount));
  ASSERT_TRUE(CreateHardLinkW(other.c_str(), maze.c_str(), nullptr));
  MazeCells cells(kCellCount, 3);
  std::string error;
  ASSERT_TRUE(WriteMazeFile(Q(maze), cells, &error)) << error;
  EXPECT_EQ(Read(maze), cells);
  EXPECT_EQ(Read(other), cells);
}

// Another program that holds the maze open decides: one that lets it be
// written but not replaced gets it written in place; one that lets nobody
// write keeps it as it was, and the save says so.
TEST_F(MazeFileWindowsTest, AnotherProgramHoldingTheFile) {
  const fs::path maze = dir_ / L"Morva.bin";
  const struct {
    const char* what;
    DWORD share;
    bool saved;
  } cases[] = {
      {"reading and writing shared", FILE_SHARE_READ | FILE_SHARE_WRITE, true},
      {"reading shared only", FILE_SHARE_READ, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Write(maze, Pattern(kCellCount));
    HANDLE held =
        CreateFileW(maze.c_str(), GENERIC_READ, c.share, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    MazeCells cells(kCellCount, 2);
    std::string error;
    EXPECT_EQ(WriteMazeFile(Q(maze), cells, &error), c.saved) << error;
    CloseHandle(held);
    EXPECT_EQ(Read(maze), c.saved ? cells : Pattern(kCellCount));
    if (!c.saved) {
      EXPECT_NE(error.find("Morva.bin"), std::string::npos) << error;
    }
    EXPECT_EQ(Names(), std::vector<std::wstring>{L"Morva.bin"});
  }
}

TEST_F(MazeFileWindowsTest, ReadOnlyFilesFoldersAndDevicesAreRefused) {
  const fs::path maze = dir_ / L"Morva.bin";
  Write(maze, Pattern(kCellCount));
  ASSERT_TRUE(SetFileAttributesW(maze.c_str(), FILE_ATTRIBUTE_READONLY));
  std::string error;
  EXPECT_FALSE(WriteMazeFile(Q(maze), MazeCells(kCellCount, 1), &error));
  EXPECT_NE(error.find("read-only"), std::string::npos) << error;
  EXPECT_EQ(Read(maze), Pattern(kCellCount));

  fs::create_directories(dir_ / L"folder.bin");
  MazeLoad load;
  EXPECT_FALSE(ReadMazeFile(Q(dir_ / L"folder.bin"), &load, &error));
  EXPECT_NE(error.find("it is a directory"), std::string::npos) << error;
  EXPECT_FALSE(ReadMazeFile(QStringLiteral("NUL"), &load, &error));
  EXPECT_NE(error.find("device"), std::string::npos) << error;
  EXPECT_FALSE(WriteMazeFile(QStringLiteral("NUL"), MazeCells(kCellCount, 1), &error));
  EXPECT_NE(error.find("device"), std::string::npos) << error;
}

TEST_F(MazeFileWindowsTest, StampTellsAnotherProgramsWrite) {
  const fs::path maze = dir_ / L"Morva.bin";
  Write(maze, Pattern(kCellCount));
  MazeLoad load;
  std::string error;
  ASSERT_TRUE(ReadMazeFile(Q(maze), &load, &error)) << error;
  EXPECT_TRUE(load.stamp.exists);
  EXPECT_FALSE(ChangedSince(Q(maze), load.stamp, load.cells));
  Write(maze, Pattern(kCellCount + 1));
  EXPECT_TRUE(ChangedSince(Q(maze), load.stamp, load.cells));
  fs::remove(maze);
  EXPECT_FALSE(ChangedSince(Q(maze), load.stamp, load.cells));
}

}  // namespace
}  // namespace morvapaint
