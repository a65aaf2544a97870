#include "conversion_run.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "atomic_file.h"
#include "dump_reader.h"
#include "platform.h"
#include "spaces.h"
#include "tape_image.h"

namespace tapewright {
namespace {

bool OpenDump(const std::string& path, std::ifstream* in, std::string* error) {
  std::error_code ec;
  if (std::filesystem::is_directory(PathOf(path), ec)) {
    *error = "cannot open '" + path + "': " + std::strerror(EISDIR);
    return false;
  }
  errno = 0;
  in->open(PathOf(path), std::ios::binary);
  if (!in->is_open()) {
    *error = "cannot open '" + path + "': " + std::strerror(errno ? errno : ENOENT);
    return false;
  }
  return true;
}

// Writing an output over the dump itself (LEVEL1.TAP converted in its own
// directory) would destroy the user's source.
bool IsTheDump(const std::string& output, const std::string& dump_path) {
  std::error_code ec;
  return std::filesystem::equivalent(PathOf(output), PathOf(dump_path), ec);
}

}  // namespace

std::string FileNameOf(const std::string& path) {
  std::string q = LongPathOf(path);
  for (std::size_t i = q.size(); i-- > 0;)
    if (IsDirectorySeparator(q[i]))
      return std::string(TrimmedOfSpaces(std::string_view(q).substr(i + 1)));
  return q;
}

std::string BaseNameOf(const std::string& name) {
  for (std::size_t i = name.size(); i-- > 0;) {
    if (name[i] == '.') return name.substr(0, i);
    if (IsDirectorySeparator(name[i])) break;
  }
  return name;
}

bool ConvertDump(const std::string& dump_path, std::string* error) {
  Dump dump;
  {
    std::ifstream in;
    if (!OpenDump(dump_path, &in, error)) return false;
    DumpError fault;
    if (!ReadDump(in, kMaxBlockLength, &dump, &fault)) {
      *error = dump_path;
      if (fault.line) (*error += ':') += std::to_string(fault.line);
      (*error += ": ") += fault.message;
      return false;
    }
  }

  const std::string BaseName = BaseNameOf(FileNameOf(dump_path));
  TapeHeader header;
  switch (FillTapeHeader(dump.L, dump.LoadAddress, BaseName, &header)) {
    case HeaderFault::kNone:
      break;
    case HeaderFault::kTooLong:
      *error = dump_path + ": " + std::to_string(dump.L) +
               " bytes do not fit a tape block (at most " + std::to_string(kMaxBlockLength) + ")";
      return false;
    case HeaderFault::kAddressOutOfRange:
      *error = dump_path + ":" + std::to_string(dump.load_address_line) + ": load address " +
               std::to_string(dump.LoadAddress) + " out of range";
      return false;
  }

  const std::string tape_name = BaseName + ".TAP";
  const std::string raw_name = BaseName + ".BIN";
  for (const std::string* output : {&tape_name, &raw_name}) {
    if (IsTheDump(*output, dump_path)) {
      *error = "cannot write '" + *output + "': it is the dump itself; rename the dump";
      return false;
    }
  }
  return ReplaceFileContents(tape_name, TapeImage(header, dump.D), error) &&
         ReplaceFileContents(raw_name, dump.D, error);
}

}  // namespace tapewright
