#include "cell_codes.h"

#include <gtest/gtest.h>

namespace morvapaint {
namespace {

// The window tests show what the codes in their mazes look like, how a
// click moves them on and what the legend calls them; this tells which of
// all 256 codes have any of the three, so that no other code gains one.
TEST(CellCodesTest, OnlyTheGamesCodesHaveAColourASuccessorOrACaption) {
  const struct {
    int first, last;
    bool colour, successor, caption;
  } ranges[] = {
      {0, 0, true, true, false},  // empty
      {1, 4, true, true, true},
      {5, 5, true, false, false},  // white: shown, but no click makes or changes it
      {6, 6, true, true, true},
      {7, 255, false, false, false},
  };
  for (const auto& r : ranges) {
    for (int code = r.first; code <= r.last; ++code) {
      EXPECT_EQ(CodeColour(code).has_value(), r.colour) << code;
      EXPECT_EQ(NextCode(code).has_value(), r.successor) << code;
      EXPECT_EQ(CodeCaption(code).has_value(), r.caption) << code;
    }
  }
}

}  // namespace
}  // namespace morvapaint
