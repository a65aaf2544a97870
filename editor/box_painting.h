// The squares both windows draw: a solid fill inside a one-line outline.
#pragma once

#include <QColor>
#include <QRect>

class QPainter;

namespace morvapaint {

// Paints `box` (logical pixels) as a fill with an outline of the same width
// on all four sides, whatever the screen's scale factor.
void PaintOutlinedBox(QPainter& painter, const QRect& box, const QColor& fill,
                      const QColor& outline);

}  // namespace morvapaint
