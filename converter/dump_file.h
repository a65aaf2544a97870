// The dump as it was opened, read through one descriptor until the outputs
// have been checked against it: the file compared with them is the file that
// was read, whatever happens to its path meanwhile.
#pragma once

#include <streambuf>
#include <string>

#include "platform.h"

namespace tapewright {

class DumpFile : public std::streambuf {
 public:
  DumpFile() = default;
  DumpFile(const DumpFile&) = delete;
  DumpFile& operator=(const DumpFile&) = delete;
  ~DumpFile() override;

  // False with `error` set ("cannot open 'x.txt': ...") when it cannot be
  // read as a dump: missing, unreadable or a directory.
  bool Open(const std::string& path, std::string* error);

  // Whether replacing the entry `output` would replace this dump: the entry
  // is the file that was read and its only name, or the name it was read by
  // or typed as (a link there taken as itself); or, where the file system
  // cannot vouch for a file's identity, another file of the dump's bytes,
  // which may be the dump seen through another view. Another hard link of
  // the dump's file is not the dump: replacing it leaves the dump whole.
  bool IsReplacedBy(const std::string& output);

 protected:
  int_type underflow() override;
  std::streamsize xsgetn(char* s, std::streamsize n) override;

 private:
  bool HoldsTheBytesOf(const std::string& output);

  int fd_ = -1;
  std::string path_;  // as typed
  FileIdentity identity_;
  std::filesystem::path opened_entry_;
  char one_;  // underflow's buffer: the reader takes blocks through xsgetn
};

}  // namespace tapewright
