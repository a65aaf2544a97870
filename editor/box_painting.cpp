#include "box_painting.h"

#include <QPaintDevice>
#include <QPainter>
#include <QPalette>
#include <algorithm>

#include "legible_text.h"

namespace morvapaint {

void PaintOutlinedBox(QPainter& painter, const QRect& box, const QColor& fill,
                      const QColor& outline) {
  // Drawn in device pixels with every edge rounded to a pixel boundary: a
  // logical one-pixel pen at a fractional scale lands between pixels and
  // comes out thicker at the right and bottom, with specks of fill beyond it.
  const qreal ratio = painter.device()->devicePixelRatioF();
  auto edge = [ratio](int logical) { return qRound(logical * ratio); };
  const QRect device(
      QPoint(edge(box.left()), edge(box.top())),
      QPoint(edge(box.left() + box.width()) - 1, edge(box.top() + box.height()) - 1));
  painter.save();
  painter.setWorldTransform(QTransform::fromScale(1 / ratio, 1 / ratio), true);
  PaintOutlinedDeviceBox(painter, device, fill, outline, OutlineWidth(ratio));
  painter.restore();
}

void PaintOutlinedDeviceBox(QPainter& painter, const QRect& box, const QColor& fill,
                            const QColor& outline, int line) {
  painter.fillRect(box, outline);
  painter.fillRect(box.adjusted(line, line, -line, -line), fill);
}

int OutlineWidth(qreal device_pixel_ratio) {
  return std::max(1, static_cast<int>(device_pixel_ratio));
}

QColor SquareBorder(const QPalette& scheme) {
  // Dark enough when it could be read on white, the rule the captions follow.
  return ReadableOn(scheme.color(QPalette::WindowText), Qt::white);
}

}  // namespace morvapaint
