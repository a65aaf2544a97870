/*
 * Tests three steps of a conversion run: BaseNameOf takes the extension off a name, FileNameOf
 * finds the last part of an existing path, and ConvertText turns a dump into Outputs with a
 * warning when the check byte is wrong or absent. Only the FileNameOf test touches the disk, in a
 * directory of its own.
 */
#include "conversion_run.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

namespace tapewright {
namespace {

TEST(ConversionRunTest, BaseNameOfDropsTheLastExtension) {
  const std::pair<const char*, const char*> cases[] = {
      {"LEVEL1.TXT", "LEVEL1"},
      {"a.b.c", "a.b"},
      {"MAZE", "MAZE"},
      {".hidden", ""},
      {"x.", "x"},
      {"dir.d/name", "dir.d/name"},
      {"", ""},
  };
  for (auto [name, base] : cases) EXPECT_EQ(BaseNameOf(name), base) << name;
}

TEST(ConversionRunTest, FileNameOfNeedsAnExistingFile) {
  namespace fs = std::filesystem;
  fs::path dir =
      fs::temp_directory_path() / ("tapewright-fn-" + std::to_string(std::random_device()()));
  fs::create_directories(dir / "sub");
  // The temporary stream closes the file at the end of this statement, before the checks look for
  // it.
  std::ofstream(dir / "sub" / "level.txt").put('1');

  EXPECT_EQ(FileNameOf((dir / "sub" / "level.txt").string()), "level.txt");
  EXPECT_EQ(FileNameOf((dir / "sub" / ".." / "sub" / "level.txt").string()), "level.txt");
  EXPECT_EQ(FileNameOf((dir / "missing.txt").string()), "");
  std::error_code no_links;  // not every Windows account may make links
  // With an error_code the call does not throw, so where links are forbidden only the check below
  // is skipped.
  fs::create_symlink(dir / "sub" / "level.txt", dir / "link.txt", no_links);
  if (!no_links) {
    EXPECT_EQ(FileNameOf((dir / "link.txt").string()), "link.txt");  // links not resolved
  }
  fs::remove_all(dir);
}

// The tape is written whatever its check byte, so the warning is the only
// sign that it will not load.
TEST(ConversionRunTest, ConvertTextWarnsWhenTheTapeWillNotLoad) {
  const struct {
    const char* name;
    const char* dump;
    const char* warning;
  } cases[] = {
      {"a right check byte", "1, 2, 3\n255\n\n", ""},
      {"a wrong one", "100: 1, 2, 3\r\n4, 5\r\n",
       "warning: the check byte is 4 but the data needs 255; the tape will not load"},
      {"no data, a right check byte", "255\n\n", ""},
      {"no data, a wrong one", "7\n\n",
       "warning: the check byte is 7 but the data needs 255; the tape will not load"},
      {"one value", "7\n", "warning: the dump holds no check byte; the tape will not load"},
      {"an empty dump", "", "warning: the dump holds no check byte; the tape will not load"},
  };
  for (const auto& c : cases) {
    std::istringstream in(c.dump);
    Outputs outputs;
    // ConvertText has to clear an old warning, not just set a new one.
    outputs.warning = "left from before";
    Failure failure;
    ASSERT_TRUE(ConvertText(in, "level", &outputs, &failure)) << c.name << ": " << failure.message;
    EXPECT_EQ(outputs.warning, c.warning) << c.name;
  }
}

}  // namespace
}  // namespace tapewright
