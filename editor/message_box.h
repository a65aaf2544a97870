// The editor's message boxes. Each one gives the keyboard back to the window
// that had it when it closes: without a window manager nobody else would,
// and the keys would go to the root window.
#pragma once

#include <QMessageBox>

namespace morvapaint {

struct ButtonLabel {
  QMessageBox::StandardButton button;
  QString text;
};

// Modal to `parent`'s window, titled like it; returns the button pressed.
// `labels` renames standard buttons ("Overwrite" for Yes).
QMessageBox::StandardButton AskUser(
    QWidget* parent, QMessageBox::Icon icon, const QString& text,
    QMessageBox::StandardButtons buttons = QMessageBox::Ok,
    QMessageBox::StandardButton default_button = QMessageBox::NoButton,
    const QList<ButtonLabel>& labels = {});

// A modeless notice above `parent` and every window it owns, wholly on the
// screen; it deletes itself when closed.
QWidget* ShowNotice(QWidget* parent, const QString& object_name, const QString& text);

}  // namespace morvapaint
