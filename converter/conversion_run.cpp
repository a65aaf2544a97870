#include "conversion_run.h"

#include <filesystem>

#include "atomic_file.h"
#include "dump_file.h"
#include "dump_reader.h"
#include "platform.h"
#include "spaces.h"
#include "tape_image.h"

namespace tapewright {
Request RequestOf(const std::string& command_line) {
  if (AsksForUsage(command_line)) return Request::kHelp;
  if (command_line != "--help" && command_line != "--version") return Request::kConvert;
  std::error_code ec;
  if (std::filesystem::exists(std::filesystem::symlink_status(PathOf(command_line), ec)))
    return Request::kConvert;
  return command_line == "--help" ? Request::kHelp : Request::kVersion;
}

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

bool ConvertText(std::istream& in, const std::string& BaseName, Outputs* outputs,
                 Failure* failure) {
  Dump dump;
  if (!ReadDump(in, &dump, failure)) return false;
  TapeHeader header;
  if (!FillTapeHeader(dump, BaseName, &header, failure)) return false;
  outputs->tape = TapeImage(header, dump.D);
  outputs->warning.clear();
  const std::optional<std::uint8_t> needed = NeededCheckByte(dump.D);
  if (!needed) {
    outputs->warning = "warning: the dump holds no check byte; the tape will not load";
  } else if (dump.D[dump.D.size() - 2] != *needed) {
    outputs->warning = "warning: the check byte is " + std::to_string(dump.D[dump.D.size() - 2]) +
                       " but the data needs " + std::to_string(*needed) +
                       "; the tape will not load";
  }
  outputs->raw = std::move(dump.D);
  return true;
}

// A dump that another one's outputs would replace has their base name too,
// so one test of the names covers both faults.
bool CanConvertTogether(const std::vector<std::string>& dump_paths, std::string* error) {
  std::vector<std::string> bases;
  for (const std::string& dump : dump_paths) bases.push_back(BaseNameOf(FileNameOf(dump)));
  for (std::size_t i = 0; i < dump_paths.size(); ++i) {
    for (std::size_t j = i + 1; j < dump_paths.size(); ++j) {
      // A dump that is not there fails on its own.
      if (!bases[i].empty() && SameFileName(PathOf(bases[i]), PathOf(bases[j]))) {
        *error = "cannot convert '" + dump_paths[i] + "' and '" + dump_paths[j] +
                 "' together: both would write " + bases[i] + ".TAP and " + bases[i] + ".BIN";
        return false;
      }
    }
  }
  return true;
}

namespace {

// Reads the dump and checks that neither output is the dump itself, with the
// dump held open throughout, so that what is checked is what was read.
bool ConvertDumpText(const std::string& dump_path, const std::string& BaseName,
                     const std::string& tape_name, const std::string& raw_name, Outputs* outputs,
                     std::string* error) {
  DumpFile dump;
  if (!dump.Open(dump_path, error)) return false;
  std::istream in(&dump);
  Failure failure;
  if (!ConvertText(in, BaseName, outputs, &failure)) {
    *error = Located(dump_path, failure);
    return false;
  }
  for (const std::string* output : {&tape_name, &raw_name}) {
    // Writing an output over the dump itself (LEVEL1.TAP converted in its
    // own directory) would destroy the user's source.
    if (dump.IsReplacedBy(*output)) {
      *error = "cannot write '" + *output + "': it is the dump itself; rename the dump";
      return false;
    }
  }
  return true;
}

}  // namespace

bool ConvertDump(const std::string& dump_path, std::string* error, std::string* warning) {
  const std::string BaseName = BaseNameOf(FileNameOf(dump_path));
  const std::string tape_name = BaseName + ".TAP";
  const std::string raw_name = BaseName + ".BIN";
  Outputs outputs;
  if (!ConvertDumpText(dump_path, BaseName, tape_name, raw_name, &outputs, error) ||
      !ReplaceFileContents(tape_name, outputs.tape, error) ||
      !ReplaceFileContents(raw_name, outputs.raw, error))
    return false;
  if (!outputs.warning.empty()) *warning = dump_path + ": " + outputs.warning;
  return true;
}

}  // namespace tapewright
