#include "tape_image.h"

#include <string>

#include "compose.h"
#include "platform.h"
#include "utf8.h"

namespace tapewright {
namespace {

// A 16-bit field stored low byte first; the quotient truncates toward zero,
// so -255..-1 still fit (as their low byte and 0).
bool Store16(std::int64_t v, std::uint8_t* out) {
  std::int64_t low = v & 255;
  std::int64_t high = v / 256;
  if (high < 0 || high > 255) return false;
  out[0] = static_cast<std::uint8_t>(low);
  out[1] = static_cast<std::uint8_t>(high);
  return true;
}

}  // namespace

TapeName MakeTapeName(std::string_view BaseName) {
  std::u32string name = ComposeLatin1Letters(DecodeUtf8(BaseName));
  if (name.size() >= 9) name.resize(8);
  TapeName field;
  field.fill(' ');
  for (std::size_t i = 0; i < name.size(); ++i)
    field[i] =
        name[i] == kInvalidByte ? '?' : static_cast<std::uint8_t>(EightBitCharacter(name[i]));
  return field;
}

bool FillTapeHeader(const Dump& dump, std::string_view BaseName, TapeHeader* header,
                    Failure* failure) {
  TapeHeader& h = *header;
  h.fill(0);
  const auto length = static_cast<std::int64_t>(dump.D.size());
  h[0] = 19;    // header block length
  h[2] = 0x00;  // header block flag
  h[3] = 0x03;  // code block
  TapeName name = MakeTapeName(BaseName);
  std::copy(name.begin(), name.end(), h.begin() + 4);
  // The header announces L - 2 bytes: the dump's second-to-last value is the
  // data block's check byte and its last value is dropped.
  Store16(length - 2, &h[14]);
  if (!Store16(dump.LoadAddress, &h[16])) {
    failure->line = dump.load_address_line;
    failure->message = "load address " + std::to_string(dump.LoadAddress) + " out of range";
    return false;
  }
  Store16(32768, &h[18]);
  std::uint8_t check = 0;
  for (int i = 2; i < 20; ++i) check ^= h[i];
  h[20] = check;
  Store16(length, &h[21]);  // data block length: flag, L - 2 bytes, check byte
  h[23] = 0xFF;             // data block flag
  return true;
}

std::vector<std::uint8_t> TapeImage(const TapeHeader& header, std::span<const std::uint8_t> D) {
  std::vector<std::uint8_t> image(header.begin(), header.end());
  if (!D.empty()) image.insert(image.end(), D.begin(), D.end() - 1);
  return image;
}

std::optional<std::uint8_t> NeededCheckByte(std::span<const std::uint8_t> D) {
  if (D.size() < 2) return std::nullopt;
  std::uint8_t check = 0xFF;
  for (std::size_t i = 0; i + 2 < D.size(); ++i) check ^= D[i];
  return check;
}

}  // namespace tapewright
