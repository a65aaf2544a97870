/*
 * Puts the questions about saving into message boxes. Each method builds its translated text,
 * hands it to AskUser with the window, and turns the button that comes back into the answer its
 * caller acts on.
 */
#include "save_questions.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <cstdio>

#include "command_line.h"
#include "message_box.h"

namespace morvapaint {
namespace {

// The context must match the one in the translation files; a text not found there comes back
// untranslated.
QString Tr(const char* text) {
  return QCoreApplication::translate("MainForm", text);
}

class MessageBoxes : public SaveQuestions {
 public:
  explicit MessageBoxes(QWidget* window) : window_(window) {}

  bool overwriteChangedFile(const QString& path) override {
    // Yes alone permits the overwrite; every other result gives false.
    return AskUser(window_, QMessageBox::Warning,
                   Tr("%1 was changed by another program. Overwrite it?").arg(path),
                   QMessageBox::Yes | QMessageBox::Cancel, QMessageBox::Cancel,
                   {{QMessageBox::Yes, Tr("Overwrite")}}) == QMessageBox::Yes;
  }

  Unsaved unsavedChanges(const QString& path) override {
    switch (AskUser(window_, QMessageBox::Question,
                    Tr("The maze has unsaved changes. Save them to %1?").arg(path),
                    QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel,
                    QMessageBox::Save)) {
      case QMessageBox::Save:
        return Unsaved::kSave;
      case QMessageBox::Discard:
        return Unsaved::kDiscard;
      // Any result but Save or Discard keeps the window's changes from being dropped.
      default:
        return Unsaved::kCancel;
    }
  }

  // Also on standard error, as a refused start is: a terminal or a log keeps
  // the reason once the box is closed.
  void notSaved(const QString& error) override {
    // Written and flushed before the box opens, so the reason is out while the box waits.
    std::fprintf(stderr, "morvapaint: %s\n", OnOneLine(error.toStdString()).c_str());
    std::fflush(stderr);
    AskUser(window_, QMessageBox::Warning,
            Tr("The maze was not saved; your changes are still here.\n\n%1").arg(error));
  }

 private:
  // Not owned; it must outlive this object.
  QWidget* window_;
};

}  // namespace

std::unique_ptr<SaveQuestions> MessageBoxQuestions(QWidget* window) {
  return std::make_unique<MessageBoxes>(window);
}

}  // namespace morvapaint
