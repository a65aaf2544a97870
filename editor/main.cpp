#include <QApplication>
#include <QMessageBox>

#include "grid_window.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  morvapaint::MainForm window;
  std::string error;
  if (!window.Form_Load(&error)) {
    QMessageBox::critical(nullptr, window.windowTitle(), QString::fromStdString(error));
    return 1;
  }
  return app.exec();
}
