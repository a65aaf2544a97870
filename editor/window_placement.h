// Where the editor's windows go on a screen, and how large the grid's
// squares are there: the layout's places and sizes when they fit, otherwise
// the least change that keeps every square on the screen. Plain geometry,
// in the screen's logical pixels unless said otherwise.
#pragma once

#include <QRect>

namespace morvapaint {

// `frame` moved the least distance that puts it wholly inside `available`;
// one larger than the area is aligned with its top or left edge, so that its
// title bar stays reachable.
QRect FitOnScreen(QRect frame, QRect available);

struct WindowFrames {
  QRect grid, legend;
  bool operator==(const WindowFrames&) const = default;
};

// Both windows placed on the screen, each seen with its frame, the first of
// these that fits with the legend over no part of the grid: the pair as laid
// out (each moved apart along the one axis where they do not meet), the
// legend against the grid's right edge, the legend below the grid. Only when
// none fits does the legend cover the grid's bottom right corner, and never
// the grid's title bar, `grid_title` high.
WindowFrames PlaceOnScreen(WindowFrames frames, QRect available, int grid_title);

// The squares' side in device pixels: `nominal`, or when a grid of `cells`
// squares in a frame `frame_extra` larger than them would not fit `room`,
// the largest whole number of device pixels with which it does, down to a
// side that still shows a colour inside its outline.
int SquareSide(int nominal, qreal device_pixel_ratio, QSize cells, QSize frame_extra, QSize room);

// The logical size of `cells` squares of `side` device pixels.
QSize GridSize(int side, qreal device_pixel_ratio, QSize cells);

}  // namespace morvapaint
