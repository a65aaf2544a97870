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
// The layout's places in xfwm4's frames: borders of 5 pixels, which make the
// two frames overlap.
const WindowFrames kLayoutXfwm{QRect(168, 167, 394, 562), QRect(557, 159, 198, 269)};
// Scale 2 on a 1024 x 768 screen: the grid made smaller (16-pixel squares).
const WindowFrames kSmallerGridAt2{QRect(172, 185, 258, 363), QRect(561, 177, 190, 246)};

WindowFrames Moved(const WindowFrames& f, QPoint grid, QPoint legend) {
  return {f.grid.translated(grid), f.legend.translated(legend)};
}

// The title bar of the frames above, with the frame's top border.
constexpr int kTitle = 21;

TEST(WindowPlacementTest, PlacesThePairWhereNoSquareIsHidden) {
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
      // The pair is taller than the screen, but side by side each fits:
      // the grid is fitted, the legend follows it as far as the screen lets it.
      {"scale 2 on 1920 x 1080", kLayoutAt2, QRect(0, 0, 960, 540),
       Moved(kLayoutAt2, {0, -184}, {0, -177})},
      // Frames wider than the layout allowed for, or a smaller grid: the
      // legend goes against the grid's right edge where the pair fits so.
      {"frames that overlap as laid out",
       kLayoutXfwm,
       QRect(0, 0, 1366, 768),
       {kLayoutXfwm.grid, QRect(562, 159, 198, 269)}},
      {"frames that overlap as laid out, on a tall screen",
       kLayoutXfwm,
       QRect(0, 0, 1920, 1080),
       {kLayoutXfwm.grid, QRect(562, 159, 198, 269)}},
      {"a grid made smaller for the screen",
       kSmallerGridAt2,
       QRect(0, 0, 512, 384),
       {QRect(64, 21, 258, 363), QRect(322, 13, 190, 246)}},
      // Too narrow side by side: the legend goes below the grid.
      {"too narrow for the pair, tall enough stacked",
       kLayout,
       QRect(0, 0, 500, 1080),
       {QRect(114, 175, 386, 550), QRect(114, 725, 190, 257)}},
      {"scale 2 on 1080 x 1920",
       kLayoutAt2,
       QRect(0, 0, 540, 960),
       {QRect(154, 175, 386, 539), QRect(154, 714, 190, 246)}},
      // Neither way fits: the legend covers the grid's bottom right corner.
      {"neither side by side nor stacked",
       kLayout,
       QRect(0, 0, 500, 700),
       {QRect(114, 150, 386, 550), QRect(310, 443, 190, 257)}},
      {"the legend over the grid's corner, not the screen's",
       kLayout,
       QRect(0, 0, 500, 800),
       {QRect(114, 175, 386, 550), QRect(310, 468, 190, 257)}},
      {"a legend as tall as the screen stays off the grid's title bar",
       kLayout,
       QRect(0, 0, 450, 270),
       {QRect(64, 0, 386, 550), QRect(260, kTitle, 190, 257)}},
  };
  for (const Case& c : cases) {
    const WindowFrames placed = PlaceOnScreen(c.given, c.available, kTitle);
    EXPECT_EQ(placed.grid, c.expected.grid) << c.what;
    EXPECT_EQ(placed.legend, c.expected.legend) << c.what;
  }
}

TEST(WindowPlacementTest, SquaresShrinkToWholeDevicePixelsWhereTheGridWouldNotFit) {
  const QSize cells(32, 44);
  struct Case {
    const char* what;
    int nominal;
    qreal ratio;
    QSize frame_extra, room;
    int side;
    QSize grid;
  } const cases[] = {
      {"fits", 12, 1, {2, 21}, {1024, 768}, 12, {384, 528}},
      {"640 x 480", 12, 1, {2, 21}, {640, 480}, 10, {320, 440}},
      {"scale 3 on 1920 x 1080", 36, 3, {1, 7}, {640, 360}, 24, {256, 352}},
      {"scale 2 on 1080 x 1920", 24, 2, {1, 11}, {540, 960}, 24, {384, 528}},
      {"scale 1.25 on 640 x 480", 15, 1.25, {2, 17}, {512, 384}, 10, {256, 352}},
      {"a fraction of a logical pixel rounds up", 13, 1.1, {0, 0}, {1000, 1000}, 13, {379, 520}},
      {"no smaller than a square that shows its colour", 12, 1, {2, 21}, {100, 100}, 4, {128, 176}},
  };
  for (const Case& c : cases) {
    const int side = SquareSide(c.nominal, c.ratio, cells, c.frame_extra, c.room);
    EXPECT_EQ(side, c.side) << c.what;
    EXPECT_EQ(GridSize(side, c.ratio, cells), c.grid) << c.what;
  }
}

TEST(WindowPlacementTest, AWindowLargerThanTheScreenKeepsItsTitleBarOnIt) {
  EXPECT_EQ(FitOnScreen(QRect(100, 300, 400, 700), QRect(0, 30, 1024, 600)),
            QRect(100, 30, 400, 700));
  EXPECT_EQ(FitOnScreen(QRect(-50, -20, 300, 200), QRect(0, 0, 800, 600)), QRect(0, 0, 300, 200));
}

}  // namespace
