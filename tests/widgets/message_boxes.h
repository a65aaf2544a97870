// Answering the message boxes the editor opens, from inside a window test.
#pragma once

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <memory>

// Clicks `button` on the next modal message box that opens and has one, polling for at
// most `within_ms`. The text it showed lands in the result, which stays
// empty when no box came; what its Yes button said lands in `yes_label`.
inline std::shared_ptr<QString> AnswerNextMessageBox(QMessageBox::StandardButton button,
                                                     int within_ms = 5000,
                                                     std::shared_ptr<QString> yes_label = {}) {
  auto text = std::make_shared<QString>();
  auto tries = std::make_shared<int>(within_ms / 10);
  auto poll = std::make_shared<std::function<void()>>();
  *poll = [=] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      auto* box = qobject_cast<QMessageBox*>(w);
      if (box && box->isVisible() && box->isModal() && box->button(button)) {
        *text = box->text();
        if (QAbstractButton* yes = box->button(QMessageBox::Yes); yes && yes_label)
          *yes_label = yes->text();
        box->button(button)->click();
        *tries = 0;
        break;
      }
    }
    if (--*tries > 0)
      QTimer::singleShot(10, *poll);
    else
      *poll = nullptr;  // ends the cycle that kept this lambda alive
  };
  QTimer::singleShot(0, *poll);
  return text;
}

inline bool AnyMessageBoxShown() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (qobject_cast<QMessageBox*>(w) && w->isVisible()) return true;
  return false;
}
