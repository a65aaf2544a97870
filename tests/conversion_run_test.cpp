/*
 * Checks the two name helpers of a conversion run: a table feeds bare strings to BaseNameOf, which
 * needs no files, while FileNameOf is tried on a real scratch tree, since its answer depends on
 * what exists.
 */
#include "conversion_run.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace tapewright {
namespace {

TEST(ConversionRunTest, BaseNameOfDropsTheLastExtension) {
  // The dot in "dir.d/name" belongs to a directory, so nothing is dropped; ".hidden" is all
  // extension and leaves an empty base.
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
  fs::path dir = fs::temp_directory_path() / ("tapewright-fn-" + std::to_string(::getpid()));
  fs::create_directories(dir / "sub");
  std::ofstream(dir / "sub" / "level.txt").put('1');
  fs::create_symlink(dir / "sub" / "level.txt", dir / "link.txt");

  EXPECT_EQ(FileNameOf((dir / "sub" / "level.txt").string()), "level.txt");
  EXPECT_EQ(FileNameOf((dir / "sub" / ".." / "sub" / "level.txt").string()), "level.txt");
  EXPECT_EQ(FileNameOf((dir / "link.txt").string()), "link.txt");  // links not resolved
  EXPECT_EQ(FileNameOf((dir / "missing.txt").string()), "");
  // EXPECT failures do not return early, so this still removes the tree.
  fs::remove_all(dir);
}

}  // namespace
}  // namespace tapewright
