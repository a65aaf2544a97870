#include "cell_codes.h"

#include <iterator>

namespace morvapaint {
namespace {

struct CodeInfo {
  std::optional<Colour> colour;
  const char* caption;  // UTF-8; null for codes without a legend row
  std::optional<CellCode> next;
};

// Codes 0 to 6; every other code has neither colour nor successor.
constexpr CodeInfo kCodes[] = {
    {Colour{0, 0, 0}, nullptr, 1},
    {Colour{0, 0, 255}, "Murs interieurs.", 2},
    {Colour{255, 0, 0}, "Epées.", 3},
    {Colour{255, 0, 255}, "Cartes.", 4},
    {Colour{0, 255, 0}, "Araignées.", 6},
    {Colour{255, 255, 255}, nullptr, {}},  // shown, but no click makes or changes it
    {Colour{255, 255, 0}, "Murs exterieurs.", 0},
};

}  // namespace

std::optional<Colour> CodeColour(CellCode code) {
  return code < std::size(kCodes) ? kCodes[code].colour : std::nullopt;
}

std::optional<std::string> CodeCaption(CellCode code) {
  if (code >= std::size(kCodes) || kCodes[code].caption == nullptr) return std::nullopt;
  return kCodes[code].caption;
}

std::optional<CellCode> NextCode(CellCode code) {
  return code < std::size(kCodes) ? kCodes[code].next : std::nullopt;
}

}  // namespace morvapaint
