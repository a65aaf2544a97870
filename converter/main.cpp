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

constexpr char kUsage[] = "usage: tapewright DUMP\n";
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

void PrintLine(const std::string& message) {
  std::fprintf(stderr, "tapewright: %s\n", tapewright::OnOneLine(message).c_str());
}

// An answer nobody could read (a full disk, a closed stdout) is a failure,
// or a script would take the missing text for an empty one.
int Answer(const char* text) {
  if (std::fputs(text, stdout) == EOF || std::fflush(stdout) == EOF) {
    PrintLine(std::string("cannot write standard output: ") + std::strerror(errno));
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::optional<std::string> command_line = tapewright::CommandLineText(argc, argv);
  if (!command_line) {
    std::fputs(kUsage, stderr);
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
  std::string error, warning;
  if (!tapewright::ConvertDump(*command_line, &error, &warning)) {
    PrintLine(error);
    return 1;
  }
  if (!warning.empty()) PrintLine(warning);
  return 0;
}
