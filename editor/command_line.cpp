#include "command_line.h"

#include <algorithm>
#include <string_view>

#include "maze_file.h"
#include "maze_picture.h"
#include "morva_version.h"
#include "platform.h"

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

// The length of the UTF-8 sequence of a character that starts `text`, or 0
// when none does: bad bytes, overlong forms, surrogates and C1 controls,
// which a terminal would act on, all count as none.
std::size_t PrintableSequence(std::string_view text) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) return lead >= 0x20 && lead != 0x7F ? 1 : 0;
  const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
  if (length == 0 || lead > 0xF4 || text.size() < length) return 0;
  char32_t c = lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
    c = c << 6 | (byte(i) & 0x3F);
  }
  const char32_t least[] = {0, 0, 0xA0, 0x800, 0x10000};
  if (c < least[length] || (c >= 0xD800 && c < 0xE000) || c > 0x10FFFF) return 0;
  return length;
}

// A scale is a plain whole number from 1 to the largest: "+2", "2x" and
// "02" are refused like any other word.
bool ParseScale(std::string_view word, int* scale) {
  if (word.empty() || word.size() > 1 || word[0] < '1' || word[0] > '0' + kMaxPictureScale)
    return false;
  *scale = word[0] - '0';
  return true;
}

template <std::size_t N>
bool Among(std::string_view name, const std::string_view (&names)[N]) {
  return std::find(std::begin(names), std::end(names), name) != std::end(names);
}

}  // namespace

CommandLine ParseCommandLine(int argc, char** argv) {
  CommandLine command;
  command.qt_arguments.push_back(argv[0]);
  std::vector<int> paths;         // indices in argv
  std::vector<int> export_paths;  // the maze and the picture of --export-png
  const char* scale = nullptr;
  bool help = false, version = false, bad = false, options_end = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view word = argv[i];
    if (!options_end && AsksForUsage(word)) {
      help = true;
      continue;
    }
    if (options_end || word.size() < 2 || word[0] != '-') {
      paths.push_back(i);
      continue;
    }
    if (word == "--") {
      options_end = true;
    } else if (word == "--help") {
      help = true;
    } else if (word == "--version") {
      version = true;
    } else if (word == "--export-png" && export_paths.empty() && i + 2 < argc) {
      export_paths = {i + 1, i + 2};
      i += 2;
    } else if (word == "--scale" && !scale && i + 1 < argc) {
      scale = argv[++i];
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
  const bool exporting = !export_paths.empty();
  if (scale && !ParseScale(scale, &command.scale)) bad = true;
  // A picture is drawn without windows: neither a maze to edit nor Qt's
  // options go with it, and a scale goes with nothing else.
  if (exporting && (!paths.empty() || command.qt_arguments.size() > 2)) bad = true;
  if (scale && !exporting) bad = true;
  if (bad || paths.size() > 1)
    command.request = Request::kUsageError;
  else if (help)
    command.request = Request::kHelp;
  else if (version)
    command.request = Request::kVersion;
  else if (exporting)
    command.request = Request::kExportPng;
  command.maze_path = QString::fromUtf8(kMazeFileName);
  if (exporting) paths = export_paths;
  QString* names[] = {&command.maze_path, &command.picture_path};
  for (std::size_t n = 0; n < paths.size() && n < 2 && command.name_error.empty(); ++n) {
    std::string reason;
    if (!PathFromArgument(argc, argv, paths[n], names[n], &reason))
      command.name_error =
          "cannot use the file name '" + OnOneLine(argv[paths[n]]) + "': " + reason;
  }
  return command;
}

std::string HelpText() {
  return std::string(kUsage) +
         "\n"
         "Edits the maze file MAZE of the ZX Spectrum game Morva; without MAZE,\n"
         "the file Morva.bin in the current directory. A missing file opens a\n"
         "blank maze, created at the first save.\n"
         "\n"
         "  --export-png MAZE PNG  write a picture of the maze MAZE to the file PNG,\n"
         "             each square 12 pixels wide, and exit\n"
         "  --scale N  with --export-png: squares N times as wide (1 to 8)\n"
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

std::string OnOneLine(std::string_view text) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  while (!text.empty()) {
    if (const std::size_t n = PrintableSequence(text)) {
      out += text.substr(0, n);
      text.remove_prefix(n);
      continue;
    }
    const auto b = static_cast<unsigned char>(text.front());
    if (b == '\n') {
      out += "\\n";
    } else if (b == '\t') {
      out += "\\t";
    } else if (b == '\r') {
      out += "\\r";
    } else {
      ((out += "\\x") += kHex[b >> 4]) += kHex[b & 15];
    }
    text.remove_prefix(1);
  }
  return out;
}

}  // namespace morvapaint
