#include "conversion_run.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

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
  std::ofstream(dir / "sub" / "level.txt").put('1');

  EXPECT_EQ(FileNameOf((dir / "sub" / "level.txt").string()), "level.txt");
  EXPECT_EQ(FileNameOf((dir / "sub" / ".." / "sub" / "level.txt").string()), "level.txt");
  EXPECT_EQ(FileNameOf((dir / "missing.txt").string()), "");
  std::error_code no_links;  // not every Windows account may make links
  fs::create_symlink(dir / "sub" / "level.txt", dir / "link.txt", no_links);
  if (!no_links) {
    EXPECT_EQ(FileNameOf((dir / "link.txt").string()), "link.txt");  // links not resolved
  }
  fs::remove_all(dir);
}

}  // namespace
}  // namespace tapewright
