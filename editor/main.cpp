#include <QApplication>
#include <QMessageBox>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "command_line.h"
#include "display_platform.h"
#include "display_start.h"
#include "grid_window.h"
#include "platform.h"

using morvapaint::Request;

namespace {

// An answer nobody could read (a full disk, a closed stdout) is a failure,
// or a script would take the missing text for an empty one.
int Answer(const std::string& text) {
  if (!morvapaint::GiveAnswer(stdout, text, false)) {
    std::fprintf(stderr, "morvapaint: cannot write standard output: %s\n", std::strerror(errno));
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Decided before QApplication, which needs a display.
  morvapaint::CommandLine command = morvapaint::ParseCommandLine(argc, argv);
  switch (command.request) {
    case Request::kHelp:
      return Answer(morvapaint::HelpText());
    case Request::kVersion:
      return Answer(morvapaint::VersionText());
    case Request::kUsageError:
      morvapaint::GiveAnswer(stderr, std::string(morvapaint::kUsage) + "\n", true);
      return 2;
    case Request::kEdit:
      break;
  }
  // The desktop entry (named after the AppStream id) that desktops match
  // these windows to, for their icon and name.
  QGuiApplication::setDesktopFileName("morva.tools.morvapaint");
  // Kept for as long as Qt, which holds on to its arguments.
  static char platform_option[] = "-platform";
  static std::string platform;
  if (std::optional<std::string> preferred =
          morvapaint::PreferredPlatform(command.qt_arguments, std::getenv("QT_QPA_PLATFORM"),
                                        std::getenv("DISPLAY"), std::getenv("WAYLAND_DISPLAY"))) {
    platform = *preferred;
    command.qt_arguments.insert(command.qt_arguments.end() - 1, {platform_option, platform.data()});
  }
  int qt_argc = static_cast<int>(command.qt_arguments.size()) - 1;
  morvapaint::WatchDisplayOpening();
  QApplication app(qt_argc, command.qt_arguments.data());
  morvapaint::DisplayOpened();
  // A drag paints every cell the pointer passes; motion events merged while
  // the editor is busy would cut the corners of a stroke. Set after the
  // application exists, since the X11 platform sets its own default.
  QCoreApplication::setAttribute(Qt::AA_CompressHighFrequencyEvents, false);
  morvapaint::MainForm window(command.maze_path);
  // A hang-up, a logout or Ctrl+C ends the editor at once; unsaved edits are
  // first written beside the maze, never over it.
  morvapaint::OnEndRequest(&window, [&window](int signal) {
    std::string message;
    if (window.hasUnsavedChanges()) {
      window.keepUnsavedChanges(&message);
      std::fprintf(stderr, "morvapaint: %s\n", morvapaint::OnOneLine(message).c_str());
    }
    std::fflush(stderr);
    std::_Exit(128 + signal);
  });
  std::string error = command.name_error;
  if (!error.empty() || !window.Form_Load(&error)) {
    // Also for whoever started it from a terminal or a script.
    std::fprintf(stderr, "morvapaint: %s\n", morvapaint::OnOneLine(error).c_str());
    QMessageBox::critical(nullptr, window.windowTitle(), QString::fromStdString(error));
    return 1;
  }
  const int status = app.exec();
  if (morvapaint::IsWayland(QGuiApplication::platformName().toStdString())) {
    // Qt 6.4's Wayland teardown can hang for good; every file is closed by
    // now, so the program ends without it.
    std::fflush(nullptr);
    std::_Exit(status);
  }
  return status;
}
