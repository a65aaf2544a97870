/*
 * Asks Qt for the themed icon, passing a compiled-in SVG as fallback.
 */
#include "program_icon.h"

namespace morvapaint {

QIcon ProgramIcon() {
  return QIcon::fromTheme(QStringLiteral("morvapaint"), QIcon(QStringLiteral(":/morvapaint.svg")));
}

}  // namespace morvapaint
