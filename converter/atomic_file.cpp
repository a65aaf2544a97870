#include "atomic_file.h"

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

// Opens a new, unused temporary name in the directory of `name`.
std::FILE* CreateTemporary(const std::filesystem::path& target, std::filesystem::path* temp) {
  std::random_device entropy;
  for (int attempt = 0; attempt < 100; ++attempt) {
    // ".LEVEL1.TAP.123456.tmp": hidden, and never taken for an output.
    // Built as a path, so that the name never passes through a narrow
    // character set on the way.
    std::filesystem::path name(".");
    name += target.filename();
    name += '.';
    name += std::to_string(entropy() % 1000000);
    name += ".tmp";
    std::filesystem::path candidate = target;
    candidate.replace_filename(name);
    errno = 0;
    if (std::FILE* f = CreateNewFile(candidate)) {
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
    std::error_code ignored;
    std::filesystem::remove(temp, ignored);
    *error = "cannot write '" + name + "': " + reason;
  }
  return ok;
}

}  // namespace tapewright
