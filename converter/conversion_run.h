// One run of the converter: a dump in, a tape image and a raw image out.
#pragma once

#include <cstdint>
#include <istream>
#include <string>
#include <vector>

#include "failure.h"

namespace tapewright {

// What a command line asks for. A command line of exactly "--help" or
// "--version" is that request only while no file of that name is here, since
// the whole command line is otherwise the dump's path.
enum class Request { kConvert, kHelp, kVersion };
Request RequestOf(const std::string& command_line);

struct Outputs {
  std::vector<std::uint8_t> tape;  // BaseName.TAP
  std::vector<std::uint8_t> raw;   // BaseName.BIN
  std::string warning;             // empty, or why the tape will not load
};

// The run between opening the dump and writing the outputs: the dump's text
// turned into what both files hold.
bool ConvertText(std::istream& dump, const std::string& BaseName, Outputs* outputs,
                 Failure* failure);

// Converts the dump at `dump_path` into BaseName.TAP and BaseName.BIN in the
// current directory. On failure `error` holds one message ("level.txt:3:
// ...") and the outputs are as they were, except that a failure at the raw
// image comes after the tape image has been replaced. A tape that is made
// but will not load gives a `warning`.
bool ConvertDump(const std::string& dump_path, std::string* error, std::string* warning);

// Several dumps in one run (dropped on the program together) must neither
// write the same outputs nor replace one another: otherwise `error` names
// two of them, and none is to be converted.
bool CanConvertTogether(const std::vector<std::string>& dump_paths, std::string* error);

// The file-name part of the long form of `path`, trimmed of spaces.
std::string FileNameOf(const std::string& path);

// `name` without its extension: "a.b.c" gives "a.b", ".hidden" gives "".
std::string BaseNameOf(const std::string& name);

}  // namespace tapewright
