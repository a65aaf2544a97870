#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform.h"
#include "spaces.h"

namespace tapewright {

std::optional<std::string> CommandLineText(int argc, char** argv) {
  if (argc < 2) return std::nullopt;
  std::string text = argv[1];
  for (int i = 2; i < argc; ++i) (text += ' ') += argv[i];
  return std::string(TrimmedOfSpaces(text));
}

// There are no short names here: the long form is the absolute path as given,
// links left as they are so the outputs take the name the user typed.
std::string LongPathOf(const std::string& path) {
  std::error_code ec;
  std::filesystem::path p(path);
  if (path.empty() || !std::filesystem::exists(std::filesystem::symlink_status(p, ec))) return {};
  std::filesystem::path absolute = std::filesystem::absolute(p, ec);
  return ec ? std::string() : absolute.string();
}

bool IsDirectorySeparator(char c) {
  return c == '/';
}

// Names are UTF-8; the tape's character set is taken as Latin-1.
std::string ToEightBitName(std::string_view name) {
  std::string out;
  for (std::size_t i = 0; i < name.size();) {
    auto b = static_cast<unsigned char>(name[i]);
    int extra = b < 0x80             ? 0
                : (b & 0xE0) == 0xC0 ? 1
                : (b & 0xF0) == 0xE0 ? 2
                : (b & 0xF8) == 0xF0 ? 3
                                     : -1;
    unsigned long cp = extra == 0 ? b : extra == 1 ? b & 0x1F : extra == 2 ? b & 0x0F : b & 0x07;
    bool valid = extra >= 0 && i + extra < name.size();
    for (int k = 1; valid && k <= extra; ++k) {
      auto c = static_cast<unsigned char>(name[i + k]);
      valid = (c & 0xC0) == 0x80;
      cp = (cp << 6) | (c & 0x3F);
    }
    if (!valid) {  // a stray byte stands for one unknown character
      out += '?';
      ++i;
      continue;
    }
    out += cp < 256 ? static_cast<char>(cp) : '?';
    i += extra + 1;
  }
  return out;
}

std::filesystem::path PathOf(const std::string& text) {
  return std::filesystem::path(text);
}

std::FILE* CreateNewFile(const std::filesystem::path& path) {
  return std::fopen(path.c_str(), "wbx");
}

bool SyncFile(std::FILE* file) {
  return fsync(fileno(file)) == 0;
}

bool ReplaceFileWith(const std::filesystem::path& from, const std::filesystem::path& to,
                     std::string* reason) {
  if (std::rename(from.c_str(), to.c_str()) == 0) return true;
  *reason = std::strerror(errno);
  return false;
}

}  // namespace tapewright
