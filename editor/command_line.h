// What the editor's command line asks for: `morvapaint [MAZE]`, --help,
// --version, and Qt's own options, which pass through to Qt untouched.
#pragma once

#include <string>
#include <vector>

namespace morvapaint {

inline constexpr char kUsage[] = "usage: morvapaint [--help] [--version] [MAZE]";

enum class Request { kEdit, kHelp, kVersion, kUsageError };

struct CommandLine {
  Request request = Request::kEdit;
  std::string maze_path;
  // The program's name and Qt's own options, null-terminated, for QApplication.
  // The maze path is left out so that Qt never takes it for an option.
  std::vector<char*> qt_arguments;
};

CommandLine ParseCommandLine(int argc, char** argv);

// The texts --help and --version print.
std::string HelpText();
std::string VersionText();

}  // namespace morvapaint
