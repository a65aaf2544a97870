// How every part of the converter reports a fault: the dump's line it was
// seen on and what is wrong. Only the program's start prints it.
#pragma once

#include <string>
#include <string_view>

#include "utf8.h"

namespace tapewright {

struct Failure {
  long line = 0;  // 1-based; 0 when the fault is the dump as a whole
  std::string message;
};

// "level.txt:3: negative value -1", or "level.txt: ..." without a line.
inline std::string Located(std::string_view file, const Failure& failure) {
  std::string text(file);
  if (failure.line > 0) (text += ':') += std::to_string(failure.line);
  return (text += ": ") += failure.message;
}

// A message is one line on the terminal whatever a file name holds, and
// changes nothing on it: control characters (C0, DEL and C1) and bytes that
// are no part of a UTF-8 character are shown as C escapes.
inline std::string OnOneLine(std::string_view text) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    char32_t c = 0;
    const std::size_t length = CharacterAt(text, i, &c);
    const bool control = length == 0 || c < 0x20 || (c >= 0x7F && c < 0xA0);
    if (!control) {
      out += text.substr(i, length);
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else {
      for (std::size_t j = i; j < i + (length == 0 ? 1 : length); ++j) {
        const auto b = static_cast<unsigned char>(text[j]);
        ((out += "\\x") += kHex[b >> 4]) += kHex[b & 15];
      }
    }
    i += length == 0 ? 1 : length;
  }
  return out;
}

}  // namespace tapewright
