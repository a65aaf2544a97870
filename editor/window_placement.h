// Where the editor's windows go on a screen: where the layout puts them when
// they fit, otherwise moved just enough to lie wholly on the screen's
// available area. Plain geometry, in the screen's coordinates.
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

// Both windows fitted on the screen. Along each axis they move together when
// the pair fits there, so the legend keeps its place against the grid;
// otherwise the grid is fitted, the legend follows it and is then fitted
// itself.
WindowFrames FitOnScreen(WindowFrames frames, QRect available);

}  // namespace morvapaint
