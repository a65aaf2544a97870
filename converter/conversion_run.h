// One run of the converter: a dump in, a tape image and a raw image out.
#pragma once

#include <string>

namespace tapewright {

// Converts the dump at `dump_path` into BaseName.TAP and BaseName.BIN in the
// current directory. On failure `error` holds one line ("level.txt:3: ...")
// and the outputs are as they were, except that a failure at the raw image
// comes after the tape image has been replaced.
bool ConvertDump(const std::string& dump_path, std::string* error);

// The file-name part of the long form of `path`, trimmed of spaces.
std::string FileNameOf(const std::string& path);

// `name` without its extension: "a.b.c" gives "a.b", ".hidden" gives "".
std::string BaseNameOf(const std::string& name);

}  // namespace tapewright
