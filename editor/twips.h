// The editor's layout is given in twips, 1440 to the inch. At 96 dots per
// inch that is 15 twips to a pixel; Qt's high-DPI scaling does the rest.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

namespace morvapaint {

constexpr int Twips(int twips) {
  return (twips + 7) / 15;
}

constexpr QRect TwipsRect(int left, int top, int width, int height) {
  return QRect(Twips(left), Twips(top), Twips(width), Twips(height));
}

}  // namespace morvapaint
