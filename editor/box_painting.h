// The squares both windows draw: a solid fill inside a one-line outline.
#pragma once

#include <QColor>
#include <QRect>

class QPainter;
class QPalette;

namespace morvapaint {

// Paints `box` (logical pixels) as a fill with an outline of the same width
// on all four sides, whatever the screen's scale factor.
void PaintOutlinedBox(QPainter& painter, const QRect& box, const QColor& fill,
                      const QColor& outline);

// The same for `box` in device pixels, with an outline `line` device pixels wide.
void PaintOutlinedDeviceBox(QPainter& painter, const QRect& box, const QColor& fill,
                            const QColor& outline, int line);

// The width of an outline in device pixels: one logical pixel, rounded down.
int OutlineWidth(qreal device_pixel_ratio);

// The outline of the squares: part of the maze's own look, so it stays dark
// on a dark scheme, whose text colour would turn the maze into a light mesh.
QColor SquareBorder(const QPalette& scheme);

}  // namespace morvapaint
