// Answering the message boxes the editor opens, from inside a window test,
// and failing on any modal box that no answer was waiting for.
#pragma once

#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <QtTest>
#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace message_boxes_detail {

// One AnswerNextMessageBox call still waiting for its box. It lapses with the
// test function (and data row) that made it, so a late box of the next one is
// never taken for it.
struct Claim {
  QMessageBox::StandardButton button;
  QByteArray test;

  static QByteArray Current() {
    return QByteArray(QTest::currentTestFunction()) + '/' + QByteArray(QTest::currentDataTag());
  }
  bool takes(QMessageBox* box) const { return test == Current() && box->button(button); }
};

inline std::vector<std::shared_ptr<Claim>>& Claims() {
  static std::vector<std::shared_ptr<Claim>> claims;
  return claims;
}

inline void Drop(const std::shared_ptr<Claim>& claim) {
  auto& claims = Claims();
  claims.erase(std::remove(claims.begin(), claims.end(), claim), claims.end());
}

inline std::vector<QMessageBox*> ModalBoxesShown() {
  std::vector<QMessageBox*> boxes;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible() && box->isModal())
      boxes.push_back(box);
  return boxes;
}

}  // namespace message_boxes_detail

// Clicks `button` on the next modal message box that opens and has one, polling for at
// most `within_ms`. The text it showed lands in the result, which stays
// empty when no box came; what its Yes button said lands in `yes_label`.
inline std::shared_ptr<QString> AnswerNextMessageBox(QMessageBox::StandardButton button,
                                                     int within_ms = 5000,
                                                     std::shared_ptr<QString> yes_label = {}) {
  using namespace message_boxes_detail;
  auto text = std::make_shared<QString>();
  auto claim = std::make_shared<Claim>(Claim{button, Claim::Current()});
  Claims().push_back(claim);
  auto tries = std::make_shared<int>(within_ms / 10);
  auto poll = std::make_shared<std::function<void()>>();
  *poll = [=] {
    for (QMessageBox* box : ModalBoxesShown()) {
      if (claim->takes(box)) {
        *text = box->text();
        if (QAbstractButton* yes = box->button(QMessageBox::Yes); yes && yes_label)
          *yes_label = yes->text();
        Drop(claim);
        box->button(button)->click();
        *tries = 0;
        break;
      }
    }
    if (--*tries > 0 && claim->test == Claim::Current()) {
      QTimer::singleShot(10, *poll);
    } else {
      Drop(claim);
      *poll = nullptr;  // ends the cycle that kept this lambda alive
    }
  };
  QTimer::singleShot(0, *poll);
  return text;
}

inline bool AnyMessageBoxShown() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (qobject_cast<QMessageBox*>(w) && w->isVisible()) return true;
  return false;
}

// A member of every window test: a modal box that no AnswerNextMessageBox
// call is waiting for would hang the test until CTest's time limit. Instead
// the test fails, naming the box's text, and the box is closed as Escape
// closes it, so the test runs on to its end.
class UnclaimedMessageBoxWatchdog {
 public:
  UnclaimedMessageBoxWatchdog() {
    QObject::connect(&timer_, &QTimer::timeout, [] { Check(); });
    timer_.start(50);
  }

 private:
  static void Check() {
    using namespace message_boxes_detail;
    for (QMessageBox* box : ModalBoxesShown()) {
      const auto& claims = Claims();
      if (std::any_of(claims.begin(), claims.end(), [box](const auto& c) { return c->takes(box); }))
        continue;
      const QString message = "a message box no answer was waiting for: \"" + box->text() + '"';
      QTest::qFail(qPrintable(message), __FILE__, __LINE__);
      QTest::keyClick(box, Qt::Key_Escape);
      if (box->isVisible()) box->done(QMessageBox::NoButton);  // a box Escape cannot close
    }
  }

  QTimer timer_;
};
