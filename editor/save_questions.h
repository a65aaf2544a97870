// What the grid window asks the user before it saves or closes, and tells
// when a save fails. Message boxes ask on screen; a test can answer in their
// place, so the window's file flow runs without one.
#pragma once

#include <QString>
#include <memory>

class QWidget;

namespace morvapaint {

class SaveQuestions {
 public:
  enum class Unsaved { kSave, kDiscard, kCancel };

  virtual ~SaveQuestions() = default;
  // Whether to write over `path`, which another program has changed since
  // the editor last read or wrote it.
  virtual bool overwriteChangedFile(const QString& path) = 0;
  // What becomes of unsaved changes when the window closes.
  virtual Unsaved unsavedChanges(const QString& path) = 0;
  // That the maze was not saved, and why; the edits stay.
  virtual void notSaved(const QString& error) = 0;
};

// The questions in message boxes modal to `window`.
std::unique_ptr<SaveQuestions> MessageBoxQuestions(QWidget* window);

}  // namespace morvapaint
