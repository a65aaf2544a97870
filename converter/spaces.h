// Trimming of space characters only: tabs and other blanks are text here.
#pragma once

#include <string_view>

namespace tapewright {

inline std::string_view TrimmedOfSpaces(std::string_view t) {
  std::size_t first = t.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return t.substr(first, t.find_last_not_of(' ') - first + 1);
}

}  // namespace tapewright
