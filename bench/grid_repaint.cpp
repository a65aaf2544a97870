// Paints the whole grid window many times and prints the time per paint, so
// the cost of drawing 1408 squares at a scale factor can be compared.
// usage: QT_QPA_PLATFORM=offscreen [QT_SCALE_FACTOR=2] grid_repaint [PAINTS]
#include <QApplication>
#include <QElapsedTimer>
#include <QPixmap>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>

#include "grid_window.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const int paints = argc > 1 ? std::atoi(argv[1]) : 200;
  QTemporaryDir dir;
  morvapaint::MainForm form(dir.filePath(morvapaint::kMazeFileName));
  std::string error;
  if (!form.Form_Load(&error)) {
    std::fprintf(stderr, "grid_repaint: %s\n", error.c_str());
    return 1;
  }
  QPixmap target(form.size() * form.devicePixelRatioF());
  target.setDevicePixelRatio(form.devicePixelRatioF());
  QElapsedTimer timer;
  timer.start();
  for (int k = 0; k < paints; ++k) form.render(&target);
  std::printf("%.3f ms per full paint at scale %.2f (%d paints)\n",
              double(timer.nsecsElapsed()) / 1e6 / paints, form.devicePixelRatioF(), paints);
  return 0;
}
