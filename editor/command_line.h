// What the editor's command line asks for: `morvapaint [MAZE]`, --help,
// --version, `--export-png MAZE PNG [--scale N]`, and Qt's own options,
// which pass through to Qt untouched.
#pragma once

#include <QString>
#include <string>
#include <string_view>
#include <vector>

namespace morvapaint {

inline constexpr char kUsage[] =
    "usage: morvapaint [--help] [--version] [MAZE | --export-png MAZE PNG [--scale N]]";

enum class Request { kEdit, kHelp, kVersion, kExportPng, kUsageError };

struct CommandLine {
  Request request = Request::kEdit;
  QString maze_path;
  // Why the maze's name cannot be used, for kEdit; empty when it can.
  std::string name_error;
  // For kExportPng: where the maze's picture goes, and its scale.
  QString picture_path;
  int scale = 1;
  // The program's name and Qt's own options, null-terminated, for QApplication.
  // The maze path is left out so that Qt never takes it for an option.
  std::vector<char*> qt_arguments;
};

CommandLine ParseCommandLine(int argc, char** argv);

// The texts --help and --version print.
std::string HelpText();
std::string VersionText();

// `text` as one line a terminal shows as it is: control characters and bytes
// that are no UTF-8 text become C escapes ("\n", "\xff").
std::string OnOneLine(std::string_view text);

}  // namespace morvapaint
