/*
 * Picks a text colour by its contrast with the background, and lowers a widget's font size in
 * steps until its text fits.
 */
#include "legible_text.h"

#include <QFontMetrics>
#include <QWidget>
#include <cmath>

namespace morvapaint {
namespace {

constexpr double kBodyTextContrast = 4.5;

double Linear(double channel) {
  // Undoes the sRGB gamma, as the luminance weights apply to linear light.
  return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

double Luminance(const QColor& c) {
  return 0.2126 * Linear(c.redF()) + 0.7152 * Linear(c.greenF()) + 0.0722 * Linear(c.blueF());
}

bool Fits(const QFont& font, const QString& text, QSize room) {
  const QFontMetrics metrics(font);
  return metrics.horizontalAdvance(text) <= room.width() && metrics.height() <= room.height();
}

// False when the font cannot get any smaller.
bool Shrink(QFont* font) {
  // A font sized in pixels reports a point size of -1 and shrinks by whole pixels instead.
  if (font->pointSizeF() > 0) {
    if (font->pointSizeF() <= 1) return false;
    font->setPointSizeF(font->pointSizeF() - 0.5);
  } else {
    if (font->pixelSize() <= 1) return false;
    font->setPixelSize(font->pixelSize() - 1);
  }
  return true;
}

}  // namespace

double ContrastRatio(const QColor& a, const QColor& b) {
  const double la = Luminance(a), lb = Luminance(b);
  // Lighter over darker, so argument order doesn't matter: black and white give 1.05 / 0.05 = 21.
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor ReadableOn(const QColor& wanted, const QColor& background) {
  return ContrastRatio(wanted, background) < kBodyTextContrast ? QColor(Qt::black) : wanted;
}

void ShrinkFontToFit(QWidget* widget, const QString& text, QSize room) {
  QFont font = widget->font();
  bool changed = false;
  while (!Fits(font, text, room) && Shrink(&font)) changed = true;
  // Left unset when nothing shrank, so the widget keeps inheriting its font. At the smallest size
  // the text may still not fit.
  if (changed) widget->setFont(font);
}

}  // namespace morvapaint
