#include "window_placement.h"

#include <gtest/gtest.h>

using namespace morvapaint;

namespace {

// The layout's frames on a 96-dpi screen, with a 1-pixel border and a
// 20-pixel title bar: the grid's client area at (173, 196), the legend's
// at (562, 188).
const WindowFrames kLayout{QRect(172, 175, 386, 550), QRect(561, 167, 190, 257)};
// The same at scale factor 2 with frames of 11 logical pixels in height.
const WindowFrames kLayoutAt2{QRect(172, 185, 386, 539), QRect(561, 177, 190, 246)};

WindowFrames Moved(const WindowFrames& f, QPoint grid, QPoint legend) {
  return {f.grid.translated(grid), f.legend.translated(legend)};
}

TEST(WindowPlacementTest, MovesWindowsJustEnoughToLieOnTheScreen) {
  struct Case {
    const char* what;
    WindowFrames given;
    QRect available;
    WindowFrames expected;
  } const cases[] = {
      {"fits: stays", kLayout, QRect(0, 0, 1920, 1080), kLayout},
      {"too low: both up together", kLayout, QRect(0, 0, 1024, 600),
       Moved(kLayout, {0, -125}, {0, -125})},
      {"too narrow: both left together", kLayout, QRect(0, 0, 700, 768),
       Moved(kLayout, {-51, 0}, {-51, 0})},
      {"panel at the top: both down", kLayout, QRect(0, 200, 1024, 568),
       Moved(kLayout, {0, 33}, {0, 33})},
      // The pair is taller than the screen: the grid is fitted, the legend
      // follows it as far as the screen lets it.
      {"scale 2 on 1920 x 1080", kLayoutAt2, QRect(0, 0, 960, 540),
       Moved(kLayoutAt2, {0, -184}, {0, -177})},
      {"grid and legend each too wide for the pair", kLayout, QRect(0, 0, 500, 1080),
       Moved(kLayout, {-58, 0}, {-251, 0})},
  };
  for (const Case& c : cases) {
    const WindowFrames fitted = FitOnScreen(c.given, c.available);
    EXPECT_EQ(fitted.grid, c.expected.grid) << c.what;
    EXPECT_EQ(fitted.legend, c.expected.legend) << c.what;
    EXPECT_TRUE(c.available.contains(fitted.grid) && c.available.contains(fitted.legend)) << c.what;
  }
}

TEST(WindowPlacementTest, AWindowLargerThanTheScreenKeepsItsTitleBarOnIt) {
  EXPECT_EQ(FitOnScreen(QRect(100, 300, 400, 700), QRect(0, 30, 1024, 600)),
            QRect(100, 30, 400, 700));
  EXPECT_EQ(FitOnScreen(QRect(-50, -20, 300, 200), QRect(0, 0, 800, 600)), QRect(0, 0, 300, 200));
}

}  // namespace
