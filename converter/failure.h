// How every part of the converter reports a fault: the dump's line it was
// seen on and what is wrong. Only the program's start prints it.
#pragma once

#include <string>
#include <string_view>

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

// A message is one line on the terminal whatever a file name holds: control
// characters are shown as C escapes.
inline std::string OnOneLine(std::string_view text) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  for (char ch : text) {
    const auto b = static_cast<unsigned char>(ch);
    if (b >= 0x20 && b != 0x7F) {
      out += ch;
    } else if (ch == '\n') {
      out += "\\n";
    } else if (ch == '\r') {
      out += "\\r";
    } else if (ch == '\t') {
      out += "\\t";
    } else {
      ((out += "\\x") += kHex[b >> 4]) += kHex[b & 15];
    }
  }
  return out;
}

}  // namespace tapewright
