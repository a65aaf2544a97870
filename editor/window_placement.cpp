#include "window_placement.h"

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

}  // namespace

QRect FitOnScreen(QRect frame, QRect available) {
  return frame.translated(ShiftX(frame, available), ShiftY(frame, available));
}

WindowFrames FitOnScreen(WindowFrames frames, QRect available) {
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

}  // namespace morvapaint
