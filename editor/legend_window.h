// The legend window: what the colours mean, and the button that saves.
#pragma once

#include <QWidget>
#include <array>

class QLabel;
class QPushButton;

namespace morvapaint {

class Tools : public QWidget {
  Q_OBJECT

 public:
  // Shown beside the grid window `owner`, which it stays with.
  explicit Tools(QWidget* owner);

  QPushButton* Command1;
  std::array<QLabel*, 5> Label1;

 signals:
  // The button was pressed: the user asked for the maze to be written to
  // its file.
  void Command1_Click();

 protected:
  void paintEvent(QPaintEvent* event) override;
  // Tab goes back to the grid window, the one other place for the keyboard.
  bool focusNextPrevChild(bool next) override;
  // It carries the only save button and cannot be reopened, so the
  // system's close command is refused; it goes when the grid window does.
  void closeEvent(QCloseEvent* event) override;
};

}  // namespace morvapaint
