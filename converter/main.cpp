#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "conversion_run.h"
#include "failure.h"
#include "morva_version.h"
#include "platform.h"

namespace {

constexpr char kUsage[] = "usage: tapewright DUMP";
constexpr char kHelp[] =
    "usage: tapewright DUMP\n"
    "Converts DUMP, a text file of decimal byte values, into BASE.TAP, a ZX Spectrum\n"
    "tape image, and BASE.BIN, the bytes alone, in the current directory. BASE is\n"
    "the dump's file name without its extension. The whole command line is the\n"
    "dump's path; \"tapewright --version\" prints the version.\n"
    "\n"
    "To report a problem, see \"Reporting problems\" in the README.\n";
constexpr char kVersion[] = "tapewright (Morva tools) " MORVA_VERSION "\n" MORVA_COPYRIGHT
                            "\n"
                            "License: MIT (Expat); there is NO WARRANTY.\n";

void Report(const std::string& message, bool is_error) {
  const std::string line = tapewright::OnOneLine(message);
  tapewright::WriteText(stderr, "tapewright: " + line + "\n");
  tapewright::ShowWithoutConsole(line, is_error);
}

// The line a failed allocation ends the run with, naming the dump when there
// was memory enough to say which.
void OnOutOfMemory(const std::string& dump) {
  const std::string message =
      dump.empty() ? std::string("out of memory") : tapewright::Located(dump, {0, "out of memory"});
  tapewright::EndOnOutOfMemory("tapewright: " + tapewright::OnOneLine(message));
}

// An answer nobody could read (a full disk, a closed stdout) is a failure,
// or a script would take the missing text for an empty one.
int Answer(const char* text) {
  if (!tapewright::WriteText(stdout, text)) {
    Report(std::string("cannot write standard output: ") + std::strerror(errno), true);
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  tapewright::EndOnOutOfMemory("tapewright: out of memory");
  const std::optional<std::string> command_line = tapewright::CommandLineText(argc, argv);
  if (!command_line) {
    tapewright::WriteText(stderr, std::string(kUsage) + "\n");
    // Whoever sees the box double-clicked the program: it tells them how it is used.
    tapewright::ShowWithoutConsole(std::string(kUsage) + "\n\n" + tapewright::HowToStart(), true);
    return 2;
  }
  switch (tapewright::RequestOf(*command_line)) {
    case tapewright::Request::kHelp:
      return Answer(kHelp);
    case tapewright::Request::kVersion:
      return Answer(kVersion);
    case tapewright::Request::kConvert:
      break;
  }
  const std::vector<std::string> dumps = tapewright::DumpPathsOf(*command_line);
  std::string error;
  if (!tapewright::CanConvertTogether(dumps, &error)) {
    Report(error, true);
    return 1;
  }
  // Each dump on its own rules: one that fails keeps no other from its tape.
  int status = 0;
  for (const std::string& dump : dumps) {
    std::string warning;
    OnOutOfMemory(dump);
    if (!tapewright::ConvertDump(dump, &error, &warning)) {
      Report(error, true);
      status = 1;
    } else if (!warning.empty()) {
      Report(warning, false);
    }
  }
  return status;
}
