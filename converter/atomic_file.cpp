#include "atomic_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>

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

}  // namespace

bool ReplaceFileContents(const std::string& name, std::span<const std::uint8_t> bytes,
                         std::string* error) {
  const std::filesystem::path target = PathOf(name);
  std::filesystem::path temp;
  std::FILE* f = CreateTemporary(target, &temp);
  if (f == nullptr) {
    *error = "cannot write '" + name + "': " + Reason();
    return false;
  }
  errno = 0;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size() && std::fflush(f) == 0 &&
            SyncFile(f);
  std::string reason = ok ? std::string() : Reason();
  if (std::fclose(f) != 0 && ok) {
    ok = false;
    reason = Reason();
  }
  if (ok && !ReplaceFileWith(temp, target, &reason)) ok = false;
  if (!ok) {
    DiscardTemporaryFile(temp);
    *error = "cannot write '" + name + "': " + reason;
  }
  return ok;
}

}  // namespace tapewright
