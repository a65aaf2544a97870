// The forgiving way dumps write numbers: "12,", " 1 2", "&HFF", "2.5E1".
#pragma once

#include <cstdint>
#include <string_view>

namespace tapewright {

// Reads the number at the start of `text`, ignoring spaces, tabs and line
// feeds anywhere, stopping at the first character that cannot continue it,
// and rounds it half to even. Text with no number reads as 0. Returns false
// when the value does not fit a signed 32-bit integer.
bool ReadLenientNumber(std::string_view text, std::int32_t* value);

// What ScanPlainNumber gives for a value it does not compute.
constexpr std::int32_t kAboveByte = 256;
constexpr std::int32_t kNotPlain = -1;

// The shape nearly every field has, read without the general reader's cost:
// digits and spaces from `p`, up to the first other character, which is
// returned. `value` is the number they spell when it has at most three
// significant digits and kAboveByte when it has four to nine: such a value is
// skipped anyway. With ten or more it is kNotPlain, since it may not fit 32
// bits, and ReadLenientNumber must decide.
inline const char* ScanPlainNumber(const char* p, const char* end, std::int32_t* value) {
  std::int32_t v = 0;
  int significant = 0;
  for (; p < end; ++p) {
    const unsigned digit = static_cast<unsigned char>(*p) - '0';
    if (digit <= 9) {
      if (significant > 0 || digit != 0) {
        ++significant;
        if (significant <= 3) v = v * 10 + static_cast<std::int32_t>(digit);
      }
    } else if (*p != ' ') {
      break;
    }
  }
  *value = significant <= 3 ? v : significant <= 9 ? kAboveByte : kNotPlain;
  return p;
}

// The same for a whole text: false unless it is digits and spaces only and
// its value is given.
inline bool ReadPlainNumber(std::string_view text, std::int32_t* value) {
  const char* end = text.data() + text.size();
  return ScanPlainNumber(text.data(), end, value) == end && *value != kNotPlain;
}

}  // namespace tapewright
