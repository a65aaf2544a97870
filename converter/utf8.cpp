/*
 * Decodes UTF-8 strictly, one character at a time: DecodeUtf8 steps on by the length CharacterAt
 * accepts, or by one byte where it refuses, so malformed text is still read to its end.
 */
#include "utf8.h"

namespace tapewright {

std::size_t CharacterAt(std::string_view text, std::size_t at, char32_t* c) {
  const auto lead = static_cast<unsigned char>(text[at]);
  const std::size_t length = lead < 0x80             ? 1
                             : (lead & 0xE0) == 0xC0 ? 2
                             : (lead & 0xF0) == 0xE0 ? 3
                             : (lead & 0xF8) == 0xF0 ? 4
                                                     : 0;
  if (length == 0 || at + length > text.size()) return 0;
  // Keeps the lead byte's payload bits: for C3 A9, 0x7F >> 2 is 0x1F, leaving 3, and the loop
  // makes 0xE9.
  char32_t cp = length == 1 ? lead : lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[at + i]);
    if ((next & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (next & 0x3F);
  }
  // Indexed by length: C0 80 decodes to 0, below 0x80, and is refused as overlong.
  static constexpr char32_t kShortest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kShortest[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  *c = cp;
  return length;
}

std::u32string DecodeUtf8(std::string_view text) {
  std::u32string out;
  for (std::size_t i = 0; i < text.size();) {
    char32_t c;
    const std::size_t length = CharacterAt(text, i, &c);
    out += length == 0 ? kInvalidByte : c;
    i += length == 0 ? 1 : length;
  }
  return out;
}

}  // namespace tapewright
