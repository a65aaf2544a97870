#include "atomic_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <utility>

#include "platform.h"

namespace tapewright {
namespace {

std::string Reason() {
  return std::strerror(errno ? errno : EIO);
}

// Opens a new, unused temporary file beside `target`. Its name is a dot and
// random letters, never longer than the target's own name (nor than 12), so
// that any output name the file system takes can be written.
std::FILE* CreateTemporary(const std::filesystem::path& target, std::filesystem::path* temp) {
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  const std::size_t length = std::min<std::size_t>(12, target.filename().native().size());
  std::random_device entropy;
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = ".";
    while (name.size() < length) name += kLetters[entropy() % (sizeof kLetters - 1)];
    std::filesystem::path candidate = target;
    candidate.replace_filename(name);
    errno = 0;
    if (std::FILE* f = CreateTemporaryFile(candidate)) {
      *temp = candidate;
      return f;
    }
    if (errno != EEXIST) return nullptr;
  }
  return nullptr;
}

// The temporary file, closed and removed on every way out but its rename,
// a failed allocation on the way included.
class Temporary {
 public:
  Temporary(std::FILE* file, std::filesystem::path path) : file_(file), path_(std::move(path)) {}
  Temporary(const Temporary&) = delete;
  Temporary& operator=(const Temporary&) = delete;
  ~Temporary() {
    if (file_ != nullptr) std::fclose(file_);
    if (!renamed_) DiscardTemporaryFile(path_);
  }

  const std::filesystem::path& path() const { return path_; }
  bool Close() { return std::fclose(std::exchange(file_, nullptr)) == 0; }
  void Renamed() { renamed_ = true; }

 private:
  std::FILE* file_;
  std::filesystem::path path_;
  bool renamed_ = false;
};

std::filesystem::path DirectoryOf(const std::filesystem::path& path) {
  return path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
}

// A folder that keeps every name (append-only) lets no temporary file be
// renamed or removed: an old file there cannot be replaced, and a new one is
// written without a name and named once it is whole, so that a failure
// leaves nothing behind.
bool CreateInFolderThatKeepsEveryName(const std::string& name, std::span<const std::uint8_t> bytes,
                                      std::string* error) {
  const std::filesystem::path target = PathOf(name);
  std::error_code ec;
  if (std::filesystem::exists(std::filesystem::symlink_status(target, ec))) {
    *error =
        "cannot write '" + name + "': the folder is append-only, so no file in it can be replaced";
    return false;
  }
  errno = 0;
  std::FILE* f = CreateUnnamedFile(DirectoryOf(target));
  if (f == nullptr) {
    *error = "cannot write '" + name + "': " + Reason();
    return false;
  }
  errno = 0;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size() && std::fflush(f) == 0 &&
            SyncFile(f);
  std::string reason = ok ? std::string() : Reason();
  ok = ok && NameFile(f, target, &reason);
  if (std::fclose(f) != 0 && ok) {
    ok = false;
    reason = Reason();
  }
  if (!ok) *error = "cannot write '" + name + "': " + reason;
  return ok;
}

}  // namespace

bool ReplaceFileContents(const std::string& name, std::span<const std::uint8_t> bytes,
                         std::string* error) {
  const std::filesystem::path target = PathOf(name);
  if (KeepsEveryName(DirectoryOf(target)))
    return CreateInFolderThatKeepsEveryName(name, bytes, error);
  std::filesystem::path temp_path;
  std::FILE* f = CreateTemporary(target, &temp_path);
  if (f == nullptr) {
    *error = "cannot write '" + name + "': " + Reason();
    return false;
  }
  Temporary temp(f, std::move(temp_path));
  errno = 0;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size() && std::fflush(f) == 0 &&
            SyncFile(f);
  std::string reason = ok ? std::string() : Reason();
  if (!temp.Close() && ok) {
    ok = false;
    reason = Reason();
  }
  if (ok && ReplaceFileWith(temp.path(), target, &reason)) {
    temp.Renamed();
    return true;
  }
  *error = "cannot write '" + name + "': " + reason;
  return false;
}

}  // namespace tapewright
