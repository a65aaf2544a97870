#include <cstdio>
#include <optional>
#include <string>

#include "conversion_run.h"
#include "failure.h"
#include "platform.h"

namespace {

constexpr char kUsage[] = "usage: tapewright DUMP\n";
constexpr char kHelp[] =
    "usage: tapewright DUMP\n"
    "Converts DUMP, a text file of decimal byte values, into BASE.TAP, a ZX Spectrum\n"
    "tape image, and BASE.BIN, the bytes alone, in the current directory. BASE is\n"
    "the dump's file name without its extension. The whole command line is the\n"
    "dump's path; \"tapewright --version\" prints the version.\n";

void PrintLine(const std::string& message) {
  std::fprintf(stderr, "tapewright: %s\n", tapewright::OnOneLine(message).c_str());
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
      std::fputs(kHelp, stdout);
      return 0;
    case tapewright::Request::kVersion:
      std::printf("tapewright %s\n", MORVA_VERSION);
      return 0;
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
