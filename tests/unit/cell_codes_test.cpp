#include "cell_codes.h"

#include <gtest/gtest.h>

#include <vector>

namespace morvapaint {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(MazeCodesTest, ColourAndSuccessorOfEveryCode) {
  struct Row {
    int code;
    std::optional<Colour> colour;
    std::optional<CellCode> next;
  };
  const Row table[] = {
      {0, Colour{0, 0, 0}, 1},
      {1, Colour{0, 0, 255}, 2},
      {2, Colour{255, 0, 0}, 3},
      {3, Colour{255, 0, 255}, 4},
      {4, Colour{0, 255, 0}, 6},
      {5, Colour{255, 255, 255}, {}},
      {6, Colour{255, 255, 0}, 0},
      {7, {}, {}},
      {9, {}, {}},
      {255, {}, {}},
  };
  for (const Row& r : table) {
    EXPECT_EQ(CodeColour(r.code), r.colour) << r.code;
    EXPECT_EQ(NextCode(r.code), r.next) << r.code;
  }
  for (int code = 7; code < 256; ++code) {
    EXPECT_FALSE(CodeColour(code)) << code;
    EXPECT_FALSE(NextCode(code)) << code;
  }
}

TEST(MazeCodesTest, SixClicksComeBackToEmpty) {
  CellCode code = 0;
  Bytes seen;
  for (int i = 0; i < 6; ++i) seen.push_back(code = *NextCode(code));
  EXPECT_EQ(seen, (Bytes{1, 2, 3, 4, 6, 0}));
}

TEST(MazeCodesTest, CellsRunRowByRow) {
  EXPECT_EQ(CellIndex(0, 1), 32);
  EXPECT_EQ(CellIndex(31, 43), 1407);
  EXPECT_EQ(kCellCount, 1408);
}

}  // namespace
}  // namespace morvapaint
