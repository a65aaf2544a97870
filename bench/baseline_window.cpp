// The least Qt Widgets program that shows a window: the yardstick for the
// editor's start-up time and memory.
#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QWidget window;
  window.setWindowTitle("baseline");
  window.resize(384, 528);
  window.show();
  return app.exec();
}
