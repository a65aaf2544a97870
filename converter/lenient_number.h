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

namespace plain_detail {

inline bool IsDigit(char c) {
  return static_cast<unsigned char>(c) - unsigned{'0'} <= 9u;
}

inline std::int32_t ValueOf(int significant, const char* first) {
  std::int32_t v = 0;
  for (int i = 0; i < significant; ++i) v = v * 10 + (first[i] - '0');
  return v;
}

inline std::int32_t Classified(int significant, std::int32_t low) {
  return significant <= 3 ? low : significant <= 9 ? kAboveByte : kNotPlain;
}

// Digits with spaces among them ("1 2" reads as 12): rare, so kept apart.
inline const char* ScanSpaced(const char* p, std::int32_t* value) {
  std::int32_t v = 0;
  int significant = 0;
  for (;; ++p) {
    if (IsDigit(*p)) {
      if (significant > 0 || *p != '0') {
        ++significant;
        if (significant <= 3) v = v * 10 + (*p - '0');
      }
    } else if (*p != ' ') {
      break;
    }
  }
  *value = Classified(significant, v);
  return p;
}

}  // namespace plain_detail

// The shape nearly every field has, read without the general reader's cost:
// digits and spaces from `p`, up to the first other character, which is
// returned. The text must be followed by such a character (a line end, or a
// NUL after the data), so that the scan needs no bound. `value` is the
// number the digits spell when it has at most three significant digits, and
// kAboveByte when it has four to nine: such a value is skipped anyway. With
// ten or more it is kNotPlain, since it may not fit 32 bits, and
// ReadLenientNumber must decide. Inlined, since the reading loop spends most
// of its time here.
[[gnu::always_inline]] inline const char* ScanPlainNumber(const char* p, std::int32_t* value) {
  using namespace plain_detail;
  const char* const start = p;
  while (*p == ' ') ++p;
  while (*p == '0') ++p;
  const char* const first = p;
  while (IsDigit(*p)) ++p;
  const int significant = static_cast<int>(p - first);
  while (*p == ' ') ++p;
  if (IsDigit(*p)) return ScanSpaced(start, value);
  *value = Classified(significant, significant <= 3 ? ValueOf(significant, first) : 0);
  return p;
}

}  // namespace tapewright
