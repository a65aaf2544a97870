#include "message_box.h"

#include <QAbstractButton>
#include <QApplication>
#include <QPointer>
#include <QScreen>

#include "window_placement.h"

namespace morvapaint {
namespace {

QWidget* WindowWithKeyboard(QWidget* parent) {
  if (QWidget* active = QApplication::activeWindow()) return active;
  return parent ? parent->window() : nullptr;
}

void GiveKeyboardBack(const QPointer<QWidget>& window) {
  if (window && window->isVisible()) window->activateWindow();
}

QString TitleFor(QWidget* parent) {
  return parent ? parent->window()->windowTitle() : QString();
}

}  // namespace

QMessageBox::StandardButton AskUser(QWidget* parent, QMessageBox::Icon icon, const QString& text,
                                    QMessageBox::StandardButtons buttons,
                                    QMessageBox::StandardButton default_button,
                                    const QList<ButtonLabel>& labels) {
  const QPointer<QWidget> had_keyboard = WindowWithKeyboard(parent);
  QMessageBox box(icon, TitleFor(parent), text, buttons, parent);
  if (default_button != QMessageBox::NoButton) box.setDefaultButton(default_button);
  for (const ButtonLabel& label : labels) box.button(label.button)->setText(label.text);
  const auto answer = static_cast<QMessageBox::StandardButton>(box.exec());
  GiveKeyboardBack(had_keyboard);
  return answer;
}

QWidget* ShowNotice(QWidget* parent, const QString& object_name, const QString& text) {
  const QPointer<QWidget> had_keyboard = WindowWithKeyboard(parent);
  auto* box =
      new QMessageBox(QMessageBox::Information, TitleFor(parent), text, QMessageBox::Ok, parent);
  box->setObjectName(object_name);
  box->setAttribute(Qt::WA_DeleteOnClose);
  // Modeless, so the editor is usable at once and nothing waits on it.
  box->setModal(false);
  QObject::connect(box, &QDialog::finished, box,
                   [had_keyboard] { GiveKeyboardBack(had_keyboard); });
  // Shown after the windows it covers, so that it is stacked above them with
  // or without a window manager; it takes its final size only when shown.
  box->show();
  if (parent) {
    // Centred over the window it speaks of, then moved onto the screen.
    QRect frame = box->frameGeometry();
    frame.moveCenter(parent->window()->frameGeometry().center());
    if (const QScreen* screen = parent->window()->screen())
      frame = FitOnScreen(frame, screen->availableGeometry());
    box->move(frame.topLeft());
  }
  box->raise();
  return box;
}

}  // namespace morvapaint
