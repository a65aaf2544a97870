#include <QApplication>
#include <QMessageBox>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "answer.h"
#include "command_line.h"
#include "display_platform.h"
#include "display_start.h"
#include "end_request.h"
#include "grid_window.h"
#include "maze_picture.h"

using namespace morvapaint;

namespace {

// An answer nobody could read (a full disk, a closed stdout) is a failure,
// or a script would take the missing text for an empty one.
int Answer(const std::string& text) {
  if (!GiveAnswer(stdout, text, AnswerKind::kInformation)) {
    std::fprintf(stderr, "morvapaint: cannot write standard output: %s\n", std::strerror(errno));
    return 1;
  }
  return 0;
}

// The exit status of what is answered without a window: the help, the
// version, a command line that asks for nothing the editor does.
std::optional<int> AnswerWithoutWindow(const CommandLine& command) {
  switch (command.request) {
    case Request::kHelp:
      return Answer(HelpText());
    case Request::kVersion:
      return Answer(VersionText());
    case Request::kUsageError:
      GiveAnswer(stderr, std::string(kUsage) + "\n", AnswerKind::kUsageError);
      return 2;
    case Request::kExportPng: {
      std::string error = command.name_error;
      if (error.empty() &&
          ExportMazePicture(command.maze_path, command.picture_path, command.scale, &error))
        return 0;
      GiveAnswer(stderr, "morvapaint: " + OnOneLine(error) + "\n", AnswerKind::kError);
      return 1;
    }
    case Request::kEdit:
      break;
  }
  return std::nullopt;
}

// Asks Qt for the platform the editor prefers, where the user chose none.
void PreferPlatform(std::vector<char*>* qt_arguments) {
  // Kept for as long as Qt, which holds on to its arguments.
  static char platform_option[] = "-platform";
  static std::string platform;
  std::optional<std::string> preferred =
      PreferredPlatform(*qt_arguments, std::getenv("QT_QPA_PLATFORM"), std::getenv("DISPLAY"),
                        std::getenv("WAYLAND_DISPLAY"));
  if (!preferred) return;
  platform = *preferred;
  qt_arguments->insert(qt_arguments->end() - 1, {platform_option, platform.data()});
}

// For whoever started the editor from a terminal or a script.
void Say(const std::string& text) {
  std::fprintf(stderr, "morvapaint: %s\n", OnOneLine(text).c_str());
}

// A hang-up, a logout or Ctrl+C ends the editor at once, once the window has
// kept what was unsaved.
void EndOnRequest(MainForm* window) {
  OnEndRequest(window, [window](int signal) {
    if (std::optional<std::string> kept = window->keepUnsavedChanges()) Say(*kept);
    std::fflush(stderr);
    std::_Exit(128 + signal);
  });
}

int Refuse(const MainForm& window, const std::string& error) {
  Say(error);
  QMessageBox::critical(nullptr, window.windowTitle(), QString::fromStdString(error));
  return 1;
}

int Leave(int status) {
  if (IsWayland(QGuiApplication::platformName().toStdString())) {
    // Qt 6.4's Wayland teardown can hang for good; every file is closed by
    // now, so the program ends without it.
    std::fflush(nullptr);
    std::_Exit(status);
  }
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  // Decided before QApplication, which needs a display.
  CommandLine command = ParseCommandLine(argc, argv);
  if (std::optional<int> status = AnswerWithoutWindow(command)) return *status;
  // The desktop entry (named after the AppStream id) that desktops match
  // these windows to, for their icon and name.
  QGuiApplication::setDesktopFileName("morva.tools.morvapaint");
  PreferPlatform(&command.qt_arguments);
  int qt_argc = static_cast<int>(command.qt_arguments.size()) - 1;
  WatchDisplayOpening();
  QApplication app(qt_argc, command.qt_arguments.data());
  DisplayOpened();
  // A drag paints every cell the pointer passes; motion events merged while
  // the editor is busy would cut the corners of a stroke. Set after the
  // application exists, since the X11 platform sets its own default.
  QCoreApplication::setAttribute(Qt::AA_CompressHighFrequencyEvents, false);
  MainForm window(command.maze_path);
  EndOnRequest(&window);
  std::string error = command.name_error;
  if (!error.empty() || !window.Form_Load(&error)) return Refuse(window, error);
  return Leave(app.exec());
}
