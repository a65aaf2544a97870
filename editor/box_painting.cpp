#include "box_painting.h"

#include <QPaintDevice>
#include <QPainter>
#include <algorithm>

namespace morvapaint {

void PaintOutlinedBox(QPainter& painter, const QRect& box, const QColor& fill,
                      const QColor& outline) {
  // Drawn in device pixels with every edge rounded to a pixel boundary: a
  // logical one-pixel pen at a fractional scale lands between pixels and
  // comes out thicker at the right and bottom, with specks of fill beyond it.
  const qreal ratio = painter.device()->devicePixelRatioF();
  const int line = std::max(1, static_cast<int>(ratio));
  auto edge = [ratio](int logical) { return qRound(logical * ratio); };
  const QRect device(
      QPoint(edge(box.left()), edge(box.top())),
      QPoint(edge(box.left() + box.width()) - 1, edge(box.top() + box.height()) - 1));
  painter.save();
  painter.setWorldTransform(QTransform::fromScale(1 / ratio, 1 / ratio), true);
  painter.fillRect(device, outline);
  painter.fillRect(device.adjusted(line, line, -line, -line), fill);
  painter.restore();
}

}  // namespace morvapaint
