#include "maze_picture.h"

#include <gtest/gtest.h>

namespace morvapaint {
namespace {

// At each scale: every square's middle in its code's colour, or white for a
// code without one and for a cell past a short maze's end; the outline dark
// and as many pixels wide as the scale, on all four sides.
TEST(MazePictureTest, SquaresInTheCodesColours) {
  MazeCells cells(kCellCount - 40);
  for (std::size_t i = 0; i < cells.size(); ++i)
    cells[i] = static_cast<CellCode>(i % 9 == 8 ? 200 : i % 9);
  for (int scale : {1, 2, 3}) {
    const QImage picture = MazePicture(cells, scale);
    const int side = 12 * scale;
    ASSERT_EQ(picture.size(), QSize(32 * side, 44 * side)) << scale;
    for (int i = 0; i < kCellCount; ++i) {
      const int x = i % kColumns * side, y = i / kColumns * side;
      QRgb fill = qRgb(255, 255, 255);
      if (i < static_cast<int>(cells.size()))
        if (std::optional<Colour> c = CodeColour(cells[i])) fill = qRgb(c->red, c->green, c->blue);
      ASSERT_EQ(picture.pixel(x + side / 2, y + side / 2), fill) << "cell " << i << " at " << scale;
      ASSERT_EQ(picture.pixel(x + scale, y + scale), fill) << "cell " << i << " at " << scale;
      for (const QPoint outline : {QPoint(x, y), QPoint(x + scale - 1, y + side / 2),
                                   QPoint(x + side - scale, y + side - 1)})
        ASSERT_EQ(picture.pixel(outline), qRgb(0, 0, 0)) << "cell " << i << " at " << scale;
    }
  }
}

}  // namespace
}  // namespace morvapaint
