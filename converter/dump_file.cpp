#include "dump_file.h"

#include <cerrno>
#include <cstring>
#include <ios>
#include <memory>

namespace tapewright {
namespace {

// Reads until `size` bytes or the end of the file.
long ReadFully(int fd, char* buffer, std::size_t size) {
  std::size_t got = 0;
  while (got < size) {
    const long n = ReadFrom(fd, buffer + got, size - got);
    if (n < 0) return -1;
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  return static_cast<long>(got);
}

}  // namespace

DumpFile::~DumpFile() {
  if (fd_ >= 0) CloseFile(fd_);
}

bool DumpFile::Open(const std::string& path, std::string* error) {
  path_ = path;
  errno = 0;
  fd_ = OpenForReading(PathOf(path), &identity_);
  if (fd_ < 0) {
    *error = "cannot open '" + path + "': " + std::strerror(errno ? errno : ENOENT);
    return false;
  }
  opened_entry_ = EntryOfOpenFile(fd_);
  return true;
}

// A stream buffer reports a failing read by throwing, as the standard file
// buffer does; the reader turns that into the line that names the dump.
std::streamsize DumpFile::xsgetn(char* s, std::streamsize n) {
  std::streamsize got = 0;
  if (n > 0 && gptr() < egptr()) {
    *s = *gptr();
    gbump(1);
    got = 1;
  }
  const long n_read = ReadFully(fd_, s + got, static_cast<std::size_t>(n - got));
  if (n_read < 0) throw std::ios_base::failure(std::strerror(errno));
  return got + n_read;
}

DumpFile::int_type DumpFile::underflow() {
  if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
  const long n = ReadFully(fd_, &one_, 1);
  if (n < 0) throw std::ios_base::failure(std::strerror(errno));
  if (n == 0) return traits_type::eof();
  setg(&one_, &one_, &one_ + 1);
  return traits_type::to_int_type(one_);
}

bool DumpFile::IsReplacedBy(const std::string& output) {
  const std::filesystem::path out_path = PathOf(output);
  const FileIdentity out = IdentityOf(out_path);
  if (!out.exists) return false;
  // The name typed: replacing it would leave it naming the tape, even where
  // the dump's file keeps another name.
  const bool typed = OneEntry(out_path, PathOf(path_));
  // The identity of the file that was read, never of what the dump's path
  // names now: a link swapped since would show another file. A file system
  // that cannot vouch for identities may still show one file's twice, but
  // not two files' as one.
  if (out.regular && out.SameFile(identity_)) {
    // Another name of the file leaves the dump whole under its own.
    return out.links == 1 || typed || (!opened_entry_.empty() && OneEntry(out_path, opened_entry_));
  }
  if (typed) return true;
  return (!out.vouched || !identity_.vouched) && out.regular && identity_.regular &&
         out.size == identity_.size && HoldsTheBytesOf(output);
}

// Read whole from both files: only a file that could be the dump seen
// through another view (same size, no identity to go by) is compared.
bool DumpFile::HoldsTheBytesOf(const std::string& output) {
  FileIdentity out;
  const int fd = OpenEntryForReading(PathOf(output), &out);
  if (fd < 0) return false;
  constexpr std::size_t kBlock = 1 << 16;
  const std::unique_ptr<char[]> ours(new char[kBlock]), theirs(new char[kBlock]);
  bool same = out.regular && Rewind(fd_);
  while (same) {
    const long a = ReadFully(fd_, ours.get(), kBlock), b = ReadFully(fd, theirs.get(), kBlock);
    same =
        a >= 0 && a == b && std::memcmp(ours.get(), theirs.get(), static_cast<std::size_t>(a)) == 0;
    if (a < static_cast<long>(kBlock)) break;
  }
  CloseFile(fd);
  return same;
}

}  // namespace tapewright
