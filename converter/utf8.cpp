#include "utf8.h"

namespace tapewright {

std::u32string DecodeUtf8(std::string_view text) {
  std::u32string out;
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length = lead < 0x80             ? 1
                         : (lead & 0xE0) == 0xC0 ? 2
                         : (lead & 0xF0) == 0xE0 ? 3
                         : (lead & 0xF8) == 0xF0 ? 4
                                                 : 0;
    if (length == 1) {
      out += lead;
      ++i;
      continue;
    }
    if (length == 0) {  // a continuation byte or F8..FF where a character starts
      out += kInvalidByte;
      ++i;
      continue;
    }
    char32_t cp = lead & (0x7F >> length);
    std::size_t taken = 1;
    for (; taken < length && i + taken < text.size(); ++taken) {
      const auto c = static_cast<unsigned char>(text[i + taken]);
      if ((c & 0xC0) != 0x80) break;
      cp = (cp << 6) | (c & 0x3F);
    }
    static constexpr char32_t kShortest[] = {0, 0, 0x80, 0x800, 0x10000};
    const bool valid = taken == length && cp >= kShortest[length] && cp <= 0x10FFFF &&
                       (cp < 0xD800 || cp > 0xDFFF);
    if (valid)
      out += cp;
    else
      out.append(taken, kInvalidByte);
    i += taken;
  }
  return out;
}

}  // namespace tapewright
