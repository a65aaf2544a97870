#include "compose.h"

#include <string_view>

namespace tapewright {
namespace {

// Each accent, the letters it may follow, and what each of them becomes.
struct Accent {
  char32_t mark;
  std::u32string_view bases, composed;
};

constexpr Accent kAccents[] = {
    {0x0300, U"AEIOUaeiou", U"ÀÈÌÒÙàèìòù"},      // grave
    {0x0301, U"AEIOUYaeiouy", U"ÁÉÍÓÚÝáéíóúý"},  // acute
    {0x0302, U"AEIOUaeiou", U"ÂÊÎÔÛâêîôû"},      // circumflex
    {0x0303, U"ANOano", U"ÃÑÕãñõ"},              // tilde
    {0x0308, U"AEIOUaeiouy", U"ÄËÏÖÜäëïöüÿ"},    // diaeresis
    {0x030A, U"Aa", U"Åå"},                      // ring above
    {0x0327, U"Cc", U"Çç"},                      // cedilla
};

// The accent that composes `base` with `mark`, or none.
const Accent* Composing(char32_t base, char32_t mark) {
  for (const Accent& accent : kAccents)
    if (accent.mark == mark)
      return accent.bases.find(base) != std::u32string_view::npos ? &accent : nullptr;
  return nullptr;
}

}  // namespace

std::u32string ComposeLatin1Letters(const std::u32string& text) {
  std::u32string out;
  for (char32_t c : text) {
    const Accent* accent = out.empty() ? nullptr : Composing(out.back(), c);
    if (accent != nullptr)
      out.back() = accent->composed[accent->bases.find(out.back())];
    else
      out += c;
  }
  return out;
}

}  // namespace tapewright
