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

void Report(const std::string& message, bool is_error) {
  const std::string line = tapewright::OnOneLine(message);
  std::fprintf(stderr, "tapewright: %s\n", line.c_str());
  tapewright::ShowWithoutConsole(line, is_error);
}

}  // namespace

int main(int argc, char** argv) {
  const std::optional<std::string> command_line = tapewright::CommandLineText(argc, argv);
  if (!command_line) {
    std::fputs(kUsage, stderr);
    tapewright::ShowWithoutConsole(kUsage, true);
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
    if (!tapewright::ConvertDump(dump, &error, &warning)) {
      Report(error, true);
      status = 1;
    } else if (!warning.empty()) {
      Report(warning, false);
    }
  }
  return status;
}
