#include "window_placement.h"

#include <cmath>

namespace morvapaint {
namespace {

// The least shift that puts [low, low + length) inside [area_low, area_low + area_length).
int Shift(int low, int length, int area_low, int area_length) {
  if (length >= area_length) return area_low - low;
  if (low < area_low) return area_low - low;
  const int overhang = (low + length) - (area_low + area_length);
  return overhang > 0 ? -overhang : 0;
}

int ShiftX(const QRect& r, const QRect& area) {
  return Shift(r.left(), r.width(), area.left(), area.width());
}

int ShiftY(const QRect& r, const QRect& area) {
  return Shift(r.top(), r.height(), area.top(), area.height());
}

// Along each axis the pair moves together where it fits; otherwise the grid
// is fitted, the legend follows it and is then fitted itself.
WindowFrames FitEachAxis(WindowFrames frames, QRect available) {
  const QRect both = frames.grid.united(frames.legend);
  QPoint grid_shift, legend_shift;
  if (both.width() <= available.width()) {
    grid_shift.rx() = legend_shift.rx() = ShiftX(both, available);
  } else {
    grid_shift.rx() = ShiftX(frames.grid, available);
    legend_shift.rx() =
        grid_shift.x() + ShiftX(frames.legend.translated(grid_shift.x(), 0), available);
  }
  if (both.height() <= available.height()) {
    grid_shift.ry() = legend_shift.ry() = ShiftY(both, available);
  } else {
    grid_shift.ry() = ShiftY(frames.grid, available);
    legend_shift.ry() =
        grid_shift.y() + ShiftY(frames.legend.translated(0, grid_shift.y()), available);
  }
  return {frames.grid.translated(grid_shift), frames.legend.translated(legend_shift)};
}

bool Apart(const WindowFrames& f) {
  return !f.grid.intersects(f.legend);
}

bool OnScreen(const WindowFrames& f, const QRect& available) {
  return available.contains(f.grid) && available.contains(f.legend);
}

// A square this small still shows its colour inside a one-pixel outline.
constexpr int kSmallestSide = 4;

}  // namespace

QRect FitOnScreen(QRect frame, QRect available) {
  return frame.translated(ShiftX(frame, available), ShiftY(frame, available));
}

WindowFrames PlaceOnScreen(WindowFrames frames, QRect available, int grid_title) {
  auto fits = [&available](const WindowFrames& f) { return Apart(f) && OnScreen(f, available); };
  const WindowFrames fitted = FitEachAxis(frames, available);
  if (fits(fitted)) return fitted;

  // The layout puts the legend against the grid's right edge; frames wider
  // than it allowed for, or a grid made smaller, move that edge.
  WindowFrames beside = frames;
  beside.legend.moveLeft(frames.grid.right() + 1);
  beside = FitEachAxis(beside, available);
  if (fits(beside)) return beside;

  WindowFrames stacked = frames;
  stacked.legend.moveTopLeft(frames.grid.bottomLeft() + QPoint(0, 1));
  stacked = FitEachAxis(stacked, available);
  if (fits(stacked)) return stacked;

  WindowFrames overlapping{FitOnScreen(frames.grid, available), frames.legend};
  overlapping.legend.moveBottomRight(overlapping.grid.bottomRight());
  overlapping.legend = FitOnScreen(overlapping.legend, available);
  const int below_title = overlapping.grid.top() + grid_title;
  if (overlapping.legend.top() < below_title) overlapping.legend.moveTop(below_title);
  return overlapping;
}

QSize GridSize(int side, qreal device_pixel_ratio, QSize cells) {
  auto logical = [&](int count) {
    return static_cast<int>(std::ceil(count * side / device_pixel_ratio - 1e-9));
  };
  return QSize(logical(cells.width()), logical(cells.height()));
}

int SquareSide(int nominal, qreal device_pixel_ratio, QSize cells, QSize frame_extra, QSize room) {
  int side = nominal;
  while (side > kSmallestSide) {
    const QSize frame = GridSize(side, device_pixel_ratio, cells) + frame_extra;
    if (frame.width() <= room.width() && frame.height() <= room.height()) break;
    --side;
  }
  return side;
}

}  // namespace morvapaint
