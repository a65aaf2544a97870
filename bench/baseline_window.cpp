// The least Qt Widgets program that shows a window: the yardstick for the
// editor's start-up time and memory. With --two it also shows an owned tool
// window with a label, as the editor shows its legend, so that a window
// manager's cost of mapping a second window is in both.
#include <QApplication>
#include <QLabel>
#include <QWidget>
#include <cstring>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QWidget window;
  window.setWindowTitle("baseline");
  window.resize(384, 528);
  window.show();
  QWidget tool(&window, Qt::Tool);
  QLabel label("baseline", &tool);
  if (argc > 1 && std::strcmp(argv[1], "--two") == 0) {
    tool.setWindowTitle("baseline2");
    tool.resize(188, 235);
    tool.show();
  }
  return app.exec();
}
