#include <cstdio>
#include <optional>
#include <string>

#include "conversion_run.h"
#include "platform.h"

int main(int argc, char** argv) {
  std::optional<std::string> dump_path = tapewright::CommandLineText(argc, argv);
  if (!dump_path) {
    std::fputs("usage: tapewright DUMP\n", stderr);
    return 2;
  }
  std::string error;
  if (!tapewright::ConvertDump(*dump_path, &error)) {
    std::fprintf(stderr, "tapewright: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
