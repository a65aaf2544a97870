#include "command_line.h"

#include <algorithm>
#include <string_view>

#include "maze_file.h"
#include "morva_version.h"

namespace morvapaint {
namespace {

// Qt's own options, which QApplication takes out of the command line itself.
// They are known here so that the rest can be judged before Qt needs a
// display. Qt reads "--name" as "-name".
constexpr std::string_view kQtOptionsWithValue[] = {"platform",
                                                    "platformpluginpath",
                                                    "platformtheme",
                                                    "plugin",
                                                    "qwindowgeometry",
                                                    "geometry",
                                                    "qwindowicon",
                                                    "icon",
                                                    "qwindowtitle",
                                                    "title",
                                                    "session",
                                                    "display",
                                                    "name",
                                                    "style",
                                                    "stylesheet",
                                                    "visual",
                                                    "ncols",
                                                    "cmap",
                                                    "im",
                                                    "qwindowcolor"};
constexpr std::string_view kQtFlags[] = {"reverse", "widgetcount", "nograb", "dograb",
                                         "sync",    "testability", "qdevel"};
// Options Qt reads in the one word "-style=fusion".
constexpr std::string_view kQtJoinedOptions[] = {"style=", "stylesheet=", "qmljsdebugger="};

template <std::size_t N>
bool Among(std::string_view name, const std::string_view (&names)[N]) {
  return std::find(std::begin(names), std::end(names), name) != std::end(names);
}

}  // namespace

CommandLine ParseCommandLine(int argc, char** argv) {
  CommandLine command;
  command.qt_arguments.push_back(argv[0]);
  std::vector<std::string> paths;
  bool help = false, version = false, bad = false, options_end = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view word = argv[i];
    if (options_end || word.size() < 2 || word[0] != '-') {
      paths.emplace_back(word);
      continue;
    }
    if (word == "--") {
      options_end = true;
    } else if (word == "--help") {
      help = true;
    } else if (word == "--version") {
      version = true;
    } else {
      std::string_view name = word.substr(word.starts_with("--") ? 2 : 1);
      const bool joined =
          std::any_of(std::begin(kQtJoinedOptions), std::end(kQtJoinedOptions),
                      [&](std::string_view prefix) { return name.starts_with(prefix); });
      if (joined || Among(name, kQtFlags)) {
        command.qt_arguments.push_back(argv[i]);
      } else if (Among(name, kQtOptionsWithValue) && i + 1 < argc) {
        command.qt_arguments.push_back(argv[i]);
        command.qt_arguments.push_back(argv[++i]);
      } else {
        bad = true;  // unknown, or a Qt option without its value
      }
    }
  }
  command.qt_arguments.push_back(nullptr);
  if (bad || paths.size() > 1)
    command.request = Request::kUsageError;
  else if (help)
    command.request = Request::kHelp;
  else if (version)
    command.request = Request::kVersion;
  command.maze_path = paths.empty() ? kMazeFileName : paths.front();
  return command;
}

std::string HelpText() {
  return std::string(kUsage) +
         "\n"
         "Edits the maze file MAZE of the ZX Spectrum game Morva; without MAZE,\n"
         "the file Morva.bin in the current directory. A missing file opens a\n"
         "blank maze, created at the first save.\n"
         "\n"
         "  --help     print this text and exit\n"
         "  --version  print the version and exit\n"
         "\n"
         "Qt's own options, such as -platform NAME or -style NAME, are taken too.\n"
         "\n"
         "To report a problem, see \"Reporting problems\" in the README.\n";
}

std::string VersionText() {
  return "morvapaint (Morva tools) " MORVA_VERSION "\n" MORVA_COPYRIGHT
         "\n"
         "License: MIT (Expat); there is NO WARRANTY.\n";
}

}  // namespace morvapaint
