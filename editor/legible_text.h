// Text that can be read: enough contrast with its background, and a font
// small enough for its fixed box.
#pragma once

#include <QColor>
#include <QSize>

class QWidget;
class QString;

namespace morvapaint {

// The contrast ratio of two colours, from 1 (the same) to 21 (black on
// white), by their relative luminance as WCAG 2 defines it.
double ContrastRatio(const QColor& a, const QColor& b);

// `wanted`, unless it has less contrast with `background` than body text
// needs (4.5:1); then black.
QColor ReadableOn(const QColor& wanted, const QColor& background);

// Makes `widget`'s font smaller, in half points, until `text` fits `room`
// (pixels) in width and height. A font that fits is left as it is.
void ShrinkFontToFit(QWidget* widget, const QString& text, QSize room);

}  // namespace morvapaint
